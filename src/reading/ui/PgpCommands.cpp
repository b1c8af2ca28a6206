/*
 * Connects OpenPGP decryption to the main window. The constructor gives the reader a decryption
 * callback and the reading commands a second-list save callback, and it wires five actions to
 * their handlers. Each list command builds a ListSelection from the first or second list and
 * passes it to the GpgDecryptor, with this object serving as both view and message access; any
 * work-file names that come back are copied into the window state. The decrypted MimeMessage and
 * the second list's icon cache last until the second list's model is reset, which clears both.
 */
#include "reading/ui/PgpCommands.h"

#include "reading/AttachmentFiles.h"
#include "reading/FileAssociationDetails.h"
#include "reading/InternetMessageReader.h"
#include "reading/MessageDisplay.h"
#include "reading/ui/ReadingCommands.h"
#include "shell/ui/FrmPomkari.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTabWidget>
#include <QTextEdit>

// m_runner is declared before m_decryptor, so it is already built when it is handed to the
// decryptor here. m_readingAlive watches the reading commands so the destructor can tell whether
// they still exist.
PgpCommands::PgpCommands(FrmPomkari& window, ReadingCommands& reading, QObject* parent)
    : QObject(parent), m_window(window), m_reading(reading), m_readingAlive(&reading),
      m_runner(window.prompts()),
      m_decryptor(window.parameters(), window.prompts(), m_runner,
                  AttachmentFiles::workingFolder(window.st.MyAppDataPath))
{
    // One completion flag serves every runner of the program.
    m_runner.setTerminateFlag(&m_window.st.TerminateState);
    // Status text from reads goes to panel 2 of the status bar, the same place the list commands
    // write to.
    m_decryptor.setReadStatusSink([this](const QString& text) { setStatusText(text); });

    // The reader calls this for each armoured block it meets. The lambda captures this, so the
    // destructor must remove it again.
    m_reading.reader().setPgpDecryptor(
        [this](const PgpDecryptRequest& request, MessageDisplay& display) {
            return decryptOnRead(request, display);
        });
    // The reading commands try this first when saving or opening a second-list item. When it
    // returns false, they fall back to a file extracted on disk.
    m_reading.setSecondListSource(
        [this](int part, const QString& path) { return saveDecryptedAttachment(part, path); });

    auto on = [this](const char* name, void (PgpCommands::*slot)()) {
        connect(m_window.action(QString::fromLatin1(name)), &QAction::triggered, this, slot);
    };
    on("DecryptGpg", &PgpCommands::DecryptGpgExecute);
    on("SaveToDiskDGpg", &PgpCommands::SaveToDiskDGpgExecute);
    on("DecryptGpgA1", &PgpCommands::DecryptGpgA1Execute);
    on("SaveToDiskD1Gpg", &PgpCommands::SaveToDiskD1GpgExecute);
    on("SaveToDiskD2Gpg", &PgpCommands::SaveToDiskD2GpgExecute);

    // Whoever empties the second list (a read, a TNEF extraction, the next
    // decryption) also ends the life of the decrypted message behind it.
    connect(m_window.listView2()->model(), &QAbstractItemModel::modelAboutToBeReset, this,
            &PgpCommands::forgetDecryptedMessage);
}

// Both callbacks capture this. Clearing them stops the reader and the reading commands from
// calling into a destroyed object.
PgpCommands::~PgpCommands()
{
    // The reading commands may have gone first (they are made first).
    if (m_readingAlive) {
        m_reading.reader().setPgpDecryptor({});
        m_reading.setSecondListSource({});
    }
}

// Decryption during a read ---------------------------------------------------

bool PgpCommands::decryptOnRead(const PgpDecryptRequest& request, MessageDisplay& display)
{
    const MainState& st = m_window.st;
    // The decryptor's input name depends on the stored message file and on the path the reading
    // commands last read.
    const QString name =
        GpgWorkFiles::readInputName(m_decryptor.mailDatDir(), st.MessageFile,
                                    m_reading.currentMessagePath(), st.awk_MessageFile);
    // Inline parts go to decryptInlinePart; every other source is treated as armoured lines.
    const GpgDecryptor::ReadResult result =
        request.source == PgpDecryptRequest::Source::InlinePart
            ? m_decryptor.decryptInlinePart(request.lines, request.JISFlg, name)
            : m_decryptor.decryptArmouredLines(request.lines, request.JISFlg, name);
    // Work files are recorded whatever the outcome; remember ignores results that carry no
    // work-file name.
    remember(result.files);
    display.JISFlg = result.JISFlg;
    // The JIS flag is always copied back, but the body is replaced only on success, so a failed
    // decryption leaves the armoured text on screen.
    if (result.outcome == GpgDecryptor::ReadResult::Outcome::Decrypted)
        display.record.body = result.text;
    // Tells the reader whether to go on reading the rest of the message.
    return result.readGoesOn();
}

