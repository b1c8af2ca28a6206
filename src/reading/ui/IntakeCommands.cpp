/*
 * Brings messages into the main window from files and saves the one on screen back to a file. The
 * MessageOpen command takes files picked in a dialog, and a drop on the upper panel takes dropped
 * files or raw message data. Either way the view is cleared, the stored list is closed, and the
 * items are shown one at a time through the MessageViewer; with several items, each shown message
 * is offered to the DBUpdate action before the next replaces it, after one batch question or one
 * question per message. m_busy keeps a second intake from starting while one runs, and
 * rememberShown records what is on screen so MessageSave can tell an intake file from a stored
 * message.
 */
#include "reading/ui/IntakeCommands.h"

#include "reading/AttachmentFiles.h"
#include "shell/Delay.h"
#include "shell/Prompts.h"
#include "shell/ui/FrmPomkari.h"
#include "shell/ui/MessageViewer.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// These texts go to prompts and the status bar; kNotStorable and kNoMessageId are used when
// edit(1) of the window is empty, which blocks storing.
const QString kNotMail = QStringLiteral("メールファイルではありません");
const QString kUnreadable = QStringLiteral("** メール内容が読めませんでした **");
const QString kNotStorable = QStringLiteral("このメールデータはDB更新できません");
const QString kNoMessageId =
    QStringLiteral("MessageIDが不明です\r\nこのメールデータはDB更新できません");
const QString kRfc822 = QStringLiteral("message/rfc822");
/** Name of a message dropped as raw data, which comes without a name. */
const QString kDroppedMessageName = QStringLiteral("message.eml");

// Chosen by file suffix only; the content is never inspected.
enum class Kind
{
    Internet,
    Outlook,
    Other
};

// "mail.EML" gives Internet, "item.msg" gives Outlook, and "a.txt" or a name without a suffix
// gives Other, which both intake paths refuse.
Kind kindOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("eml"), Qt::CaseInsensitive) == 0)
        return Kind::Internet;
    if (suffix.compare(QLatin1String("msg"), Qt::CaseInsensitive) == 0)
        return Kind::Outlook;
    return Kind::Other;
}

// A missing file has an empty canonical path, so two missing paths never count as the same, while
// different spellings of one existing file or a link to it do.
bool samePath(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

/** Accepts a drag as a copy or a link; other drops are refused. */
bool acceptCopyOrLink(QDropEvent* event)
{
    // The source's own proposal is kept when it is a copy or a link.
    const Qt::DropAction proposed = event->proposedAction();
    if (proposed == Qt::CopyAction || proposed == Qt::LinkAction) {
        event->acceptProposedAction();
        return true;
    }
    // Otherwise copy is tried before link among the actions the source allows, so a drag offering
    // only a move is ignored.
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}

} // namespace

// Description and pattern alternate, separated by '|'.
const QString IntakeCommands::OpenFilter =
    QStringLiteral("テキストファイル (*.txt)|*.txt|E-Mailファイル(*.eml)|*.eml|"
                   "Outlook-Msgファイル(*.msg)|*.msg|ASCファイル(*.asc)|*.asc|"
                   "DATファイル(*.dat)|*.dat|全てのファイル(*.*)|*.*");

// With no parent given the window owns the commands, so they live as long as it does.
IntakeCommands::IntakeCommands(FrmPomkari& window, QObject* parent)
    : QObject(parent ? parent : &window), w(window)
{
    setObjectName(QStringLiteral("IntakeCommands"));
    connect(w.action(QStringLiteral("MessageOpen")), &QAction::triggered, this,
            &IntakeCommands::MessageOpenExecute);
    connect(w.action(QStringLiteral("MessageSave")), &QAction::triggered, this,
            &IntakeCommands::MessageSaveExecute);

    // The upper panel is the one holding the text view.
    for (QWidget* p = w.editor()->parentWidget(); p; p = p->parentWidget()) {
        // The search walks up from the editor first, so the Panel1 found holds the text view even
        // if another widget has that name; findChild is only the fallback.
        if (p->objectName() == QLatin1String("Panel1")) {
            m_panel1 = p;
            break;
        }
    }
    if (!m_panel1)
        m_panel1 = w.findChild<QWidget*>(QStringLiteral("Panel1"));
    // Without the panel no drop is ever accepted; the two commands still work.
    if (m_panel1) {
        m_panel1->setAcceptDrops(true);
        m_panel1->installEventFilter(this);
    }
}

