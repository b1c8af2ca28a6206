/*
 * Drives message reading in the main window. It reads an Internet message or an Outlook item
 * through its reader and copies the resulting MessageDisplay into the window's fields, lists, tabs
 * and action states. It also runs the attachment commands of both lists. Both read paths first
 * clear the view, close the HTML view and delete the last opened working file, then record whether
 * the Outlook reader filled the first list, which later decides how attachments are saved and
 * opened. Selection handlers and a Leave filter on both list viewports keep the save, open and
 * GnuPG actions in step with the selected item.
 */
#include "reading/ui/ReadingCommands.h"

#include "reading/AttachmentFiles.h"
#include "reading/msg/NativeOutlookSession.h"
#include "reading/ui/HtmlView.h"
#include "shell/Delay.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"
#include "shell/ui/AssociatedProgram.h"
#include "shell/ui/FrmPomkari.h"
#include "tnef/TnefExtraction.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

namespace {

// Shown whenever an open command refuses a caption.
const QString kNoProgram = QStringLiteral("このファイルは起動できる規定のプログラムがありません");
// Caption of the PGP/MIME version part; both open commands refuse it by name, ignoring case.
const QString kPgpMimeVersion = QStringLiteral("PGP_MIME version identification.dat");

/** The extension of a caption with its dot, as the list rules compare it. */
QString extensionOf(const QString& caption)
{
    // QFileInfo takes the text after the last dot: "a.tar.gz" gives ".gz", and "README" gives an
    // empty string rather than a lone dot.
    const QString suffix = QFileInfo(caption).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

} // namespace

ReadingCommands::ReadingCommands(FrmPomkari& window, QObject* parent)
    : QObject(parent), m_window(window), m_reader(window.st.MyAppDataPath, &window.parameters())
{
    // Registers this object as the window's viewer; the destructor undoes this only while it is
    // still the registered one.
    m_window.setMessageViewer(this);
    // The default session. setOutlookSession also rebuilds the Outlook reader around whatever
    // session is set.
    setOutlookSession(std::make_unique<NativeOutlookSession>());
    // Outlook references are given up before the working folders go.
    connect(&m_window, &FrmPomkari::closing, this, [this] {
        if (m_window.st.OlkFlg) {
            m_outlookReader->release();
            Delay(100);
        }
    });
    // Wraps extractTnefFile for the reader, writing the error text only when the caller passed
    // somewhere to put it.
    m_reader.setTnefParser([](const QString& file, const QString& folder, QString* error) {
        const TnefExtractionResult result = extractTnefFile(file, folder);
        if (!result.ok && error)
            *error = result.errorMessage;
        return result.ok;
    });

    auto on = [this](const char* name, void (ReadingCommands::*slot)()) {
        connect(m_window.action(QString::fromLatin1(name)), &QAction::triggered, this, slot);
    };
    on("SavetoDisk", &ReadingCommands::SavetoDiskExecute);
    on("SaveToDiskA1", &ReadingCommands::SaveToDiskA1Execute);
    on("SaveToDiskA2", &ReadingCommands::SaveToDiskA2Execute);
    on("OpenWith", &ReadingCommands::OpenWithExecute);
    on("OpenWithA1", &ReadingCommands::OpenWithA1Execute);
    on("OpenWithA2", &ReadingCommands::OpenWithA2Execute);
    on("DecryptTnefA1", &ReadingCommands::DecryptTnefA1Execute);
    // The steps are relative; ZoomExecute scales the current factor by 1 plus the step.
    connect(m_window.action("Zoom_IncMgn"), &QAction::triggered, this,
            [this] { ZoomExecute(0.1); });
    connect(m_window.action("Zoom_DecMgn"), &QAction::triggered, this,
            [this] { ZoomExecute(-0.1); });
    connect(m_window.action("OpenWithRTF"), &QAction::triggered, this, [this] {
        // These two commands open fixed files in the app data folder, which are not tied to a list
        // selection.
        OpenWithAssociated(m_window.st.MyAppDataPath + QStringLiteral("/$MailBody.rtf"));
    });
    connect(m_window.action("OpenWithTXT"), &QAction::triggered, this, [this] {
        OpenWithAssociated(m_window.st.MyAppDataPath + QStringLiteral("/$MailAddressList.txt"));
    });

    // Attachment commands start disabled; a selection enables them.
    for (const char* name : {"SavetoDisk", "OpenWith", "DecryptGpg", "SaveToDiskDGpg"})
        m_window.action(QString::fromLatin1(name))->setEnabled(false);

    QListWidget* list1 = m_window.listView1();
    QListWidget* list2 = m_window.listView2();
    connect(list1, &QListWidget::itemSelectionChanged, this, &ReadingCommands::ListView1Select);
    connect(list1, &QListWidget::itemDoubleClicked, this, &ReadingCommands::ListView1DblClick);
    connect(list2, &QListWidget::itemSelectionChanged, this, &ReadingCommands::ListView2Select);
    connect(list2, &QListWidget::itemDoubleClicked, this, &ReadingCommands::OpenWithA2Execute);
    // The filters sit on the viewports, which receive the Leave events that eventFilter acts on.
    list1->viewport()->installEventFilter(this);
    list2->viewport()->installEventFilter(this);
}

ReadingCommands::~ReadingCommands()
{
    if (m_window.messageViewer() == this)
        m_window.setMessageViewer(nullptr);
}

void ReadingCommands::ReadInternetMessage(const QString& path)
{
    // Deleting the last opened working file before reading removes a file opened from the previous
    // message.
    m_window.ClearMessageView();
    closeHtmlView();
    deleteExecuteFile();
    // pmode and the icon DPI are passed on every read, so changes to them apply from the next
    // message onward.
    m_reader.setPmode(m_window.st.pmode);
    m_reader.setIconDpi(m_window.st.CDpi);
    m_messagePath = path;
    // Marks the MIME reader as the source of the first list.
    m_outlookShown = false;
    showDisplay(m_reader.ReadInternetMessage(path));
}

void ReadingCommands::setOutlookSession(std::unique_ptr<OutlookSession> session)
{
    // The reader keeps the raw session pointer, so it is rebuilt whenever the session is replaced.
    m_session = std::move(session);
    m_outlookReader = std::make_unique<OutlookItemReader>(
        m_session.get(), m_window.st.MyAppDataPath, &m_window.parameters(), &m_window.prompts());
}

void ReadingCommands::ReadOutlookItem(const QString& path)
{
    m_window.ClearMessageView();
    closeHtmlView();
    deleteExecuteFile();
    m_outlookReader->setPmode(m_window.st.pmode);
    m_outlookReader->setIconDpi(m_window.st.CDpi);
    // A window counter of 0 resets the reader's counter. The reader's value is copied back after
    // the read, so the two stay in step.
    if (m_window.st.MsgReadCounter == 0)
        m_outlookReader->resetMsgReadCounter();
    m_outlookShown = true;
    const MessageDisplay& display = m_outlookReader->ReadOutlookItem(path);
    m_window.st.MsgReadCounter = m_outlookReader->MsgReadCounter();
    m_window.st.OlkFlg = m_outlookReader->OlkFlg();
    m_window.st.mwk_MessageFile = m_outlookReader->mwk_MessageFile();
    showDisplay(display);
}

void ReadingCommands::showDisplay(const MessageDisplay& d)
{
    const BibliographicRecord& r = d.record;
    // Edit1 to Edit8 map to edit(1) to edit(8) in order.
    const QString fields[] = {r.Edit1, r.Edit2, r.Edit3, r.Edit4,
                              r.Edit5, r.Edit6, r.Edit7, r.Edit8};
    for (int i = 0; i < 8; ++i)
        m_window.edit(i + 1)->setText(fields[i]);
    m_window.editor()->setPlainText(r.body);
    m_window.memo1()->setPlainText(d.memo1);
    m_window.memo2()->setPlainText(d.memo2.join(QLatin1Char('\n')));

    MainState& st = m_window.st;
    st.MDatType = r.MDatType;
    st.TnefFlg = d.TnefFlg;
    st.JISFlg = d.JISFlg;
    st.ZoomFixedFlg = d.ZoomFixedFlg;

    fillList(m_window.listView1(), d.attachments1, d.icons1);
    // Refilling the second list clears it, and PgpCommands takes that as the end of the decrypted
    // message behind it.
    fillList(m_window.listView2(), d.attachments2, d.icons2);
    m_window.setPageVisible(FrmPomkari::TabSheet2, d.attachments1TabVisible);
    m_window.setPageVisible(FrmPomkari::TabSheet5, d.attachments2TabVisible);
    // ShowHtmlText shows the HTML tab and makes it current. The next steps may still hide that tab
    // or switch to another page.
    if (d.htmlShown)
        ShowHtmlText(d.htmlText, d.zoomFactor);
    m_window.setPageVisible(FrmPomkari::TabSheet4, d.htmlTabVisible);
    m_window.action("Zoom_IncMgn")->setEnabled(d.zoomCommandsEnabled);
    m_window.action("Zoom_DecMgn")->setEnabled(d.zoomCommandsEnabled);
    if (d.currentPage != MessageDisplay::NoPage)
        m_window.pageControl()->setCurrentIndex(d.currentPage);

    m_window.action("SavetoDisk")->setEnabled(d.saveToDiskEnabled);
    m_window.action("OpenWith")->setEnabled(d.openWithEnabled);
    m_window.action("OpenWithA1")->setEnabled(d.openWithEnabled);
    // MessageSave and DBUpdate are only ever enabled here, never disabled, so they stay enabled
    // from an earlier message.
    if (d.messageSaveEnabled)
        m_window.action("MessageSave")->setEnabled(true);
    if (d.dbUpdateEnabled)
        m_window.action("DBUpdate")->setEnabled(true);

    // Messages are shown as separate information prompts, after the whole view is filled.
    for (const QString& message : d.messages)
        m_window.prompts().information(message);
    if (!d.statusText.isEmpty())
        m_window.setStatusText(2, d.statusText);
}

void ReadingCommands::fillList(QListWidget* list, const QList<AttachmentItem>& items,
                               const std::shared_ptr<FileAssociationDetails>& icons)
{
    list->clear();
    if (icons)
        list->setIconSize(icons->iconSize());
    for (const AttachmentItem& item : items) {
        auto* entry = new QListWidgetItem(item.caption, list);
        entry->setData(PartRole, item.part);
        entry->setData(PathRole, item.workingPath);
        // A negative or out-of-range image index leaves the entry without an icon. The part and
        // the working path are stored in roles for the commands to read back.
        if (icons && item.imageIndex >= 0 && item.imageIndex < icons->images().size())
            entry->setIcon(icons->images().at(item.imageIndex));
    }
}

void ReadingCommands::ShowHtmlText(const QString& html, double zoom)
{
    m_window.pageControl()->setCurrentIndex(FrmPomkari::TabSheet4);
    m_window.setPageVisible(FrmPomkari::TabSheet4, true);
    // The HTML view is made on first use and added to the HTML page's layout.
    if (!m_html) {
        m_html = new HtmlView(m_window.st.MyAppDataPath, m_window.htmlPage());
        m_window.htmlPage()->layout()->addWidget(m_html);
    }
    m_window.action("Zoom_IncMgn")->setEnabled(true);
    m_window.action("Zoom_DecMgn")->setEnabled(true);
    m_html->showHtml(html, zoom);
}

void ReadingCommands::closeHtmlView()
{
    delete m_html;
}

void ReadingCommands::ZoomExecute(double step)
{
    // Switches to the HTML tab even when no HTML view exists, then does nothing more.
    if (m_window.pageControl()->currentIndex() != FrmPomkari::TabSheet4)
        m_window.pageControl()->setCurrentIndex(FrmPomkari::TabSheet4);
    if (!m_html)
        return;
    const double factor = m_html->zoomFactor();
    // Example: 1.0 stepped up gives 1.1, then 1.21. Stepping 1.1 down gives 0.99, so one step up
    // and one down do not return to the start.
    const double next = factor + factor * step;
    m_html->setZoomFactor(next);
    if (!m_window.st.ZoomFixedFlg) {
        // Stored as a whole percent, truncated: 1.21 becomes 121 and 0.999 becomes 99. Nothing is
        // stored while the zoom is fixed.
        m_window.parameters().setValue(QStringLiteral("ZOOM"),
                                       QString::number(static_cast<int>(next * 100)));
    }
}

QString ReadingCommands::selectedCaption(QListWidget* list) const
{
    const QListWidgetItem* item = selectedItem(list);
    return item ? item->text() : QString();
}

QListWidgetItem* ReadingCommands::selectedItem(QListWidget* list) const
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

int ReadingCommands::partOf(const QListWidgetItem* item)
{
    if (!item)
        return -1;
    const QVariant part = item->data(PartRole);
    // An item without a part role reports -1, which the commands treat as no part.
    return part.isValid() ? part.toInt() : -1;
}

int ReadingCommands::attachmentPage() const
{
    return m_window.pageControl()->currentIndex();
}

void ReadingCommands::ListView1Select()
{
    const QString caption = selectedCaption(m_window.listView1());
    // An empty caption leaves every action as it was.
    if (caption.isEmpty())
        return;
    m_window.action("SavetoDisk")->setEnabled(true);
    m_window.setStatusText(2, caption);
    const QString ext = extensionOf(caption);
    // Examples: "x.asc" counts as encrypted and may be opened. "encrypted.dat" counts as encrypted
    // but may not be opened. "x.gpg" may not be opened but may be decrypted. "x.txt" may be opened
    // but not decrypted. "x.dat" or "x.data" may be neither opened nor decrypted.
    const bool encrypted = caption.contains(QLatin1String("encrypted"), Qt::CaseInsensitive) ||
                           ext.contains(QLatin1String("asc"), Qt::CaseInsensitive);
    bool gpg = true;
    if (encrypted) {
        m_window.action("OpenWith")
            ->setEnabled(ext.contains(QLatin1String("asc"), Qt::CaseInsensitive));
    } else if (ext.contains(QLatin1String("gpg"), Qt::CaseInsensitive) ||
               ext.contains(QLatin1String("pgp"), Qt::CaseInsensitive)) {
        m_window.action("OpenWith")->setEnabled(false);
    } else {
        m_window.action("OpenWith")
            ->setEnabled(!ext.contains(QLatin1String("dat"), Qt::CaseInsensitive));
        gpg = false;
    }
    m_window.action("DecryptGpg")->setEnabled(gpg);
    m_window.action("SaveToDiskDGpg")->setEnabled(gpg);
}

void ReadingCommands::ListView1DblClick()
{
    const QString caption = selectedCaption(m_window.listView1());
    if (caption.isEmpty())
        return;
    m_window.setStatusText(2, caption);
    const QString ext = extensionOf(caption);
    // The double click uses a wider test than selection: any .asc, .gpg or .pgp extension, or
    // "encrypted" in the caption, sends the item to the GnuPG action.
    const bool pgp = ext.contains(QLatin1String("asc"), Qt::CaseInsensitive) ||
                     ext.contains(QLatin1String("gpg"), Qt::CaseInsensitive) ||
                     ext.contains(QLatin1String("pgp"), Qt::CaseInsensitive) ||
                     caption.contains(QLatin1String("encrypted"), Qt::CaseInsensitive);
    // Opening is run directly: the hidden command OpenWithA1 follows the
    // enabled state of OpenWith, which a TNEF extraction turns off.
    if (pgp)
        m_window.action(QStringLiteral("DecryptGpgA1"))->trigger();
    else
        OpenWithA1Execute();
}

void ReadingCommands::ListView2Select()
{
    const QString caption = selectedCaption(m_window.listView2());
    if (caption.isEmpty())
        return;
    m_window.action("SavetoDisk")->setEnabled(true);
    m_window.action("SaveToDiskA2")->setEnabled(true);
    static const QStringList closed = {".ASC", ".DAT", ".GPG", ".PGP"};
    // The upper-cased extension is compared with its dot, so "a.Asc" gives ".ASC" and closes both
    // open commands.
    const bool open = !closed.contains(extensionOf(caption).toUpper());
    m_window.action("OpenWith")->setEnabled(open);
    m_window.action("OpenWithA2")->setEnabled(open);
}

bool ReadingCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        // The commands are turned off only when the pointer leaves a list with nothing selected; a
        // list with a selection keeps its commands as they are.
        if (watched == m_window.listView1()->viewport() &&
            m_window.listView1()->selectedItems().isEmpty()) {
            for (const char* name : {"SavetoDisk", "OpenWith", "DecryptGpg", "SaveToDiskDGpg"})
                m_window.action(QString::fromLatin1(name))->setEnabled(false);
        } else if (watched == m_window.listView2()->viewport() &&
                   m_window.listView2()->selectedItems().isEmpty()) {
            for (const char* name : {"SavetoDisk", "SaveToDiskA2", "OpenWith", "OpenWithA2"})
                m_window.action(QString::fromLatin1(name))->setEnabled(false);
        }
    }
    // Defers to the base class, which filters nothing, so the event still reaches the list.
    return QObject::eventFilter(watched, event);
}