void PgpCommands::remember(const GpgWorkFiles& files)
{
    // An empty name means no work files were made. The previous names are kept rather than
    // cleared, and both names are always updated as a pair.
    if (files.MLItemFileStr.isEmpty())
        return;
    m_window.st.MLItemFileStr = files.MLItemFileStr;
    m_window.st.DcrMLItemFileStr = files.DcrMLItemFileStr;
}

// Commands of the attachment lists ------------------------------------------

GpgDecryptor::ListSelection PgpCommands::selection(int page) const
{
    // The second-list page selects listView2; any other page, including the first-list page,
    // selects listView1.
    QListWidget* list = page == FrmPomkari::TabSheet5 ? m_window.listView2() : m_window.listView1();
    GpgDecryptor::ListSelection s;
    s.hasItems = list->count() > 0;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // hasItems and selected are kept apart so the decryptor can tell an empty list from a list
    // with nothing chosen. Only the first selected item counts.
    s.selected = !selected.isEmpty();
    if (s.selected) {
        s.caption = selected.first()->text();
        s.part = ReadingCommands::partOf(selected.first());
    }
    return s;
}

// On the second-list page this command does nothing at all.
void PgpCommands::DecryptGpgExecute()
{
    // "GnuPG復号" belongs to the first list only.
    if (m_window.pageControl()->currentIndex() != FrmPomkari::TabSheet5)
        DecryptGpgA1Execute();
}

void PgpCommands::SaveToDiskDGpgExecute()
{
    if (m_window.pageControl()->currentIndex() == FrmPomkari::TabSheet5)
        SaveToDiskD2GpgExecute();
    else
        SaveToDiskD1GpgExecute();
}

void PgpCommands::DecryptGpgA1Execute()
{
    // This object is passed twice: once as the GpgView and once as the PgpMessageAccess.
    remember(m_decryptor.DecryptGpgA1(selection(FrmPomkari::TabSheet2), *this, *this).files);
}

void PgpCommands::SaveToDiskD1GpgExecute()
{
    remember(m_decryptor.SaveToDiskD1Gpg(selection(FrmPomkari::TabSheet2), *this, *this).files);
}

void PgpCommands::SaveToDiskD2GpgExecute()
{
    remember(m_decryptor.SaveToDiskD2Gpg(selection(FrmPomkari::TabSheet5), *this, *this).files);
}

// GpgView ------------------------------------------------------------------

void PgpCommands::setStatusText(const QString& text)
{
    m_window.setStatusText(2, text);
}

void PgpCommands::setActionEnabled(const QString& action, bool enabled)
{
    if (QAction* a = m_window.action(action))
        a->setEnabled(enabled);
}

void PgpCommands::clearTextView()
{
    m_window.editor()->clear();
}

void PgpCommands::setTextView(const QString& text)
{
    m_window.editor()->setPlainText(text);
}

void PgpCommands::showHtml(const QString& html, double zoomFactor)
{
    m_reading.ShowHtmlText(html, zoomFactor);
}

void PgpCommands::setZoomFixed(bool fixed)
{
    m_window.st.ZoomFixedFlg = fixed;
}

void PgpCommands::showFirstListTab()
{
    m_window.setPageVisible(FrmPomkari::TabSheet2, true);
}

void PgpCommands::clearSecondList()
{
    m_window.listView2()->clear();
    // The forget step is also run directly, so the message and icons are gone when this returns.
    forgetDecryptedMessage();
}

void PgpCommands::forgetDecryptedMessage()
{
    // Loading empty data empties the message. Dropping the icon cache makes the next
    // addSecondListItem build a fresh one, and resetting the counter makes icons index from 0
    // again.
    m_decrypted.loadFromData(QByteArray());
    m_icons2.reset();
    m_imageCounter = 0;
}