IntakeCommands::~IntakeCommands()
{
    // endProgress schedules deletion and nulls m_progress, so only a dialog still open when the
    // commands are destroyed is deleted here.
    delete m_progress;
}

// ---------------------------------------------------------------- helpers

QList<IntakeCommands::DroppedItem> IntakeCommands::droppedItems(const QMimeData* data)
{
    // Local files named by URLs come first and remote URLs are skipped; raw message/rfc822 data is
    // taken only when no local file was found, under kDroppedMessageName so kindOf reads it as
    // Internet mail.
    QList<DroppedItem> items;
    if (!data)
        return items;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile())
                continue;
            const QString path = url.toLocalFile();
            items.append({QFileInfo(path).fileName(), path, {}});
        }
    }
    if (items.isEmpty() && data->hasFormat(kRfc822))
        items.append({kDroppedMessageName, QString(), data->data(kRfc822)});
    return items;
}

qint64 IntakeCommands::copyInBlocks(QIODevice& from, QIODevice& to, qint64 announcedSize)
{
    // A random-access source is rewound so all of it is copied even if it was read before; a
    // failed seek counts as a failure.
    if (!from.isSequential() && !from.seek(0))
        return -1;
    // The buffer is the announced size capped at BlockSize: a 10 000-byte file announces 10 000
    // and gets a 10 000-byte buffer when BlockSize is larger, while an unknown size (0 or less)
    // gets BlockSize.
    const qint64 size = announcedSize > 0 ? std::min(announcedSize, BlockSize) : BlockSize;
    QByteArray buffer(size, Qt::Uninitialized);
    qint64 filled = 0;
    qint64 total = 0;
    auto flush = [&] {
        const bool ok = filled == 0 || to.write(buffer.constData(), filled) == filled;
        filled = 0;
        return ok;
    };
    for (;;) {
        // Reads fill the buffer, and it is written only when full or when the announced total is
        // reached, so short reads are gathered into whole blocks.
        const qint64 got = from.read(buffer.data() + filled, size - filled);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        filled += got;
        total += got;
        // For 10 000 announced bytes read as 4 000, 4 000 and 2 000, total reaches 10 000 on the
        // third read and all 10 000 bytes are written at once; the next read returns 0 and the
        // final flush writes nothing.
        if ((filled == size || total == announcedSize) && !flush())
            return -1;
    }
    // The last flush writes a partly filled block; a short write or any read error yields -1,
    // otherwise the byte count.
    return flush() ? total : -1;
}

QString IntakeCommands::batchQuestion() const
{
    return QStringLiteral("メールデータを確認せずに一括処理しますか? \r\n[はい]:一括処理\r\n"
                          "[いいえ]：確認処理");
}

QString IntakeCommands::storeQuestion(int remaining, const QString& path)
{
    return QStringLiteral("【ファイル名】<") + QString::number(remaining) + QStringLiteral(">") +
           QStringLiteral("\r\n") + QFileInfo(path).fileName() + QStringLiteral("\r\n") +
           QStringLiteral("このメールデータをDB登録しますか?");
}

void IntakeCommands::runDBUpdate()
{
    // A disabled DBUpdate means the message on screen has been stored
    // meanwhile or cannot be; triggering then does nothing.
    if (QAction* update = w.action(QStringLiteral("DBUpdate")))
        update->trigger();
}

// A closer set in m_listCloser replaces this default handling entirely.
void IntakeCommands::closeStoredList()
{
    if (m_listCloser) {
        m_listCloser();
        return;
    }
    // Bit 16 of pmode is what this code tests as the list being open.
    if (!(w.st.pmode & 16))
        return;
    // DBConnect closes the list when it is open.
    QAction* connectAction = w.action(QStringLiteral("DBConnect"));
    if (connectAction && connectAction->isEnabled())
        connectAction->trigger();
    if (w.st.pmode & 16)
        return; // the list stayed open; leave its commands as they are
    if (connectAction)
        connectAction->setChecked(false);
    // Once the list is closed, its commands are disabled and DBConnect is unchecked so the menus
    // match the closed list.
    for (const char* name : {"DispMsgDat", "DelMsgDat", "ExprtMsgFile", "SetListFontSize"}) {
        if (QAction* a = w.action(QString::fromLatin1(name)))
            a->setEnabled(false);
    }
    if (QAction* update = w.action(QStringLiteral("DBUpdate")); update && update->isEnabled())
        update->setEnabled(false);
}

