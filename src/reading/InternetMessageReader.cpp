/*
 * Reads one Internet message into the reader's MessageDisplay and returns a reference to it. Each
 * read clears the display, applies the zoom parameters, loads the bytes into m_message, fills the
 * memo text and the eight fields, then walks the parts for body, attachments, PGP and TNEF.
 * ReadInternetMessage and ReadRecord both go through readMessage. ReadRecord's record-only mode
 * skips the memo text, icons and attachment list, and reads the body text directly. PGP decryption
 * and TNEF extraction run only through the m_decryptPgp and m_parseTnef callbacks; without a
 * callback, that step is passed over. Each read overwrites the same display.
 */
#include "reading/InternetMessageReader.h"

#include "reading/AttachmentFiles.h"
#include "reading/RecordReader.h"
#include "reading/pgp/PgpDetection.h"
#include "shell/ParameterTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

// Set as the status text only when a read reaches completion.
const QString InternetMessageReader::ShownStatusText = QStringLiteral("メッセージを表示しました");
// Searched case-insensitively, anywhere within a line.
const QString InternetMessageReader::ArmourLine = QStringLiteral("-----BEGIN PGP MESSAGE-----");

namespace {

// A percentage: 70 gives a zoom factor of 0.7.
constexpr char DefaultZoom[] = "70";
constexpr char DefaultZoomFixed[] = "1";

QString joinLines(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

} // namespace

InternetMessageReader::InternetMessageReader(const QString& dataFolder, ParameterTable* parameters)
    : m_dataFolder(dataFolder), m_parameters(parameters)
{
}

void InternetMessageReader::applyZoomParameters(ParameterTable* parameters, MessageDisplay& display)
{
    QString zoom = QLatin1String(DefaultZoom);
    QString fixed = QLatin1String(DefaultZoomFixed);
    if (parameters) {
        zoom = parameters->valueOr(QStringLiteral("ZOOM"), zoom);
        fixed = parameters->valueOr(QStringLiteral("ZoomFixed"), fixed);
    }
    bool ok = false;
    // The system locale is tried first, then the C locale. "72,5" under a comma-decimal locale and
    // "72.5" both give 0.725.
    double percent = QLocale::system().toDouble(zoom.trimmed(), &ok);
    if (!ok)
        percent = QLocale::c().toDouble(zoom.trimmed(), &ok);
    // A value that is no number would stop the read; the default serves instead.
    if (!ok || percent <= 0)
        percent = QString::fromLatin1(DefaultZoom).toDouble();
    display.zoomFactor = percent / 100.0;
    // Only the exact string "1" turns the fixed zoom on. " 1" or "true" leave it off.
    display.ZoomFixedFlg = fixed == QLatin1String("1");
}

void InternetMessageReader::ShowHtmlText(MessageDisplay& display, const QString& html, double zoom)
{
    // Also switches the display to the HTML page and enables its tab and zoom commands.
    display.currentPage = MessageDisplay::HtmlPage;
    display.htmlTabVisible = true;
    display.zoomCommandsEnabled = true;
    display.zoomFactor = zoom;
    display.htmlShown = true;
    display.htmlText = html;
}

bool InternetMessageReader::findArmour(const QStringList& lines, bool* jis)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains(ArmourLine, Qt::CaseInsensitive))
            continue;
        bool isJis = false;
        for (int j = i + 1; j <= i + 2 && j < lines.size() && !isJis; ++j)
            isJis = lines[j].contains(QLatin1String("iso-2022-jp"), Qt::CaseInsensitive);
        if (jis)
            *jis = isJis;
        return true;
    }
    if (jis)
        *jis = false;
    return false;
}

void InternetMessageReader::ClearMessageView()
{
    ::ClearMessageView(m_display);
    // The MIME reader is emptied as well, so later working-copy writes find no parts.
    m_message.loadFromData(QByteArray());
}

const MessageDisplay& InternetMessageReader::ReadInternetMessage(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened is read as an empty message, through the same path as any other
    // file.
    if (!file.open(QIODevice::ReadOnly))
        return readMessage(nullptr, false);
    const QByteArray raw = file.readAll();
    file.close();
    return readMessage(&raw, false);
}

