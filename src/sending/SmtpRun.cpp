/*
 * Sends directly over SMTP. run() walks the checked entries, keeping each entry's charset option
 * and index as member state, and calls SendOneSmtpMessage(). That method builds the mail with
 * mailFor(), composes it with MailComposer and hands it to the transport. After the recipients,
 * run() sends a copy to the sender unless a checked entry is the sender's own address. garbled()
 * repeats the same walk without sending, to find ISO-2022-JP messages that charset cannot hold.
 * SendOneSmtpMessage() reads m_override and m_index, so both must be set before each call.
 */
#include "sending/SmtpRun.h"

#include "sending/MECSUtils.h"
#include "sending/MailComposer.h"
#include "sending/Personalisation.h"
#include "sending/RecipientLine.h"

#include <QFileInfo>

// An entry's option wins; otherwise 1 gives UTF-8 and any other value, 0 included, gives
// ISO-2022-JP.
QString SmtpRun::charsetFor(const QString& override, int encoding)
{
    if (!override.isEmpty())
        return override;
    return encoding == 1 ? QStringLiteral("UTF-8") : QStringLiteral("ISO-2022-JP");
}

OutgoingMail SmtpRun::mailFor(const Input& input, const QString& senderAddress,
                              const QString& toAddress, const QString& toName,
                              const QString& charset, bool* refused)
{
    OutgoingMail mail;
    const auto body =
        PersonaliseBody(input.templateText, toName, toAddress, input.fromName, senderAddress);
    // Set even though the mail is still built; its body is then empty.
    if (refused)
        *refused = !body.has_value();
    mail.fromName = input.fromName;
    mail.fromAddress = senderAddress;
    mail.toAddress = toAddress;
    mail.subject = NormalizeMailText(input.subject);
    mail.body = body ? NormalizeMailText(*body) : QString();
    mail.charset = charset;
    mail.attachments = input.attachments;
    return mail;
}

bool SmtpRun::SendOneSmtpMessage(const Input& input, const QString& senderAddress,
                                 const QString& toAddress, const QString& toName, int position)
{
    bool refused = false;
    // m_index is the entry's position in the whole list, or -1 for the copy, matching how
    // forceUtf8 is keyed.
    const QString charset = input.forceUtf8.contains(m_index)
                                ? QStringLiteral("UTF-8")
                                : charsetFor(m_override, input.encoding);
    const OutgoingMail mail = mailFor(input, senderAddress, toAddress, toName, charset, &refused);
    if (refused) {
        if (m_hooks.inform)
            m_hooks.inform(QString::fromUtf8(kBlankTemplateMessage));
        m_lastError = QString::fromUtf8(kBlankTemplateMessage);
        return false;
    }
    bool portOk = false;
    // Checked for each message: " 587 " trims to 587, while "abc" or "0" fails before anything is
    // composed.
    const int port = trimBlanks(input.port).toInt(&portOk);
    if (!portOk || port <= 0 || port > 65535) {
        m_lastError = QStringLiteral("port \"%1\" is not a number").arg(input.port);
        return false;
    }
    MailComposer composer;
    const QByteArray message = composer.compose(mail);
    if (message.isEmpty()) {
        m_lastError = composer.errorString();
        return false;
    }
    // The composed hook sees the finished bytes before the pause and the send.
    if (m_hooks.composed)
        m_hooks.composed(position, toAddress, message);
    if (m_hooks.wait)
        m_hooks.wait(500);

    SmtpServer server;
    server.host = input.host;
    server.port = port;
    server.user = input.user;
    server.password = input.password;
    // The TLS mode follows from the port number alone.
    server.mode = tlsModeForPort(port);
    server.verify = input.verify;
    QString error;
    if (!m_transport.send(server, senderAddress, toAddress, message, &error)) {
        m_lastError = error;
        return false;
    }
    // Counts only messages the transport accepted; run() never resets it.
    ++m_sent;
    return true;
}

