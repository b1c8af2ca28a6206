#pragma once

#include "sending/RunMessage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/**
 * @short A run through a mail program: Thunderbird's compose command per
 * checked recipient, or Outlook, which this system does not have.
 *
 * No copy goes to the sender and the entries' charset options are not
 * used: the mail program encodes the message. The questions before a run
 * are the caller's.
 */
class MailerRun
{
public:
    using Entry = RecipientEntry;

    struct Input : RunMessage
    {
        /** Thunderbird's program; empty with Outlook chosen. */
        QString programPath;
        bool outlook = false;
        /** Folder for the body files handed to Thunderbird. */
        QString workFolder;
        int outlookIntervalMs = 5000;
        int thunderbirdIntervalMs = 4000;
    };

    struct Hooks
    {
        std::function<void(const QString&)> status;
        std::function<void(int milliseconds)> wait;
        std::function<void(const QString&)> inform;
        /** Starts @p program with @p arguments (no shell); false when it could not start. */
        std::function<bool(const QString& program, const QStringList& arguments)> start;
        /** True once the started program has ended. */
        std::function<bool()> finished;
        /** The compose window's send shortcut, Ctrl+Enter, to the focused window. */
        std::function<void()> sendKeys;
    };

    explicit MailerRun(Hooks hooks) : m_hooks(std::move(hooks)) {}

    /** True when at least the last message went out (the run's success flag). */
    bool run(const Input& input);

    /**
     * The argument of "-compose": from, to and subject in single quotes, the
     * body in a file named by message= (a comma or quote in a body would cut
     * the option list), and the attachments that exist.
     */
    static QString composeArgument(const QString& fromName, const QString& fromAddress,
                                   const QString& toName, const QString& toAddress,
                                   const QString& subject, const QString& bodyFile,
                                   const QStringList& attachments);

    static const char* const OutlookUnavailable;

private:
    bool SendThroughThunderbird(const Input& input, const QString& sender, const QString& to,
                                const QString& name, int position);

    Hooks m_hooks;
};