const MessageDisplay& InternetMessageReader::ReadRecord(const QByteArray& bytes)
{
    return readMessage(&bytes, true);
}

const MessageDisplay& InternetMessageReader::readMessage(const QByteArray* raw, bool recordOnly)
{
    // Read by readParts and readWithoutParts to skip the display-only work.
    m_recordOnly = recordOnly;

    // 1. Empty the window.
    ::ClearMessageView(m_display);
    m_display.record.MDatType = 0;
    m_display.openPgpFound = false;
    m_display.JISFlg = false;
    m_display.currentPage = MessageDisplay::NoPage;
    m_display.saveToDiskEnabled = false;
    m_display.openWithEnabled = false;
    m_display.dbUpdateEnabled = false;
    m_display.messages.clear();
    m_display.statusText.clear();
    m_display.completed = false;
    // Reset for each read. Only a failed decryption sets it.
    m_ended = false;

    // 2. Zoom settings.
    applyZoomParameters(m_parameters, m_display);

    // 3. The icon cache of the first list starts over.
    if (m_display.icons1)
        m_display.icons1->Clear();

    // 4. Load into the MIME reader, then the whole file as text (null: the
    // file could not be opened).
    if (raw) {
        m_message.loadFromData(*raw);
        if (!recordOnly)
            m_display.memo1 = QString::fromUtf8(*raw);
    } else {
        m_message.loadFromData(QByteArray());
    }

    // 5. Memo2: the file's lines from the header count on.
    if (!recordOnly) {
        const QStringList memoLines = MimeMessage::splitLines(m_display.memo1);
        const int headerCount = m_message.headerCount();
        // Memo2 skips as many lines as the MIME reader counted as header. When the file has no
        // more lines than that, memo2 is not assigned here.
        if (headerCount < memoLines.size())
            m_display.memo2 = memoLines.mid(headerCount);
    }

    // 6. The eight fields.
    const QStringList accounts =
        m_parameters ? RecordReader::mailAccounts(*m_parameters) : QStringList();
    RecordReader::readHeaderFields(m_message, accounts, m_display.record);

    // 7./8. Body and attachments.
    if (m_message.hasParts())
        readParts();
    else
        readWithoutParts();
    // A failed decryption returns the display as it stands, with completed still false and no
    // status text.
    if (m_ended)
        return m_display;

    // 9.-11.
    if (m_display.openPgpFound)
        m_display.record.MDatType = 3;
    // The DB update command stays disabled whenever bit 0 of m_pmode is set.
    if (!(m_pmode & 1))
        m_display.dbUpdateEnabled = true;
    m_display.statusText = ShownStatusText;
    m_display.completed = true;
    return m_display;
}

void InternetMessageReader::readParts()
{
    if (!m_recordOnly)
        m_display.icons1 = std::make_shared<FileAssociationDetails>(m_iconDpi > 0 ? m_iconDpi : 96);
    // Counts attachments only, so each one's image index matches its place in icons1.
    int counter = 0;
    // The walk stops at once when a decryption fails.
    for (int i = 0; i < m_message.partCount() && !m_ended; ++i) {
        if (m_message.partKind(i) == MimeMessage::PartKind::Attachment) {
            if (!m_recordOnly)
                addAttachment(i, counter);
            continue;
        }
        const QString type = m_message.partContentType(i);
        // The type checks run part by part, so the last text part decides MDatType. Plain followed
        // by HTML gives 2, and HTML followed by plain gives 1.
        if (type.contains(QLatin1String("text/html"), Qt::CaseInsensitive)) {
            m_display.record.MDatType = 2;
            if (!m_recordOnly)
                ShowHtmlText(m_display, m_message.partText(i), m_display.zoomFactor);
        }
        if (type.contains(QLatin1String("text/plain"), Qt::CaseInsensitive)) {
            m_display.record.MDatType = 1;
            QStringList lines;
            if (m_recordOnly) {
                // The armour line holds no line end: it is in the text
                // exactly when it is in one of its lines.
                const QString text = m_message.partText(i);
                if (!text.contains(ArmourLine, Qt::CaseInsensitive)) {
                    m_display.currentPage = MessageDisplay::HtmlPage;
                    m_display.JISFlg = false;
                    m_display.record.body = MimeMessage::joinedLines(text);
                    continue;
                }
                lines = MimeMessage::splitLines(text);
            } else {
                lines = m_message.partTextLines(i);
            }
            bool jis = false;
            const bool armoured = findArmour(lines, &jis);
            m_display.currentPage = MessageDisplay::HtmlPage;
            // Each plain-text part replaces the body, so the last such part supplies it.
            m_display.record.body.clear();
            if (armoured) {
                m_display.openPgpFound = true;
                m_display.JISFlg = jis;
                PgpDecryptRequest request;
                request.source = PgpDecryptRequest::Source::InlinePart;
                request.lines = lines;
                request.JISFlg = jis;
                // Failure leaves m_ended set. The remaining parts are not read, and readMessage
                // returns an incomplete display.
                if (!decrypt(request))
                    return;
            } else {
                m_display.JISFlg = false;
                m_display.record.body = joinLines(lines);
            }
        }
    }
}