void PgpCommands::addSecondListItem(const QString& caption, const QString& iconExtension, int part)
{
    m_window.pageControl()->setCurrentIndex(FrmPomkari::TabSheet5);
    if (!m_icons2)
        m_icons2 = std::make_shared<FileAssociationDetails>(m_window.st.CDpi);
    // The cache looks types up by extension, so "dat" is registered as ".dat".
    QString extension = iconExtension;
    if (!extension.isEmpty() && !extension.startsWith(QLatin1Char('.')))
        extension.prepend(QLatin1Char('.'));
    m_icons2->AddExtension(extension);
    // Icons are taken by insertion order: the third item added after a reset takes image 2. When
    // the cache holds fewer images than that, the item gets no icon.
    m_icons2->GetFileIconsAndDescriptions();
    m_window.setPageVisible(FrmPomkari::TabSheet5, true);

    QListWidget* list = m_window.listView2();
    list->setIconSize(m_icons2->iconSize());
    auto* item = new QListWidgetItem(caption, list);
    item->setData(ReadingCommands::PartRole, part);
    const int image = m_imageCounter++;
    if (image < m_icons2->images().size())
        item->setIcon(m_icons2->images().at(image));
}

// PgpMessageAccess ---------------------------------------------------------

bool PgpCommands::saveReadAttachment(const AttachmentSelection& item, const QString& path)
{
    // The attachment comes from whichever reader filled the first list.
    if (m_reading.outlookItemShown())
        return m_reading.outlookReader().saveAttachmentAt(item.part, path);
    // Used when the first list was filled by the MIME reader; the part is looked up in the message
    // that reader holds.
    return AttachmentFiles::saveAttachmentPart(m_reading.reader().message(), item.part, path);
}

bool PgpCommands::saveDecryptedAttachment(int part, const QString& path)
{
    // Non-attachment parts yield false, which lets callers fall back to an extracted file.
    if (m_decrypted.partKind(part) != MimeMessage::PartKind::Attachment)
        return false;
    // Creates the target's parent folder, since the path may point into a working folder that does
    // not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return m_decrypted.savePart(part, path);
}

bool PgpCommands::saveSecondListItem(const AttachmentSelection& item, const QString& path)
{
    if (saveDecryptedAttachment(item.part, path))
        return true;
    // A list filled from a TNEF attachment: the extracted file itself.
    const QString extracted = AttachmentFiles::tnefFolder(m_window.st.MyAppDataPath) +
                              QLatin1Char('/') + AttachmentFiles::plainFileName(item.caption);
    // An item that names a part (part >= 0) never falls back to the TNEF folder, and neither does
    // one whose extracted file is missing.
    if (item.part >= 0 || !QFileInfo(extracted).isFile())
        return false;
    // QFile::copy will not overwrite an existing file, so any old target is removed first.
    if (QFileInfo::exists(path))
        QFile::remove(path);
    return QFile::copy(extracted, path);
}

DecryptedContent PgpCommands::loadDecryptedMessage(const QString& path)
{
    // The message is kept in m_decrypted, so later second-list saves read from it.
    // parseDecryptedFile uses a local message instead and leaves m_decrypted untouched.
    m_decrypted.loadFromFile(path);
    return describe(m_decrypted);
}

DecryptedContent PgpCommands::parseDecryptedFile(const QString& path)
{
    MimeMessage message;
    message.loadFromFile(path);
    return describe(message);
}

// A message without parts gives only body lines and no parts. Otherwise there is one entry per
// MIME part, and only non-attachment parts carry text lines. The message is non-const because
// nameless attachments get a fallback name written into it.
DecryptedContent PgpCommands::describe(MimeMessage& message)
{
    DecryptedContent content;
    if (!message.hasParts()) {
        content.bodyLines = message.bodyLines();
        return content;
    }
    for (int i = 0; i < message.partCount(); ++i) {
        DecryptedContent::Part part;
        part.attachment = message.partKind(i) == MimeMessage::PartKind::Attachment;
        // A name-less attachment is listed the way the first list lists one,
        // so that it has a caption to be found by.
        if (part.attachment && message.partFileName(i).isEmpty())
            message.setPartFileName(i, QLatin1String(AttachmentFiles::FallbackName));
        // The file name is read after the fallback was set, so a nameless attachment carries the
        // fallback name.
        part.contentType = message.partContentType(i);
        part.fileName = message.partFileName(i);
        part.index = i;
        if (!part.attachment)
            part.lines = message.partTextLines(i);
        content.parts.append(part);
    }
    return content;
}