SmtpRun::Outcome SmtpRun::run(const Input& input)
{
    // Per-run state is cleared here; m_sent and m_lastError carry over from earlier runs.
    m_override.clear();
    m_failedRecipient.clear();
    const QString sender = ParseRecipientLine(input.senderField).address;
    const int n = static_cast<int>(input.entries.size());
    bool success = false;
    bool anyChecked = false;
    int position = 0;
    for (int i = 0; i < n; ++i) {
        const Entry& entry = input.entries[i];
        if (!entry.checked)
            continue;
        anyChecked = true;
        const RecipientLine r = ParseRecipientLine(trimBlanks(entry.text));
        m_override = r.charset;
        m_index = i;
        const QString where = runPosition(i, n, r);
        if (m_hooks.status)
            m_hooks.status(QStringLiteral("メール送信中") + where);
        // intervalMs goes to the wait hook as milliseconds, before every checked entry, including
        // those without an address.
        if (m_hooks.wait)
            m_hooks.wait(input.intervalMs);
        if (!r.address.isEmpty()) {
            // Every failed message ends the run, also after others went
            // out: a run that lost a recipient never reports success.
            if (!SendOneSmtpMessage(input, sender, r.address, r.displayName, ++position)) {
                m_failedRecipient = where;
                return Outcome::FailedRecipients;
            }
            success = true;
        }
        // An addressless entry ends the run as failed only while nothing has been sent yet. When
        // the first checked entry has no address, the run stops with failedRecipient() empty.
        if (!success)
            return Outcome::FailedRecipients;
    }
    // With nothing checked, nothing is sent, not even the copy.
    if (!anyChecked)
        return Outcome::FailedRecipients;

    // The sender got the mail already when one of the checked entries is
    // the sender's own address. The entry's address is compared, not its
    // text: "noname@example.jp" contains "me@example.jp" but is someone else.
    for (const Entry& entry : input.entries) {
        if (entry.checked && ParseRecipientLine(trimBlanks(entry.text))
                                     .address.compare(sender, Qt::CaseInsensitive) == 0)
            return Outcome::Sent;
    }
    // -1 selects the copy's forceUtf8 entry; m_override still holds the last checked entry's
    // option, so the copy goes in that charset.
    m_index = -1;
    return SendOneSmtpMessage(input, sender, sender, input.fromName, ++position)
               ? Outcome::Sent
               : Outcome::FailedCopy;
}

QList<SmtpRun::Garbled> SmtpRun::garbled(const Input& input)
{
    QList<Garbled> out;
    const QString sender = ParseRecipientLine(input.senderField).address;
    auto check = [&](int index, const QString& charset, const QString& to, const QString& name) {
        if (charset != QLatin1String("ISO-2022-JP"))
            return;
        bool refused = false;
        const OutgoingMail mail = mailFor(input, sender, to, name, charset, &refused);
        if (refused)
            return;
        // The checked text covers the sender name, subject, body and attachment file names,
        // normalised as they would go into the mail.
        QString text = mail.fromName + mail.subject + mail.body;
        for (const QString& path : input.attachments)
            text += NormalizeMailText(QFileInfo(path).fileName());
        const QString lost = MailComposer::uncarriable(text, "ISO-2022-JP");
        if (!lost.isEmpty())
            out.append({index,
                        name.isEmpty() ? to : name + QStringLiteral(" <") + to + QLatin1Char('>'),
                        lost});
    };
    QString override;
    bool senderChecked = false;
    for (int i = 0; i < input.entries.size(); ++i) {
        if (!input.entries[i].checked)
            continue;
        const RecipientLine r = ParseRecipientLine(trimBlanks(input.entries[i].text));
        // The last checked entry's option is carried forward as run() does, so the copy's check
        // uses the charset the copy would get.
        override = r.charset;
        if (r.address.compare(sender, Qt::CaseInsensitive) == 0)
            senderChecked = true;
        if (!r.address.isEmpty())
            check(i, charsetFor(override, input.encoding), r.address, r.displayName);
    }
    if (!senderChecked && !sender.isEmpty())
        check(-1, charsetFor(override, input.encoding), sender, input.fromName);
    return out;
}