// Leaves backup mode only when DBBackup is checked, hiding TabSheet7 with it.
void IntakeCommands::endBackup()
{
    QAction* backup = w.action(QStringLiteral("DBBackup"));
    if (backup && backup->isChecked()) {
        backup->setChecked(false);
        w.setPageVisible(FrmPomkari::TabSheet7, false);
    }
}

// Both state paths are kept alongside the file so a later change of either shows that another
// message has replaced this one.
void IntakeCommands::rememberShown(const QString& path)
{
    m_shownPath = path;
    m_shownMessageFile = w.st.MessageFile;
    m_shownAwk = w.st.awk_MessageFile;
}

// Empty when no intake file was shown, when MessageFile or awk_MessageFile has changed since, or
// when the file is gone.
QString IntakeCommands::intakeFileOnScreen() const
{
    if (m_shownPath.isEmpty() || w.st.MessageFile != m_shownMessageFile ||
        w.st.awk_MessageFile != m_shownAwk || !QFileInfo::exists(m_shownPath))
        return QString();
    return m_shownPath;
}

// ---------------------------------------------------------------- progress

QProgressDialog* IntakeCommands::progressDialog() const
{
    return m_progress;
}

// The stop flag is reset for every intake; with fewer than two items no dialog is made and
// stepProgress only reports that flag.
void IntakeCommands::beginProgress(int total)
{
    m_stopRequested = false;
    if (total < 2)
        return;
    m_progress = new QProgressDialog(&w);
    m_progress->setObjectName(QStringLiteral("IntakeProgress"));
    m_progress->setWindowTitle(QStringLiteral("メールの取り込み"));
    m_progress->setCancelButtonText(QStringLiteral("中止"));
    m_progress->setWindowModality(Qt::NonModal);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    // The dialog appears only once the intake has lasted 500 ms.
    m_progress->setMinimumDuration(500);
    m_progress->setRange(0, total);
    m_progress->setValue(0);
    connect(m_progress, &QProgressDialog::canceled, this, &IntakeCommands::stop);
}

bool IntakeCommands::stepProgress(int index, int total, const QString& name)
{
    // index counts from zero, so index 2 of 10 is shown as "3 / 10".
    const QString count = QStringLiteral("%1 / %2").arg(index + 1).arg(total);
    if (m_progress) {
        m_progress->setLabelText(count + QStringLiteral("\n") + QFileInfo(name).fileName());
        m_progress->setValue(index);
        w.setStatusText(0, count);
        emit progressChanged(index + 1, total, name);
        // Lets the stop button and the window answer between two messages.
        QCoreApplication::processEvents();
        // m_progress is checked again because events handled inside processEvents run other code
        // of this object.
        if (m_progress && m_progress->wasCanceled())
            m_stopRequested = true;
    }
    return !m_stopRequested;
}