// Used for a message with no MIME parts, where the content type header alone decides how the body
// is taken.
void InternetMessageReader::readWithoutParts()
{
    m_display.record.MDatType = 1;
    const QString headerText = m_message.headerText();
    // The armour line lies in the header text here, so the message has no separate header block
    // before its armour.
    if (headerText.contains(ArmourLine, Qt::CaseInsensitive)) {
        PgpDecryptRequest request;
        request.source = PgpDecryptRequest::Source::ArmouredFile;
        const QStringList headerLines = MimeMessage::splitLines(headerText);
        for (const QString& line : headerLines) {
            if (line.contains(ArmourLine, Qt::CaseInsensitive))
                request.lines << line;
        }
        // The empty line separates the armour line from the body lines that follow.
        request.lines << QString();
        request.lines << m_message.bodyLines();
        // The charset is told by the file's own armour headers (a "Charset:"
        // line), which the armoured text handed to gpg leaves out.
        request.JISFlg = PgpDetection::armouredFileIsJis(headerLines);
        m_display.openPgpFound = true;
        m_display.JISFlg = request.JISFlg;
        // The result needs no check here: decrypt has already set m_ended on failure, and nothing
        // follows this call.
        decrypt(request);
        return;
    }
    const QString contentType = m_message.header(QStringLiteral("Content-Type"));
    // Any other content type, or none, leaves MDatType at 1 and does not set the body here.
    if (contentType.contains(QLatin1String("text/plain"), Qt::CaseInsensitive)) {
        m_display.record.body = m_recordOnly ? MimeMessage::joinedLines(m_message.bodyText())
                                             : joinLines(m_message.bodyLines());
    }
    if (contentType.contains(QLatin1String("text/html"), Qt::CaseInsensitive)) {
        m_display.record.MDatType = 2;
        if (!m_recordOnly)
            ShowHtmlText(m_display, m_message.bodyText(), m_display.zoomFactor);
    }
}

bool InternetMessageReader::decrypt(const PgpDecryptRequest& request)
{
    // Without a decryption callback, the read goes on and completes with MDatType 3 but no
    // decrypted text.
    if (!m_decryptPgp)
        return true;
    if (m_decryptPgp(request, m_display))
        return true;
    m_ended = true;
    return false;
}

void InternetMessageReader::addAttachment(int partIndex, int& counter)
{
    m_display.currentPage = MessageDisplay::AttachmentsPage1;

    const QString name = m_message.partFileName(partIndex);
    FileAssociationDetails& icons = *m_display.icons1;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // An unnamed part is renamed in the message itself, so later lookups by caption find it under
    // the fallback name.
    if (name.isEmpty()) {
        m_message.setPartFileName(partIndex, QLatin1String(AttachmentFiles::FallbackName));
        icons.AddFile(QLatin1String(AttachmentFiles::FallbackName));
    } else if (dot >= 0) {
        icons.AddExtension(name.mid(dot));
        // Only a name with an extension enables "open with". For a TNEF attachment, DecryptTnefA1
        // disables it again.
        m_display.openWithEnabled = true;
    } else {
        icons.AddExtension(QStringLiteral(".dat"));
    }
    // With a positive DPI, every registration refetches the names and icons for the whole list.
    if (m_iconDpi > 0)
        icons.GetFileIconsAndDescriptions();

    m_display.attachments1TabVisible = true;
    AttachmentItem item;
    item.caption = m_message.partFileName(partIndex);
    item.imageIndex = counter++;
    item.part = partIndex;
    // Only the path is decided here, from the plain file name. The file is written when needed.
    item.workingPath = AttachmentFiles::workingFile(m_dataFolder, item.caption);
    m_display.attachments1.append(item);

    // Each attachment sets TnefFlg, so the last one decides its value. Each TNEF attachment
    // re-runs extraction of every TNEF attachment listed so far.
    if (AttachmentFiles::isTnefPart(m_message, partIndex)) {
        m_display.TnefFlg = true;
        DecryptTnefA1();
    } else {
        m_display.TnefFlg = false;
    }
}

