/*
 * Sends each checked entry through a mail program. run() walks the entries in order and waits the
 * chosen program's interval before each one; it passes every entry with an address to
 * SendThroughThunderbird(). That method personalises the template, writes the body to a file in
 * the work folder and starts the program with a "-compose" argument built by composeArgument().
 * Waiting, starting, key sending and messages all go through the hooks, and any hook left empty is
 * skipped. The run stops at the first entry that leaves the success flag false.
 */
#include "sending/MailerRun.h"

#include "sending/MECSUtils.h"
#include "sending/Personalisation.h"
#include "sending/RecipientLine.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

// Shown through the inform hook when an Outlook run reaches an entry with an address; that branch
// sends nothing.
const char* const MailerRun::OutlookUnavailable =
    "Outlookの動作環境が不安定です\r\nPCを再起動後、プログラムを実行してください";

QString MailerRun::composeArgument(const QString& fromName, const QString& fromAddress,
                                   const QString& toName, const QString& toAddress,
                                   const QString& subject, const QString& bodyFile,
                                   const QStringList& attachments)
{
    // Thunderbird reads a value in single quotes up to the next single
    // quote, commas included; a quote inside would end it early.
    auto quoted = [](QString value) {
        // Each apostrophe becomes U+2019, which looks alike but no longer ends the quoted value;
        // O'Brien becomes O’Brien.
        value.replace(QLatin1Char('\''), QChar(0x2019));
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    };
    QString arg = QStringLiteral("from=") +
                  quoted(fromName + QStringLiteral(" <") + fromAddress + QLatin1Char('>')) +
                  QStringLiteral(",to=") +
                  quoted(toName + QStringLiteral(" <") + toAddress + QLatin1Char('>')) +
                  QStringLiteral(",subject=") + quoted(subject) + QStringLiteral(",format=2") +
                  QStringLiteral(",message=") + quoted(bodyFile);
    // Only paths that are regular files at this moment are passed, joined by commas inside one
    // quoted value; with none left the attachment option is left out entirely.
    QStringList existing;
    for (const QString& path : attachments) {
        if (QFileInfo(path).isFile())
            existing << path;
    }
    if (!existing.isEmpty())
        arg += QStringLiteral(",attachment=") + quoted(existing.join(QLatin1Char(',')));
    return arg;
}

bool MailerRun::SendThroughThunderbird(const Input& input, const QString& sender, const QString& to,
                                       const QString& name, int position)
{
    const auto body = PersonaliseBody(input.templateText, name, to, input.fromName, sender);
    if (!body) {
        if (m_hooks.inform)
            m_hooks.inform(QString::fromUtf8(kBlankTemplateMessage));
        return false;
    }
    if (m_hooks.status)
        m_hooks.status(QStringLiteral("送信中 To:") + name);

    // The body goes to Thunderbird as a file of its own.
    QDir().mkpath(input.workFolder);
    // The position names the file: the third entry of the list writes compose-3.txt, checked or
    // not the ones before it. A later run overwrites it.
    const QString bodyFile =
        QDir(input.workFolder).filePath(QStringLiteral("compose-%1.txt").arg(position));
    // QSaveFile replaces the file only on commit(), so a failed write never leaves a partial body
    // for Thunderbird to read.
    QSaveFile file(bodyFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(NormalizeMailText(*body).toUtf8()) < 0 ||
        !file.commit()) {
        if (m_hooks.inform)
            m_hooks.inform(QStringLiteral("ERROR"));
        return false;
    }
    const QString arg =
        composeArgument(input.fromName, sender, name.isEmpty() ? to : name, to,
                        NormalizeMailText(input.subject), bodyFile, input.attachments);
    if (!m_hooks.start ||
        !m_hooks.start(trimBlanks(input.programPath), {QStringLiteral("-compose"), arg})) {
        if (m_hooks.inform)
            m_hooks.inform(QStringLiteral("ERROR"));
        return false;
    }
    // One second for the compose window to come up before the send shortcut. Then the loop polls
    // every 10 ms until the program has ended; without a finished hook it returns at once.
    if (m_hooks.wait)
        m_hooks.wait(1000);
    if (m_hooks.sendKeys)
        m_hooks.sendKeys();
    while (m_hooks.finished && !m_hooks.finished()) {
        if (m_hooks.wait)
            m_hooks.wait(10);
    }
    return true;
}

bool MailerRun::run(const Input& input)
{
    const QString sender = ParseRecipientLine(input.senderField).address;
    const int n = static_cast<int>(input.entries.size());
    bool success = false;
    for (int i = 0; i < n; ++i) {
        const Entry& entry = input.entries[i];
        if (!entry.checked)
            continue;
        const RecipientLine r = ParseRecipientLine(trimBlanks(entry.text));
        if (m_hooks.status)
            m_hooks.status(QStringLiteral("メール送信中") + runPosition(i, n, r));
        if (input.outlook) {
            if (m_hooks.wait)
                m_hooks.wait(input.outlookIntervalMs);
            if (!r.address.isEmpty()) {
                // No Outlook can be attached to or started on this system.
                if (m_hooks.inform)
                    m_hooks.inform(QString::fromUtf8(OutlookUnavailable));
                success = false;
            }
        } else {
            if (m_hooks.wait)
                m_hooks.wait(input.thunderbirdIntervalMs);
            if (!r.address.isEmpty())
                success = SendThroughThunderbird(input, sender, r.address, r.displayName, i + 1);
        }
        if (!success)
            break;
    }
    return success;
}