// m_busy is cleared only here, so every intake that sets it must end through this method.
void IntakeCommands::endProgress(bool stopped, int handled, int total)
{
    if (stopped) {
        w.setStatusText(2,
                        QStringLiteral("取り込みを中止しました (%1 / %2)").arg(handled).arg(total));
    }
    if (m_progress) {
        w.setStatusText(0, QString());
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    m_stopRequested = false;
    m_busy = false;
    emit intakeFinished();
}

// ---------------------------------------------------------------- MessageOpen

void IntakeCommands::MessageOpenExecute()
{
    // Ignored while an intake runs.
    if (m_busy)
        return;
    endBackup();
    w.setStatusText(0, QString());
    w.setStatusText(2, QString());
    AppSettings& settings = w.settings();
    Prompts::FileDialog dialog;
    dialog.filter = OpenFilter;
    dialog.multiSelect = true;
    if (!settings.mlReadPath.isEmpty())
        dialog.initialDir = settings.mlReadPath;
    dialog.filterIndex = settings.mlFilterIndex;
    // The view is cleared and the list closed before the dialog, so even a cancelled dialog leaves
    // the view empty.
    w.editor()->setAcceptRichText(false);
    w.ClearMessageView();
    closeStoredList();

    const QStringList files = w.prompts().openFileNames(dialog);
    if (files.isEmpty()) {
        emit intakeFinished();
        return;
    }
    w.setPageVisible(FrmPomkari::TabSheet2, false);
    w.setPageVisible(FrmPomkari::TabSheet5, false);
    // The filter and the first file's folder are kept for the next dialog.
    settings.mlFilterIndex = dialog.filterIndex;
    settings.mlReadPath = QFileInfo(files.first()).absolutePath();

    MainState& st = w.st;
    const int n = int(files.size());
    const bool single = n < 2;
    int remaining = n;
    bool batch = false;
    // Only with several files is a message on screen followed by a store question; a single file
    // is shown and left as it is.
    bool previousRead = n >= 2;
    bool stopped = false;
    int handled = 0;
    m_busy = true;
    beginProgress(n);

    // With three files: at i = 1 file 1 is on screen and asked about with remaining 3, at i = 2
    // file 2 with remaining 2, and after the loop file 3 with remaining 1.
    for (int i = 0; i < n; ++i) {
        // The previous file is on screen: store it or ask about it.
        if (previousRead && i > 0) {
            // The batch question is asked only while remaining still equals n, that is before any
            // file has been counted off.
            if (!batch && remaining == n)
                batch = w.prompts().confirm(batchQuestion(), false) == Prompts::Answer::Yes;
            if (batch)
                runDBUpdate();
            else if (w.prompts().confirm(storeQuestion(remaining, st.MessageFile), true) ==
                     Prompts::Answer::Yes)
                runDBUpdate();
            --remaining;
        }
        // The stop check comes after the message on screen has been dealt with, so stopping never
        // skips its question.
        if (!stepProgress(i, n, files.at(i))) {
            stopped = true;
            break;
        }
        handled = i + 1;

        w.listView1()->clear();
        w.listView2()->clear();
        w.editor()->clear();
        st.MessageFile = files.at(i);
        const Kind kind = kindOf(st.MessageFile);
        MessageViewer* viewer = w.messageViewer();
        // A refused file disables DBUpdate and clears previousRead, so the next round asks nothing
        // about it.
        if (kind == Kind::Other || !viewer) {
            w.prompts().information(kNotMail);
            w.action(QStringLiteral("DBUpdate"))->setEnabled(false);
            previousRead = false;
            --remaining;
            continue;
        }
        if (kind == Kind::Internet) {
            // Read where it lies; storing keeps the chosen file itself.
            st.awk_MessageFile.clear();
            viewer->ReadInternetMessage(st.MessageFile);
        } else {
            // Outlook items are read from a copy in mail_dat; QFile::copy does not overwrite an
            // existing file, so the old copy must be removed first.
            const QString folder = QDir(st.MyAppDataPath).filePath(QStringLiteral("mail_dat"));
            QDir().mkpath(folder);
            st.awk_MessageFile = QDir(folder).filePath(
                AttachmentFiles::plainFileName(QFileInfo(st.MessageFile).fileName()));
            // When the chosen file already lies at the copy's path, removing it would delete the
            // file itself.
            if (!samePath(st.MessageFile, st.awk_MessageFile)) {
                // An older working copy of the same name is never read in
                // place of this file.
                QFile::remove(st.awk_MessageFile);
                QFile::copy(st.MessageFile, st.awk_MessageFile);
            }
            Delay(100);
            viewer->ReadOutlookItem(st.awk_MessageFile);
        }
        // The chosen path is remembered, not the copy, so MessageSave offers the file the user
        // picked.
        rememberShown(st.MessageFile);
        if (m_progress)
            w.setStatusText(0, QStringLiteral("%1 / %2").arg(i + 1).arg(n));
        w.action(QStringLiteral("MessageSave"))->setEnabled(true);
        w.action(QStringLiteral("DBUpdate"))->setEnabled(true);
        previousRead = true;
    }

    // The last file's question, now that it is on screen. A stopped intake
    // has dealt with the message on screen already.
    if (!stopped && !batch && !single && previousRead) {
        if (w.prompts().confirm(storeQuestion(remaining, st.MessageFile), true) ==
            Prompts::Answer::Yes)
            runDBUpdate();
    }
    endProgress(stopped, handled, n);
}

// ---------------------------------------------------------------- drops

bool IntakeCommands::eventFilter(QObject* watched, QEvent* event)
{
    // Only the panel's events are handled; everything else passes on.
    if (watched != m_panel1)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        // A drag is refused at once while busy or when it carries neither a local file nor raw
        // message data.
        if (m_busy || droppedItems(e->mimeData()).isEmpty()) {
            e->ignore();
            return true;
        }
        if (acceptCopyOrLink(e))
            showDragOver();
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (acceptCopyOrLink(e))
            showDragOver();
        return true;
    }
    case QEvent::DragLeave:
        restorePanel();
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QList<DroppedItem> items = droppedItems(e->mimeData());
        if (m_busy || items.isEmpty() || !acceptCopyOrLink(e)) {
            e->ignore();
            restorePanel();
            return true;
        }
        // The drag source is released at once; the messages are handled
        // after the drop event has returned, with their questions.
        QTimer::singleShot(0, this, [this, items] { dropItems(items); });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

// Hiding the editor and tinting the panel marks where the drop will land; restorePanel shows the
// editor again and sets the Button role.
void IntakeCommands::showDragOver()
{
    w.editor()->hide();
    if (m_panel1) {
        m_panel1->setAutoFillBackground(true);
        m_panel1->setBackgroundRole(QPalette::ToolTipBase);
    }
}

void IntakeCommands::restorePanel()
{
    w.editor()->show();
    w.editor()->viewport()->update();
    if (m_panel1)
        m_panel1->setBackgroundRole(QPalette::Button);
}

// The drop is handled later by a queued call, so m_busy is checked again in case an intake began
// in between.
void IntakeCommands::dropItems(const QList<DroppedItem>& items)
{
    if (m_busy)
        return;
    m_busy = true;
    MainState& st = w.st;
    w.ClearMessageView();
    closeStoredList();
    w.setStatusText(2, QString());
    const QString mailDat = QDir(st.MyAppDataPath).filePath(QStringLiteral("mail_dat"));
    QDir().mkpath(mailDat);

    const int n = int(items.size());
    int remaining = n;
    bool batch = false;
    bool stopped = false;
    int handled = 0;
    beginProgress(n);

    for (int i = 0; i < n; ++i) {
        const DroppedItem& item = items.at(i);
        // The cleaned name decides both the kind and the name of the copy in mail_dat.
        const QString name = AttachmentFiles::plainFileName(item.name);
        if (!stepProgress(i, n, name)) {
            stopped = true;
            break;
        }
        handled = i + 1;
        w.listView1()->clear();
        w.listView2()->clear();
        w.editor()->clear();
        const Kind kind = kindOf(name);
        // An unsupported item ends the whole drop; the items after it are not handled.
        if (kind == Kind::Other) {
            w.prompts().information(kNotMail);
            break;
        }

        // The item's contents as a stream.
        std::unique_ptr<QIODevice> source;
        // A dropped file is read from disk, raw data from memory.
        if (!item.localPath.isEmpty())
            source = std::make_unique<QFile>(item.localPath);
        else {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(item.data);
            source = std::move(buffer);
        }
        const QString target = QDir(mailDat).filePath(name);
        bool copied = false;
        // An item already in mail_dat is not copied and counts only if it is a regular file.
        if (!item.localPath.isEmpty() && samePath(item.localPath, target)) {
            copied = QFileInfo(target).isFile(); // already in place
        } else if (!QFileInfo(item.localPath).isDir() && source->open(QIODevice::ReadOnly)) {
            QFile out(target);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                // Passing the size lets the buffer fit a small message; a failed copy removes the
                // partial target.
                copied = copyInBlocks(*source, out, source->size()) >= 0;
                out.close();
                if (!copied)
                    out.remove();
            }
            source->close();
        }
        if (!copied) {
            w.prompts().information(kUnreadable);
            --remaining;
            continue;
        }
        // Dropped items are read and remembered by their mail_dat copy, which MessageSave then
        // offers.
        st.awk_MessageFile = target;

        if (MessageViewer* viewer = w.messageViewer()) {
            if (kind == Kind::Internet)
                viewer->ReadInternetMessage(st.awk_MessageFile);
            else
                viewer->ReadOutlookItem(st.awk_MessageFile);
        }
        rememberShown(st.awk_MessageFile);
        if (m_progress)
            w.setStatusText(0, QStringLiteral("%1 / %2").arg(i + 1).arg(n));
        w.action(QStringLiteral("DBUpdate"))->setEnabled(true);
        w.action(QStringLiteral("MessageSave"))->setEnabled(true);

        // Each item is asked about right after it is shown, unlike MessageOpen, so nothing is left
        // to ask after the loop; the editor may still be hidden from the drag, hence the show and
        // repaint.
        if (n > 1) {
            w.editor()->show();
            w.editor()->viewport()->repaint();
            if (!batch && remaining == n)
                batch = w.prompts().confirm(batchQuestion(), false) == Prompts::Answer::Yes;
            // Storing needs text in edit(1): in batch mode a message without it is passed over
            // with a status note and a short pause, and when asked the user is told why.
            const bool hasId = !w.edit(1)->text().trimmed().isEmpty();
            if (batch) {
                if (hasId) {
                    runDBUpdate();
                } else {
                    w.setStatusText(2, kNotStorable);
                    Delay(300);
                }
            } else if (w.prompts().confirm(storeQuestion(remaining, st.awk_MessageFile), true) ==
                       Prompts::Answer::Yes) {
                if (hasId)
                    runDBUpdate();
                else
                    w.prompts().information(kNoMessageId);
            }
            --remaining;
        }
    }
    restorePanel();
    endProgress(stopped, handled, n);
}