void InternetMessageReader::DecryptTnefA1()
{
    const QString outFolder = AttachmentFiles::tnefFolder(m_dataFolder);
    // The old output folder is removed, so the second list shows only files from this extraction.
    if (QFileInfo::exists(outFolder))
        QDir(outFolder).removeRecursively();
    m_display.attachments2.clear();
    m_display.attachments1TabVisible = true;
    // Saving and "open with" are disabled whenever a TNEF attachment is found, even when no
    // callback can extract it.
    m_display.saveToDiskEnabled = false;
    m_display.openWithEnabled = false;
    if (!m_parseTnef)
        return;

    // Only the TNEF streams among the listed attachments are extracted:
    // handing any other attachment to the TNEF parser can only fail.
    bool extracted = false;
    for (const AttachmentItem& item : std::as_const(m_display.attachments1)) {
        const int index = item.part;
        if (!AttachmentFiles::isTnefPart(m_message, index))
            continue;
        QDir().mkpath(AttachmentFiles::workingFolder(m_dataFolder));
        QString error;
        // A TNEF copy that cannot be written ends extraction without building the second list.
        if (!m_message.savePart(index, item.workingPath, &error)) {
            m_display.messages << error;
            return;
        }
        QDir().mkpath(outFolder);
        // A parser failure ends the loop, but the files it wrote so far are still listed below.
        if (!m_parseTnef(item.workingPath, outFolder, &error)) {
            m_display.messages << error;
            break;
        }
        extracted = true;
    }
    // The second list is built when something was extracted or the output folder exists, for
    // example after a parser failure.
    if (!extracted && !QFileInfo::exists(outFolder))
        return;

    const QFileInfoList entries =
        QDir(outFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // A new icon list for each extraction, in step with attachments2.
    m_display.icons2 = std::make_shared<FileAssociationDetails>(m_iconDpi > 0 ? m_iconDpi : 96);
    int counter = 0;
    for (const QFileInfo& entry : entries) {
        m_display.attachments2TabVisible = true;
        m_display.currentPage = MessageDisplay::AttachmentsPage2;
        m_display.icons2->AddFile(entry.fileName());
        if (m_iconDpi > 0)
            m_display.icons2->GetFileIconsAndDescriptions();
        AttachmentItem item;
        item.caption = entry.fileName();
        item.imageIndex = counter++;
        item.workingPath = entry.filePath();
        m_display.attachments2.append(item);
    }
}

// Writes the attachment found by caption into the working folder on demand. Returns an empty
// string on failure, with @p error set by saveAttachment.
QString InternetMessageReader::writeWorkingCopy(const QString& caption, QString* error) const
{
    QDir().mkpath(AttachmentFiles::workingFolder(m_dataFolder));
    const QString path = AttachmentFiles::workingFile(m_dataFolder, caption);
    if (!AttachmentFiles::saveAttachment(m_message, caption, path, error))
        return QString();
    return path;
}

QString InternetMessageReader::writeWorkingCopy(int part, QString* error) const
{
    // The index is checked before partFileName is called. saveAttachmentPart then rejects a part
    // in range that is not an attachment.
    if (part < 0 || part >= m_message.partCount()) {
        if (error)
            *error = QStringLiteral("no attachment part %1").arg(part);
        return QString();
    }
    QDir().mkpath(AttachmentFiles::workingFolder(m_dataFolder));
    const QString path = AttachmentFiles::workingFile(m_dataFolder, m_message.partFileName(part));
    if (!AttachmentFiles::saveAttachmentPart(m_message, part, path, error))
        return QString();
    return path;
}