void ReadingCommands::SavetoDiskExecute()
{
    if (attachmentPage() == FrmPomkari::TabSheet5) {
        SaveToDiskA2Execute();
        return;
    }
    const QString caption = selectedCaption(m_window.listView1());
    // The .asc refusal applies only to the Outlook route; the MIME route goes on to save it.
    if (outlookRoute() && extensionOf(caption).toLower() == QLatin1String(".asc")) {
        m_window.prompts().information(QStringLiteral("ascファイルは未対応です"));
        return;
    }
    SaveToDiskA1Execute();
}

void ReadingCommands::SaveToDiskA1Execute()
{
    Prompts::FileDialog dialog;
    const QListWidgetItem* item = selectedItem(m_window.listView1());
    const QString caption = item ? item->text() : QString();
    const int part = partOf(item);
    // A '/' in the caption would be read as a folder, so "a/b.txt" is offered as "a_b.txt".
    if (m_window.listView1()->count() > 0 && !caption.isEmpty())
        dialog.fileName = QString(caption).replace(QLatin1Char('/'), QLatin1Char('_'));
    // The attachment is saved from the message on screen, by the reader that
    // read it, whichever way the message arrived. Saving needs an attachment
    // to save: the part the item stands for (an Outlook item answers when saved).
    const bool mime = !outlookRoute();
    const MimeMessage& message = m_reader.message();
    // The MIME route also requires the part to be an attachment; the Outlook route checks only
    // that a part is given. Both routes turn the save commands off before returning.
    if (part < 0 || (mime && message.partKind(part) != MimeMessage::PartKind::Attachment)) {
        m_window.setStatusText(2, QStringLiteral("処理ファイルはありません）"));
        m_window.action("SavetoDisk")->setEnabled(false);
        m_window.action("SaveToDiskA1")->setEnabled(false);
        return;
    }
    const QString target = m_window.prompts().saveFileName(dialog);
    if (target.isEmpty())
        return;
    // The result of the save is not checked; both routes return silently.
    if (mime)
        AttachmentFiles::saveAttachmentPart(message, part, target);
    else
        m_outlookReader->saveAttachmentAt(part, target);
}

