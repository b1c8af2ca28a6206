/*
 * Builds a small compound-file tree for a test message and writes it to disk. Each setter records
 * a property tag and value in call order, and recipients and attachments are kept as nested
 * fixtures. storage() turns a fixture into a storage whose first child is the property stream.
 * Values that are not inline become separate streams, and recipients, attachments and an embedded
 * message become child storages, built by recursion. write() hands the top-level tree to
 * CompoundFile::write.
 */
#include "MsgFixture.h"

#include "reading/msg/MsgMessage.h"

#include <QtEndian>

namespace {

// Every number in the property stream is little-endian, so le32(1) gives the bytes 01 00 00 00.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

QByteArray le64(quint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian<quint64>(v, b.data());
    return b;
}

// Stream and storage names use eight upper-case, zero-padded hex digits: hex8(0x0037001F) is
// "0037001F" and hex8(3) is "00000003".
QString hex8(quint32 v)
{
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

CompoundNode stream(const QString& name, const QByteArray& data)
{
    CompoundNode n;
    n.name = name;
    n.data = data;
    return n;
}

} // namespace

MsgFixture& MsgFixture::setString8(quint16 id, const QByteArray& bytes)
{
    // The id goes in the upper 16 bits of the tag and the type in the lower 16. A NUL terminator
    // is added to the stream. Calling a setter twice with the same id adds a second entry rather
    // than replacing the first.
    m_props.append({(quint32(id) << 16) | MapiType::String8, bytes + QByteArray(1, '\0'), false});
    return *this;
}

MsgFixture& MsgFixture::setUnicode(quint16 id, const QString& text)
{
    QByteArray bytes;
    // Each UTF-16 code unit is written low byte first, so "A" becomes 41 00, and two NUL bytes end
    // the text.
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    bytes.append(2, '\0');
    m_props.append({(quint32(id) << 16) | MapiType::Unicode, bytes, false});
    return *this;
}

MsgFixture& MsgFixture::setInt32(quint16 id, qint32 value)
{
    // Inline values fill all 8 value bytes by zero-extending the 32-bit pattern, so -1 is stored
    // as FF FF FF FF 00 00 00 00.
    m_props.append({(quint32(id) << 16) | MapiType::Int32, le64(quint32(value)), true});
    return *this;
}

MsgFixture& MsgFixture::setBinary(quint16 id, const QByteArray& bytes)
{
    m_props.append({(quint32(id) << 16) | MapiType::Binary, bytes, false});
    return *this;
}

MsgFixture& MsgFixture::setTime(quint16 id, const QDateTime& time)
{
    // Moves the epoch from 1970 back to 1601 in milliseconds, then scales to 100-nanosecond ticks.
    // The Unix epoch itself becomes 116444736000000000.
    const qint64 ticks = (time.toMSecsSinceEpoch() + 11644473600000LL) * 10000;
    m_props.append({(quint32(id) << 16) | MapiType::SysTime, le64(quint64(ticks)), true});
    return *this;
}

MsgFixture& MsgFixture::addRecipient(const MsgFixture& recipient)
{
    m_recipients.append(recipient);
    return *this;
}

MsgFixture& MsgFixture::addAttachment(const MsgFixture& attachment, const MsgFixture* embedded)
{
    // The embedded fixture is copied, so the pointer need not outlive the call. An empty list
    // means there is no embedded message.
    QList<MsgFixture> inner;
    if (embedded)
        inner.append(*embedded);
    m_attachments.append({attachment, inner});
    return *this;
}

CompoundNode MsgFixture::storage(int headerSize) const
{
    CompoundNode root;
    root.isStorage = true;
    QByteArray props(headerSize, '\0');
    // Headers shorter than 24 bytes stay all zero. Larger ones carry the recipient count at
    // offsets 8 and 16 and the attachment count at 12 and 20.
    if (headerSize >= 24) {
        props.replace(8, 4, le32(quint32(m_recipients.size())));
        props.replace(12, 4, le32(quint32(m_attachments.size())));
        props.replace(16, 4, le32(quint32(m_recipients.size())));
        props.replace(20, 4, le32(quint32(m_attachments.size())));
    }
    for (const Prop& p : m_props) {
        // Each entry is 16 bytes: tag, a flags word of 6, then 8 value bytes. Stream-backed values
        // put their size and a zero word there instead.
        props += le32(p.tag) + le32(6);
        if (p.inlineValue) {
            props += p.value;
        } else {
            props += le32(quint32(p.value.size())) + le32(0);
            root.children.append(stream(QStringLiteral("__substg1.0_") + hex8(p.tag), p.value));
        }
    }
    for (qsizetype i = 0; i < m_recipients.size(); ++i) {
        CompoundNode r = m_recipients[i].storage(8);
        r.name = QStringLiteral("__recip_version1.0_#") + hex8(quint32(i));
        root.children.append(r);
    }
    for (qsizetype i = 0; i < m_attachments.size(); ++i) {
        CompoundNode a = m_attachments[i].first.storage(8);
        a.name = QStringLiteral("__attach_version1.0_#") + hex8(quint32(i));
        if (!m_attachments[i].second.isEmpty()) {
            // The embedded message gets the 24-byte header. Its property entry below has the size
            // field 0xFFFFFFFF.
            CompoundNode inner = m_attachments[i].second.first().storage(24);
            inner.name = QStringLiteral("__substg1.0_3701000D");
            a.children.append(inner);
            QByteArray& attProps = a.children.first().data; // the property stream comes first
            attProps += le32(0x3701000D) + le32(6) + le32(0xFFFFFFFF) + le32(0);
        }
        root.children.append(a);
    }
    // This is prepended only after all children exist, so the property stream is the first child,
    // which the attachment branch relies on when it reads a.children.first().
    root.children.prepend(stream(QStringLiteral("__properties_version1.0"), props));
    return root;
}

bool MsgFixture::write(const QString& path) const
{
    QString error;
    // Any error text is dropped; callers see only the boolean result.
    return CompoundFile::write(storage(32), path,
                               QByteArray::fromHex("0b0d020000000000c000000000000046"), &error);
}