// ---------------------------------------------------------------- MessageSave

void IntakeCommands::MessageSaveExecute()
{
    // A message from an intake still on screen is saved as a file; otherwise, with bit 1 of pmode
    // set, the export command takes over.
    const QString intakeFile = intakeFileOnScreen();
    if (intakeFile.isEmpty() && (w.st.pmode & 1)) {
        // A stored message is on screen: it is saved by the export command.
        if (QAction* exportAction = w.action(QStringLiteral("ExprtMsgFile")))
            exportAction->trigger();
        return;
    }
    const QString source = intakeFile.isEmpty() ? w.st.MessageFile : intakeFile;

    AppSettings& settings = w.settings();
    Prompts::FileDialog dialog;
    dialog.filter.clear();
    dialog.defaultExt.clear();
    dialog.initialDir = settings.pomkariPath;
    dialog.fileName = QFileInfo(source).fileName();
    dialog.confirmOverwrite = true;
    const QString target = w.prompts().saveFileName(dialog);
    if (target.isEmpty())
        return;
    settings.pomkariPath = QFileInfo(target).absolutePath();

    // The file is copied when it exists, else the memo text is written when not empty; otherwise
    // nothing is written even though a name was chosen.
    if (!source.isEmpty() && QFileInfo(source).isFile())
        saveFileTo(source, target);
    else if (!w.memo1()->toPlainText().isEmpty())
        saveMemoTo(target);
}

