#pragma once

#include "store/StoredMessageModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMap>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <memory>

class DmLdb;

/**
 * @short Writes messages, byte for byte, into a mailbox another mail
 * program can read.
 *
 * open() checks and prepares the target, add() writes one message,
 * finish() completes the mailbox. Each returns false with error() set.
 */
class MailboxWriter
{
public:
    virtual ~MailboxWriter() = default;
    virtual bool open(const QString& target) = 0;
    /** @p envelopeSender and @p received describe the message where the
     *  format keeps them outside the message (the mbox From line). */
    virtual bool add(const QByteArray& message, const QString& envelopeSender,
                     const QDateTime& received) = 0;
    virtual bool finish() = 0;
    QString error() const { return m_error; }

protected:
    bool fail(const QString& text)
    {
        m_error = text;
        return false;
    }
    QString m_error;
};

/**
 * @short A Maildir folder: cur, new and tmp.
 *
 * The folder is made when it does not exist; an existing Maildir takes the
 * messages beside the ones it has. Every message is written under a name
 * of its own into tmp, flushed to the disk and then moved into cur (as a
 * message already seen, with no flags), so a reader never meets half a
 * message.
 */
class MaildirWriter : public MailboxWriter
{
public:
    bool open(const QString& target) override;
    bool add(const QByteArray& message, const QString& envelopeSender,
             const QDateTime& received) override;
    bool finish() override { return true; }

    /** A name no other message in the folder has: time, process, count, host. */
    QString uniqueName();

private:
    QString m_folder;
    QString m_host;
    quint64 m_count = 0;
};

/**
 * @short An mbox file in the mboxrd form.
 *
 * Each message starts with a line "From SENDER DATE" and ends with an
 * empty line; every line of a message that starts with "From " after any
 * number of '>' gets one more '>' so that a reader that takes one away
 * has the message as it was. A message that does not end with a line
 * break gets one. An existing file is never replaced or added to; the file
 * appears under its name only once it is complete.
 */
class MboxWriter : public MailboxWriter
{
public:
    bool open(const QString& target) override;
    bool add(const QByteArray& message, const QString& envelopeSender,
             const QDateTime& received) override;
    bool finish() override;

    /** The separator line, with its line break. */
    static QByteArray fromLine(const QString& envelopeSender, const QDateTime& received);
    /** @p message with its From lines quoted one level deeper. */
    static QByteArray quoted(const QByteArray& message);

private:
    std::unique_ptr<QSaveFile> m_file;
};

/**
 * @short Writes stored messages into a mailbox: the data row's bytes as
 * stored.
 */
class StoredMessageExport
{
public:
    struct Summary
    {
        int written = 0;
        int skipped = 0;
        /** Why messages were skipped, with how many. */
        QMap<QString, int> skipReasons;
        /** Set when the export stopped: the target or the store failed. */
        QString error;
        bool cancelled = false;
        bool ok() const { return error.isEmpty() && !cancelled; }
    };

    /** Called after each message with the count done and the total;
     *  answering false stops the export after that message. */
    using Progress = std::function<bool(int done, int total)>;

    /**
     * Writes the messages of @p rows to @p writer, which the caller has
     * opened; finishes the writer when every message went well. Outlook
     * items (not Internet messages) and rows without stored data are
     * skipped and counted.
     */
    static Summary run(DmLdb& store, const QList<StoredMessageModel::Row>& rows,
                       MailboxWriter& writer, const Progress& progress = {});

    /** One line for the user: written, skipped and why, or the error. */
    static QString summaryText(const Summary& summary);
};
