#pragma once

#include "sending/RunMessage.h"

#include "sending/SmtpTransport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class MailComposer;
struct OutgoingMail;

/**
 * @short A direct sending run: one message per checked recipient, then the
 * copy to the sender.
 *
 * The run walks the list in order, personalises the template for each
 * checked entry, composes the message in the entry's charset (its ">U" or
 * ">J" option, else the chosen encoding) and sends it in a session of its
 * own, waiting before each recipient. Unless the sender is among the
 * checked entries, a copy goes to the sender last, in the charset the last
 * entry left. The questions before a run are the caller's.
 */
class SmtpRun
{
public:
    using Entry = RecipientEntry;

    struct Input : RunMessage
    {
        /** 0 ISO-2022-JP, 1 UTF-8: the charset of entries without an option. */
        int encoding = 0;
        QString host;
        /** As typed; a port that is not a number fails each message. */
        QString port;
        QString user;
        QString password;
        bool verify = true;
        /** Seconds waited before each recipient. */
        int intervalMs = 5000;
        /** Entries (by index) sent in UTF-8 whatever they or the choice say;
         *  -1 stands for the copy to the sender. */
        QList<int> forceUtf8;
    };

    /** A recipient whose ISO-2022-JP message would lose characters. */
    struct Garbled
    {
        int index = -1; ///< the entry, or -1 for the copy to the sender
        QString recipient;
        QString characters;
    };

    /**
     * Every checked recipient (and the copy) whose message goes in
     * ISO-2022-JP and holds characters that charset cannot carry even after
     * the mail-text table: those would arrive as '?'.
     */
    static QList<Garbled> garbled(const Input& input);

    enum class Outcome
    {
        Sent,
        FailedRecipients, ///< report (1)
        FailedCopy,       ///< report (2)
    };

    /** What the run tells and asks its surroundings. */
    struct Hooks
    {
        /** Progress text (status panel 3). */
        std::function<void(const QString&)> status;
        /** A wait that keeps the window responsive. */
        std::function<void(int milliseconds)> wait;
        /** A message for the user (a blank template). */
        std::function<void(const QString&)> inform;
        /** Each message composed, before it is sent (the dry run writes it). */
        std::function<void(int position, const QString& to, const QByteArray& message)> composed;
    };

    SmtpRun(SmtpTransport& transport, Hooks hooks)
        : m_transport(transport), m_hooks(std::move(hooks))
    {
    }

    Outcome run(const Input& input);

    /** Sends one personalised message; false on any failure. */
    bool SendOneSmtpMessage(const Input& input, const QString& senderAddress,
                            const QString& toAddress, const QString& toName, int position);

    /** The charset a message goes in: the entry's option, else the chosen encoding. */
    static QString charsetFor(const QString& override, int encoding);

    /** The last session error, for the log of a command-line run. */
    QString lastError() const { return m_lastError; }
    int messagesSent() const { return m_sent; }
    /**
     * Where a failed run stopped, as the status showed it ("(i/n) TO:name");
     * empty when it stopped before any recipient or did not fail there.
     */
    QString failedRecipient() const { return m_failedRecipient; }

    /** The messages as they would be sent, for a check before a run. */
    static OutgoingMail mailFor(const Input& input, const QString& senderAddress,
                                const QString& toAddress, const QString& toName,
                                const QString& charset, bool* refused);

private:
    SmtpTransport& m_transport;
    Hooks m_hooks;
    /** SMTP_EncodeStr: the option of the entry parsed last. */
    QString m_override;
    QString m_lastError;
    QString m_failedRecipient;
    int m_sent = 0;
    /** The entry being sent, -1 for the copy. */
    int m_index = -1;
};
