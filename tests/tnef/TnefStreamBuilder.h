#pragma once

// Builds small TNEF streams for tests and benchmarks: attributes with
// correct checksums (or deliberately wrong ones) and MAPI property lists
// with their counts, lengths and padding.

#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace tnefbuild {

inline QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(v, b.data());
    return b;
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

inline quint16 checksumOf(const QByteArray& data)
{
    quint16 sum = 0;
    for (char c : data)
        sum = static_cast<quint16>(sum + static_cast<uchar>(c));
    return sum;
}

inline QByteArray padded(const QByteArray& data)
{
    return data + QByteArray((4 - data.size() % 4) % 4, '\0');
}

inline QByteArray utf16(const QString& text, bool terminate = true)
{
    QByteArray b;
    for (QChar c : text)
        b += le16(c.unicode());
    if (terminate)
        b += le16(0);
    return b;
}

// Level bytes and attribute tags.
constexpr quint8 Message = 0x01;
constexpr quint8 Attachment = 0x02;
constexpr quint32 TnefVersion = 0x00089006;
constexpr quint32 OemCodepage = 0x00069007;
constexpr quint32 MapiProperties = 0x00069003;
constexpr quint32 AttachRenderData = 0x00069002;
constexpr quint32 AttachTitle = 0x00018010;
constexpr quint32 AttachData = 0x0006800F;
constexpr quint32 AttachmentProps = 0x00069005;
constexpr quint32 Subject = 0x00018004;

/** A TNEF stream: signature, key, then attributes. */
class Stream
{
public:
    explicit Stream(quint32 signature = 0x223E9F78, quint16 key = 0)
        : m_bytes(le32(signature) + le16(key))
    {
    }

    /** An attribute with the right checksum. */
    Stream& attribute(quint8 level, quint32 tag, const QByteArray& data)
    {
        return attributeWithChecksum(level, tag, data, checksumOf(data));
    }

    Stream& attributeWithChecksum(quint8 level, quint32 tag, const QByteArray& data,
                                  quint16 checksum)
    {
        m_bytes += char(level);
        m_bytes += le32(tag);
        m_bytes += le32(quint32(data.size()));
        m_bytes += data;
        m_bytes += le16(checksum);
        return *this;
    }

    /** Bytes exactly as given, for truncated or forged streams. */
    Stream& raw(const QByteArray& bytes)
    {
        m_bytes += bytes;
        return *this;
    }

    Stream& codePage(quint32 cp) { return attribute(Message, OemCodepage, le32(cp) + le32(0)); }
    Stream& version() { return attribute(Message, TnefVersion, le32(0x00010000)); }
    Stream& renderData() { return attribute(Attachment, AttachRenderData, QByteArray(14, '\1')); }
    Stream& title(const QByteArray& text)
    {
        return attribute(Attachment, AttachTitle, text + '\0');
    }
    Stream& data(const QByteArray& bytes) { return attribute(Attachment, AttachData, bytes); }

    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

/** A MAPI property list: count, then properties as added. */
class Properties
{
public:
    /** A property with its value bytes as they follow the tag (count, length, padding). */
    Properties& raw(quint16 type, quint16 id, const QByteArray& value)
    {
        m_body += le16(type) + le16(id) + value;
        ++m_count;
        return *this;
    }

    Properties& longValue(quint16 id, qint32 v) { return raw(0x0003, id, le32(quint32(v))); }

    /** A single variable-size value: count 1, length, bytes, padding. */
    Properties& variable(quint16 type, quint16 id, const QByteArray& bytes)
    {
        return raw(type, id, le32(1) + le32(quint32(bytes.size())) + padded(bytes));
    }

    Properties& string8(quint16 id, const QByteArray& text)
    {
        return variable(0x001E, id, text + '\0');
    }
    Properties& unicode(quint16 id, const QString& text)
    {
        return variable(0x001F, id, utf16(text));
    }
    Properties& binary(quint16 id, const QByteArray& bytes) { return variable(0x0102, id, bytes); }

    /** The list with its count, ready to be an attribute's data. */
    QByteArray bytes() const { return le32(quint32(m_count)) + m_body; }

    /** The list with a forged count. */
    QByteArray bytesWithCount(qint32 count) const { return le32(quint32(count)) + m_body; }

private:
    int m_count = 0;
    QByteArray m_body;
};

// Property ids used by the extraction.
constexpr quint16 PidBody = 0x1000;
constexpr quint16 PidBodyHtml = 0x1013;
constexpr quint16 PidRtfCompressed = 0x1009;
constexpr quint16 PidAttachData = 0x3701;
constexpr quint16 PidAttachFilename = 0x3704;
constexpr quint16 PidAttachLongFilename = 0x3707;
constexpr quint16 PidAttachMimeTag = 0x370E;
constexpr quint16 PidDisplayName = 0x3001;

/** One attachment the usual way: render data, title, data, property list. */
inline Stream& addAttachment(Stream& s, const QByteArray& shortName, const QString& longName,
                             const QByteArray& data)
{
    s.renderData();
    if (!shortName.isEmpty())
        s.title(shortName);
    s.data(data);
    Properties p;
    if (!shortName.isEmpty())
        p.string8(PidAttachFilename, shortName);
    if (!longName.isEmpty())
        p.unicode(PidAttachLongFilename, longName);
    p.longValue(0x0E20, data.size());
    s.attribute(Attachment, AttachmentProps, p.bytes());
    return s;
}

} // namespace tnefbuild