void ReadingCommands::SaveToDiskA2Execute()
{
    const QListWidgetItem* item = selectedItem(m_window.listView2());
    if (!item)
        return;
    const QString caption = item->text();
    Prompts::FileDialog dialog;
    dialog.fileName = caption;
    const QString target = m_window.prompts().saveFileName(dialog);
    if (target.isEmpty())
        return;
    // An attachment of the decrypted message behind the list comes first.
    if (!m_secondListSource || !m_secondListSource(partOf(item), target)) {
        const QString source = extractedFile(item);
        if (QFileInfo::exists(source)) {
            if (!QFileInfo::exists(target))
                QFile::copy(source, target);
        } else {
            m_window.prompts().information(
                QStringLiteral("Save Data がみつかりません\r\nプログラムの修正が必要です"));
        }
    }
}

void ReadingCommands::OpenWithExecute()
{
    m_window.setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (attachmentPage() == FrmPomkari::TabSheet5)
        OpenWithA2Execute();
    else
        OpenWithA1Execute();
}

void ReadingCommands::OpenWithA1Execute()
{
    const QListWidgetItem* item = selectedItem(m_window.listView1());
    const QString caption = item ? item->text() : QString();
    const QString ext = extensionOf(caption).toUpper();
    // ExecuteFile is set before the checks, so it changes even when the caption is then refused.
    m_window.st.ExecuteFile = AttachmentFiles::workingFile(m_window.st.MyAppDataPath, caption);
    // Unlike the second list, .ASC is not refused here.
    if (caption.compare(kPgpMimeVersion, Qt::CaseInsensitive) == 0 || ext == ".PGP" ||
        ext == ".GPG") {
        m_window.prompts().information(kNoProgram);
        return;
    }
    if (m_window.listView1()->count() == 0 || caption.isEmpty())
        return;
    if (outlookRoute()) {
        // The Outlook reader writes to the chosen path, while the MIME reader writes its own
        // working copy and returns its path, which replaces ExecuteFile.
        if (!m_outlookReader->saveAttachmentAt(partOf(item), m_window.st.ExecuteFile))
            return;
    } else {
        const QString written = m_reader.writeWorkingCopy(partOf(item));
        if (written.isEmpty())
            return;
        m_window.st.ExecuteFile = written;
    }
    OpenWithAssociated(m_window.st.ExecuteFile);
}

