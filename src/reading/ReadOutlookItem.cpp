#include "reading/ReadOutlookItem.h"

#include "reading/AttachmentFiles.h"
#include "reading/InternetMessageReader.h"
#include "reading/RecordReader.h"
#include "shell/Delay.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

const QString OutlookItemReader::UnavailableMessage =
    QStringLiteral("Outlookの動作環境が不安定です\r\nPCを再起動後、プログラムを実行してください");
const QString OutlookItemReader::OpenFailedMessage = QStringLiteral(
    "このメッセージが何度も表示する場合は\r\nOutlook起動後、再度実行してください(1)\r\n"
    "あるいは、MsgファイルからのDB更新を検討してください\r\n"
    "Outlookはタスクトレイアイコンの状態でOKです");
const QString OutlookItemReader::PassphraseMessage =
    QStringLiteral("Gpgキーのパスワードを入力してください\r\nその後[OK]"
                   "をクリックし、このダイアログを閉じてください");
const QString OutlookItemReader::UnstableGpgMessage = QStringLiteral("GPG環境が不安定です");

namespace {

// Property tags the read takes, all asked for as Unicode strings.
constexpr quint32 TagTransportHeaders = 0x007D001F;
constexpr quint32 TagMessageId = 0x1035001F;
constexpr quint32 TagSenderName = 0x0C1A001F;
constexpr quint32 TagSenderAddress = 0x0C1F001F;
constexpr quint32 TagReceivedByName = 0x0040001F;
constexpr quint32 TagReceivedByAddress = 0x0076001F;
constexpr quint32 TagAttachExtension = 0x3703001F;

const QString EncryptedContentType = QStringLiteral("Content-Type: multipart/encrypted;");
const QString EncryptedPlaceholder = QStringLiteral("OpenPGP message");

// Runs one guarded step: an error from Outlook empties the field.
template <typename F> QString guarded(F step)
{
    try {
        return step();
    } catch (const OutlookError&) {
        return QString();
    }
}

// L and G of the name rules: the first "<" and ">", or the full-width pair
// when the value has no "<". Returns the text between them when L comes
// first, with hasBrackets telling whether it applied.
QString betweenBrackets(const QString& value, bool* hasBrackets)
{
    qsizetype l = value.indexOf(QLatin1Char('<'));
    qsizetype g = value.indexOf(QLatin1Char('>'));
    if (l < 0) {
        l = value.indexOf(QChar(0xFF1C));
        g = value.indexOf(QChar(0xFF1E));
    }
    // Positions count from 1 in the rule "L > 0 and L < G".
    *hasBrackets = l >= 0 && l < g;
    return *hasBrackets ? value.mid(l + 1, g - l - 1) : QString();
}

bool quoted(const QString& v)
{
    return v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'));
}

// The Editor holds lines joined by "\n", as the Internet message reader does.
QString editorText(const QString& text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineEnd).join(QLatin1Char('\n'));
}

} // namespace

OutlookItemReader::OutlookItemReader(OutlookSession* session, const QString& dataFolder,
                                     ParameterTable* parameters, Prompts* prompts)
    : m_session(session), m_dataFolder(dataFolder), m_parameters(parameters), m_prompts(prompts),
      m_delay([](int ms) { Delay(ms); })
{
}

void OutlookItemReader::pause(int ms)
{
    if (m_delay)
        m_delay(ms);
}

void OutlookItemReader::inform(const QString& text)
{
    m_display.messages << text;
}

void OutlookItemReader::release()
{
    m_item.reset();
    m_namespace.reset();
    m_outlook.reset();
}

QString OutlookItemReader::removeLF(const QString& text, bool on)
{
    if (!on)
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n\n"), QStringLiteral("\r\n"));
    out.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));
    return out;
}

QString OutlookItemReader::senderName(const QString& value)
{
    bool brackets = false;
    const QString inner = betweenBrackets(value, &brackets);
    if (brackets)
        return inner;
    if (quoted(value))
        return value.mid(1, value.size() - 2);
    return value;
}

QString OutlookItemReader::recipientName(const QString& value)
{
    bool brackets = false;
    QString name = betweenBrackets(value, &brackets);
    if (!brackets)
        name = value;
    if (quoted(name))
        name = name.mid(1, name.size() - 2);
    return name;
}

