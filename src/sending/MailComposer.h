#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/** One outgoing message as the senders hand it over. */
struct OutgoingMail
{
    QString fromName;
    QString fromAddress;
    /** The recipient's address; the display name is not put in the header. */
    QString toAddress;
    QString subject;
    QString body;
    /** "ISO-2022-JP" or "UTF-8". */
    QString charset;
    /** Files to attach, in order; each is named by its file name. */
    QStringList attachments;
};

/**
 * @short Writes an outgoing message as it goes on the wire (GMime).
 *
 * Without attachments the message is one text/plain part in base64; with
 * attachments it is multipart/mixed: the text in quoted-printable, then
 * each file as application/octet-stream in base64. The sender's name, the
 * subject and the attachment names are encoded words in "B" encoding in
 * the message's charset. Lines end in CR LF.
 */
class MailComposer
{
public:
    /** The message's bytes; empty with errorString() set when a file cannot be read. */
    QByteArray compose(const OutgoingMail& mail);
    QString errorString() const { return m_error; }

    /**
     * @p text as encoded words "=?charset?B?...?=", each at most 75
     * characters, separated by a folded line break; @p text itself when it
     * is plain ASCII.
     */
    static QByteArray encodedWords(const QString& text, const QByteArray& charset,
                                   const QByteArray& separator = "\n ");

    /** The characters of @p text that @p charset cannot carry, each once, in order. */
    static QString uncarriable(const QString& text, const QByteArray& charset);

    /** @p text in @p charset; what the charset cannot carry becomes '?'. */
    static QByteArray encodeText(const QString& text, const QByteArray& charset);

private:
    QString m_error;
};