void ReadingCommands::OpenWithA2Execute()
{
    const QListWidgetItem* item = selectedItem(m_window.listView2());
    const QString caption = item ? item->text() : QString();
    const QString ext = extensionOf(caption).toUpper();
    // After a TNEF read, second-list items open from their extracted file; otherwise they open
    // from the working-file path for the caption.
    m_window.st.ExecuteFile =
        m_window.st.TnefFlg && item
            ? extractedFile(item)
            : AttachmentFiles::workingFile(m_window.st.MyAppDataPath, caption);
    if (caption.compare(kPgpMimeVersion, Qt::CaseInsensitive) == 0 || ext == ".PGP" ||
        ext == ".GPG" || ext == ".ASC") {
        m_window.prompts().information(kNoProgram);
        return;
    }
    if (m_window.listView2()->count() == 0 || caption.isEmpty())
        return;
    // An attachment of the decrypted message is written out first; a
    // file extracted from a TNEF attachment is opened where it lies.
    if (m_secondListSource)
        m_secondListSource(partOf(item), m_window.st.ExecuteFile);
    if (QFileInfo::exists(m_window.st.ExecuteFile))
        OpenWithAssociated(m_window.st.ExecuteFile);
}

void ReadingCommands::OpenWithAssociated(const QString& path)
{
    // A failure to start the program produces an information prompt.
    if (!AssociatedProgram::openAndWait(path))
        m_window.prompts().information(QStringLiteral("プログラムが起動できませんでした"));
}