QString OutlookItemReader::recipientAddress(const QString& value, const QString& edit6,
                                            const QStringList& accounts)
{
    if (!value.contains(QLatin1String("/O=FIRST"), Qt::CaseInsensitive) &&
        !value.contains(QLatin1String("/OU=EXCHANGE"), Qt::CaseInsensitive))
        return value;
    if (edit6.isEmpty())
        return QString();
    QString name = edit6;
    name.remove(QRegularExpression(QStringLiteral("\\s")));
    if (name.isEmpty())
        return QString(); // an empty search text matches no account
    for (const QString& account : accounts.mid(0, RecordReader::AccountCount)) {
        if (account.contains(name, Qt::CaseInsensitive) &&
            account.contains(QLatin1String("Outlook"), Qt::CaseInsensitive)) {
            const qsizetype l = account.indexOf(QLatin1Char('<'));
            const qsizetype g = account.indexOf(QLatin1Char('>'));
            return l >= 0 && l < g ? account.mid(l + 1, g - l - 1) : QString();
        }
    }
    return QString();
}

QString OutlookItemReader::textProperty(quint32 tag) const
{
    return m_item->getPropertyText(daslName(tag));
}

QString OutlookItemReader::bodyText(bool removeLineFeeds)
{
    const QString body = guarded([&] { return m_item->body(); });
    return editorText(removeLF(body, removeLineFeeds));
}

const MessageDisplay& OutlookItemReader::ReadOutlookItem(const QString& path)
{
    m_chainReads = 0;
    m_unstableShown = false;
    read(path);
    return m_display;
}

