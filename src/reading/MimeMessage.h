#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

/**
 * @short An Internet message as the readers see it, parsed by GMime.
 *
 * Offers exactly what the readers use: header lookup (unfolded, not
 * decoded), the date in local time, the first sender, the decoded subject,
 * the header block, and the message's parts in order, each with its kind,
 * content type, file name, description, text and data.
 *
 * Loading never throws and never crashes on bad input: whatever GMime could
 * make of the bytes is kept, and hasError() tells whether the input was a
 * message at all. Nesting is bounded (see MaxDepth).
 *
 * Parts are the leaves of the MIME tree in document order; a multipart
 * container is not a part of its own. A message/rfc822 part is one
 * attachment part (its inner parts are not listed). A message whose top
 * level is not multipart has no parts, unless its single body is itself an
 * attachment (it is marked "attachment" or carries a file name); then that
 * body is its one part, so a mailed file is never lost from view.
 */
class MimeMessage
{
public:
    enum class PartKind
    {
        Text,
        Attachment
    };

    /** Deepest multipart nesting that is walked for parts. */
    static constexpr int MaxDepth = 32;

    MimeMessage();
    ~MimeMessage();
    MimeMessage(const MimeMessage&) = delete;
    MimeMessage& operator=(const MimeMessage&) = delete;

    /** Reads and parses the file; false when it cannot be read. */
    bool loadFromFile(const QString& path);
    /** Parses everything @p device still has to give. */
    bool loadFromDevice(QIODevice* device);
    /** Parses @p data (the whole message file). */
    bool loadFromData(const QByteArray& data);

    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    /** The bytes last loaded. */
    const QByteArray& rawData() const { return m_raw; }

    // Header of the message itself

    /**
     * The first header field named @p name (any letter case), unfolded but
     * not decoded: encoded words stay as they are; undeclared 8-bit bytes are
     * read as UTF-8, else as a Japanese encoding. Empty when absent.
     */
    QString header(const QString& name) const;
    /** The number of header fields of the message. */
    int headerCount() const;
    /** The header block as written in the file, up to the first empty line. */
    QString headerText() const;
    /** The parsed Date header in local time; invalid when missing or unusable. */
    QDateTime date() const;
    /** The first sender's display name: encoded words decoded, quotes removed. */
    QString fromName() const;
    /** The first sender's address. */
    QString fromAddress() const;
    /** The subject with encoded words decoded. */
    QString subject() const;

    // Body of a message without parts

    /** True when the message has parts (see the class description). */
    bool hasParts() const { return !m_parts.isEmpty(); }
    /**
     * The text of a message without parts, transfer encoding undone and
     * decoded in its charset. For a file that is no message (its first line is
     * not a header field) this is everything after the first empty line.
     */
    QString bodyText() const;
    /** bodyText() split into lines (CR LF, LF or CR). */
    QStringList bodyLines() const;

    // Parts

    int partCount() const { return int(m_parts.size()); }
    /** The kind of part @p index; Text for an index that names no part. */
    PartKind partKind(int index) const;
    /** The media type in lower case, without parameters, e.g. "text/plain". */
    QString partContentType(int index) const;
    /** The file name (decoded; RFC 2231 and encoded words); empty when none. */
    QString partFileName(int index) const;
    /** Replaces the file name the readers use for the part. */
    void setPartFileName(int index, const QString& name);
    /** The decoded Content-Description; empty when none. */
    QString partDescription(int index) const;
    /** A text part's content, decoded in the part's charset. */
    QString partText(int index) const;
    /** partText() split into lines. */
    QStringList partTextLines(int index) const;
    /** The part's content with its transfer encoding undone. */
    QByteArray partData(int index) const;
    /**
     * Writes partData() to @p path (replacing the file). False with
     * @p error filled when the file cannot be written.
     */
    bool savePart(int index, const QString& path, QString* error = nullptr) const;

    /** Splits text into lines at CR LF, LF or lone CR; no empty last line. */
    static QStringList splitLines(const QString& text);
    /** splitLines(@p text) joined with LF, without making the list. */
    static QString joinedLines(const QString& text);

private:
    struct Private;
    struct PartInfo
    {
        void* object = nullptr; // GMimeObject*, owned by the message tree
        PartKind kind = PartKind::Text;
        QString fileName;
        bool fileNameSet = false;
    };

    void reset();
    const PartInfo* partAt(int index) const;

    std::unique_ptr<Private> d;
    QByteArray m_raw;
    QString m_error;
    QList<PartInfo> m_parts;
};