bool IntakeCommands::saveFileTo(const QString& source, const QString& target)
{
    // Saving a file onto itself reports success without copying.
    if (samePath(source, target))
        return true;
    QFile in(source);
    // QSaveFile replaces the target only on commit, so a failure leaves an existing file as it
    // was.
    QSaveFile out(target);
    bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
    ok = ok && copyInBlocks(in, out, in.size()) >= 0;
    ok = ok && out.commit();
    if (!ok) {
        // The reason comes from the input when it failed, otherwise from the output.
        const QString reason =
            in.error() != QFileDevice::NoError ? in.errorString() : out.errorString();
        out.cancelWriting();
        w.prompts().error(QStringLiteral("保存できませんでした\r\n") + target +
                          QStringLiteral("\r\n") + reason);
    }
    return ok;
}

bool IntakeCommands::saveMemoTo(const QString& target)
{
    // A text ending in a newline splits with an empty last line, which is dropped: "a\nb\n" is
    // written as "a\r\nb\r\n", every line in UTF-8.
    QStringList lines = w.memo1()->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    QByteArray text;
    for (const QString& line : std::as_const(lines))
        text += line.toUtf8() + "\r\n";
    QSaveFile out(target);
    // Success needs every byte written and the commit to succeed.
    const bool ok =
        out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit();
    if (!ok)
        w.prompts().error(QStringLiteral("保存できませんでした\r\n") + target +
                          QStringLiteral("\r\n") + out.errorString());
    return ok;
}