void OutlookItemReader::read(const QString& path)
{
    ++m_chainReads;

    // 1. The "tmp_" copy, in the working folder. The intake hands us a copy
    // that already lies there; a file read where it lies (the command line,
    // a read-only archive) must not get a copy written beside it.
    const QFileInfo given(path);
    const QString work = AttachmentFiles::workingFolder(m_dataFolder);
    QDir().mkpath(work);
    m_mwkMessageFile = QDir(work).filePath(QStringLiteral("tmp_") + given.fileName());
    if (QFileInfo(m_mwkMessageFile) != given) {
        QFile::remove(m_mwkMessageFile);
        QFile::copy(path, m_mwkMessageFile);
    }

    // 2. Count, empty the window, zoom settings.
    ++m_readCounter;
    ::ClearMessageView(m_display);
    m_display.record.MDatType = 0;
    m_display.openPgpFound = false;
    m_display.JISFlg = false;
    m_display.currentPage = MessageDisplay::NoPage;
    m_display.saveToDiskEnabled = false;
    m_display.openWithEnabled = false;
    m_display.dbUpdateEnabled = false;
    m_display.statusText.clear();
    m_display.completed = false;
    InternetMessageReader::applyZoomParameters(m_parameters, m_display);

    // 3. Outlook: the running one, else a new one.
    m_outlook = m_session->getRunning();
    pause(100);
    if (!m_outlook) {
        m_outlook = m_session->create();
        pause(100);
    }
    if (!m_outlook) {
        m_namespace.reset();
        m_item.reset();
        inform(UnavailableMessage);
        return;
    }
    pause(200);

    // 4. Namespace and item.
    try {
        m_namespace = m_outlook->getNameSpace(QStringLiteral("MAPI"));
        pause(200);
        m_item = m_namespace->openSharedItem(m_mwkMessageFile);
        pause(100);
    } catch (const OutlookError&) {
        m_outlook.reset();
        m_namespace.reset();
        m_item.reset();
        pause(100);
        inform(OpenFailedMessage);
        return;
    }

    // 5. Headers, message ID, received date. An item that was never sent
    // has no headers and no message ID: those fields stay empty.
    m_display.memo1 = guarded([&] { return textProperty(TagTransportHeaders); });
    pause(100);
    BibliographicRecord& r = m_display.record;
    r.Edit1 = guarded([&] { return textProperty(TagMessageId); });
    r.Edit2 = guarded([&] { return RecordReader::formatDate(m_item->receivedTime()); });
    r.Edit3.clear();

    // 6.-9. Sender and recipient.
    const QStringList accounts =
        m_parameters ? RecordReader::mailAccounts(*m_parameters) : QStringList();
    r.Edit4 = guarded([&] { return senderName(textProperty(TagSenderName)); });
    r.Edit5 = guarded([&] { return textProperty(TagSenderAddress); });
    r.Edit6 = guarded([&] { return recipientName(textProperty(TagReceivedByName)); });
    r.Edit7 = guarded(
        [&] { return recipientAddress(textProperty(TagReceivedByAddress), r.Edit6, accounts); });

    // 10. The configured accounts name the recipient.
    r.Edit6 = RecordReader::mapAccountName(r.Edit6, r.Edit7, accounts);

    // 11. Subject.
    r.Edit8 = guarded([&] { return m_item->subject(); });

    const bool removeLineFeeds = m_parameters && m_parameters->isOn(QStringLiteral("RemoveLF"));
    const int attachmentCount =
        guarded([&] { return QString::number(m_item->attachmentCount()); }).toInt();
    if (attachmentCount <= 0) {
        // 12. No attachments: the plain body, and the HTML body when there is one.
        m_display.currentPage = MessageDisplay::HtmlPage;
        m_display.htmlTabVisible = true;
        r.body = bodyText(false);
        r.MDatType = 1;
        const QString html = guarded([&] { return m_item->htmlBody(); });
        if (!html.isEmpty()) {
            r.MDatType = 2;
            InternetMessageReader::ShowHtmlText(m_display, html, m_display.zoomFactor);
        }
    } else {
        // 13. Attachments: the plain body only, never the HTML.
        r.body.clear();
        if (!m_display.memo1.contains(EncryptedContentType, Qt::CaseInsensitive)) {
            r.MDatType = 1;
            r.body = bodyText(removeLineFeeds);
        }
        m_display.icons1 = std::make_shared<FileAssociationDetails>(m_iconDpi > 0 ? m_iconDpi : 96);
        pause(100);
        m_display.currentPage = MessageDisplay::AttachmentsPage1;
        int counter = 0;
        for (int i = 1; i <= attachmentCount; ++i) {
            std::shared_ptr<OutlookAttachment> attachment;
            QString text;
            try {
                attachment = m_item->attachment(i);
                text = attachment->text();
            } catch (const OutlookError&) {
                continue;
            }
            if (text.isEmpty())
                continue;
            const QString extension = guarded(
                [&] { return attachment->getProperty(daslName(TagAttachExtension)).toString(); });
            if (extension.toLower() != QLatin1String(".asc")) {
                const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
                // A name without extension still takes its place in the
                // cache, so the n-th item keeps the n-th icon.
                m_display.icons1->AddExtension(dot >= 0 ? text.mid(dot) : QStringLiteral(".dat"));
                m_display.openWithEnabled = true;
                if (m_iconDpi > 0)
                    m_display.icons1->GetFileIconsAndDescriptions();
                m_display.attachments1TabVisible = true;
                AttachmentItem item;
                item.caption = text;
                item.imageIndex = counter++;
                item.part = i;
                item.workingPath = AttachmentFiles::workingFile(m_dataFolder, text);
                m_display.attachments1.append(item);
                continue;
            }

            // An OpenPGP attachment: Outlook's add-in decrypts the item once
            // the pass phrase is given; until then the body holds a
            // placeholder line and the item is read again.
            r.MDatType = 3;
            r.body.clear();
            pause(200);
            r.body = bodyText(removeLineFeeds);
            const QStringList lines = r.body.split(QLatin1Char('\n'));
            for (const QString& line : lines) {
                if (!line.contains(EncryptedPlaceholder))
                    continue;
                r.MDatType = 3;
                pause(200);
                r.body = bodyText(removeLineFeeds);
                pause(200);
                if (m_chainReads >= MaxReadsPerItem) {
                    // Still encrypted after as many reads as we allow: stop
                    // asking and say so.
                    if (!m_unstableShown)
                        inform(UnstableGpgMessage);
                    m_unstableShown = true;
                    break;
                }
                if (m_prompts)
                    m_prompts->information(PassphraseMessage);
                else
                    inform(PassphraseMessage);
                read(path);
                if (m_readCounter > 4 && !m_unstableShown) {
                    inform(UnstableGpgMessage);
                    m_unstableShown = true;
                }
                // The repeated read has shown the item anew; this one ends.
                return;
            }
        }
    }

    // 14. Ready to store; the item stays open for the attachment commands.
    if (!(m_pmode & 1))
        m_display.dbUpdateEnabled = true;
    m_olkFlg = true;
    m_display.statusText = InternetMessageReader::ShownStatusText;
    m_display.completed = true;
}

bool OutlookItemReader::saveAttachment(const QString& caption, const QString& path, QString* error)
{
    QString localError;
    QString& why = error ? *error : localError;
    if (!m_item) {
        why = QStringLiteral("no Outlook item has been read");
        return false;
    }
    try {
        const int count = m_item->attachmentCount();
        for (int i = 1; i <= count; ++i) {
            if (m_item->attachment(i)->text() == caption)
                return saveAttachmentAt(i, path, error);
        }
    } catch (const OutlookError& e) {
        why = e.message();
        return false;
    }
    why = QStringLiteral("no attachment \"%1\"").arg(caption);
    return false;
}

bool OutlookItemReader::saveAttachmentAt(int number, const QString& path, QString* error)
{
    QString localError;
    QString& why = error ? *error : localError;
    if (!m_item) {
        why = QStringLiteral("no Outlook item has been read");
        return false;
    }
    try {
        if (number < 1 || number > m_item->attachmentCount()) {
            why = QStringLiteral("no attachment %1").arg(number);
            return false;
        }
        m_item->attachment(number)->saveAsFile(path);
        return true;
    } catch (const OutlookError& e) {
        why = e.message();
        return false;
    }
}