bool ReadingCommands::extractTnef(const QString& tnefFile, QString* error)
{
    const QString folder = AttachmentFiles::tnefFolder(m_window.st.MyAppDataPath);
    // The folder is emptied before extraction, so no files from an earlier extraction are listed
    // with the new ones.
    if (QFileInfo(folder).isDir())
        m_window.DeleteFolder(folder);
    const TnefExtractionResult result = extractTnefFile(tnefFile, folder);
    if (!result.ok && error)
        *error = result.errorMessage;
    return result.ok;
}

void ReadingCommands::DecryptTnefA1Execute()
{
    // Extract the TNEF attachments of the first list again, as the reader does.
    const QString folder = AttachmentFiles::tnefFolder(m_window.st.MyAppDataPath);
    if (QFileInfo(folder).isDir())
        m_window.DeleteFolder(folder);
    m_window.listView2()->clear();
    m_window.setPageVisible(FrmPomkari::TabSheet2, true);
    m_window.action("SavetoDisk")->setEnabled(false);
    m_window.action("OpenWith")->setEnabled(false);
    const MimeMessage& message = m_reader.message();
    QStringList errors;
    // Stops at the first failure, so at most one error is collected. On the Outlook route the loop
    // body never runs, and the just-deleted folder gives an empty list.
    for (int i = 0; i < m_window.listView1()->count() && !outlookRoute(); ++i) {
        const int part = partOf(m_window.listView1()->item(i));
        if (!AttachmentFiles::isTnefPart(message, part))
            continue;
        QString error;
        const QString file = m_reader.writeWorkingCopy(part, &error);
        if (file.isEmpty()) {
            errors << error;
            break;
        }
        const TnefExtractionResult result = extractTnefFile(file, folder);
        if (!result.ok) {
            errors << result.errorMessage;
            break;
        }
    }
    // What was extracted before a fault is listed all the same.
    auto icons = std::make_shared<FileAssociationDetails>(m_window.st.CDpi);
    QList<AttachmentItem> items;
    // Whatever is in the folder is listed, sorted by name, with each file's extension registered
    // for its icon.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        icons->AddExtension(QLatin1Char('.') + entry.suffix());
        items.append({entry.fileName(), static_cast<int>(items.size()), -1, entry.filePath()});
    }
    icons->GetFileIconsAndDescriptions();
    fillList(m_window.listView2(), items, icons);
    // The second-list tab is shown and made current only when at least one file was listed.
    if (!items.isEmpty()) {
        m_window.setPageVisible(FrmPomkari::TabSheet5, true);
        m_window.pageControl()->setCurrentIndex(FrmPomkari::TabSheet5);
    }
    // Errors are shown only after the list is filled.
    for (const QString& error : std::as_const(errors))
        m_window.prompts().information(error);
}

QString ReadingCommands::extractedFile(const QListWidgetItem* item) const
{
    const QString path = item->data(PathRole).toString();
    // The stored path is used only for items without a part. Any other item is looked up by its
    // plain name in the TNEF folder.
    if (!path.isEmpty() && item->data(PartRole).toInt() < 0)
        return path;
    return AttachmentFiles::tnefFolder(m_window.st.MyAppDataPath) + QLatin1Char('/') +
           AttachmentFiles::plainFileName(item->text());
}

void ReadingCommands::deleteExecuteFile()
{
    // Removes the file the last open command worked on.
    if (!m_window.st.ExecuteFile.isEmpty() && QFileInfo::exists(m_window.st.ExecuteFile))
        QFile::remove(m_window.st.ExecuteFile);
}
