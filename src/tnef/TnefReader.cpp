/*
 * Reads a TNEF stream forward from a borrowed device. The constructor checks the signature and
 * takes the attachment key. Each nextAttribute() skips any unread rest of the previous attribute,
 * reads the next header and clears the checksum. Every read goes through rawRead, which refuses to
 * pass the stream end, and then addToChecksum, so the caller's reads of attribute data build the
 * sum that validateChecksum() compares with the stored two bytes. Version and OEM code page
 * attributes are loaded as soon as they are reached, because getEncoding() and readString() depend
 * on the code page.
 */
#include "tnef/TnefReader.h"

#include "tnef/TnefAttribute.h"
#include "tnef/TnefException.h"

#include <QIODevice>
#include <QtEndian>

TnefReader::TnefReader(QIODevice* inputStream)
    : m_inputStream(inputStream), m_streamSize(inputStream->size())
{
    // The header bytes also enter the checksum here, which has no effect, since nextAttribute()
    // clears it before any attribute data is read.
    if (static_cast<quint32>(readInt32()) != Signature)
        throw TnefException(QStringLiteral("Invalid TNEF format"));
    m_attachmentKey = readInt16();
}

qint64 TnefReader::rawReadPosition() const
{
    return m_inputStream->pos();
}

void TnefReader::rawRead(char* data, qint64 length)
{
    if (length <= 0)
        return;
    // Checked before reading so that a short stream fails without a partial read.
    if (length > m_streamSize - m_inputStream->pos() || m_inputStream->read(data, length) != length)
        throw TnefException(QStringLiteral("Invalid Stream"));
}

void TnefReader::addToChecksum(const char* data, qint64 length)
{
    // A wide sum truncated once gives the same result as adding modulo 65536.
    quint64 sum = m_checksum;
    const auto* bytes = reinterpret_cast<const uchar*>(data);
    // For example, a sum of 0xFFFF followed by a byte 0x02 gives 0x10001, which is stored as
    // 0x0001.
    for (qint64 i = 0; i < length; ++i)
        sum += bytes[i];
    m_checksum = static_cast<quint16>(sum);
}

quint8 TnefReader::readByte()
{
    char c;
    rawRead(&c, 1);
    addToChecksum(&c, 1);
    return static_cast<quint8>(c);
}

qint16 TnefReader::readInt16()
{
    char buf[2];
    rawRead(buf, 2);
    addToChecksum(buf, 2);
    return qFromLittleEndian<qint16>(buf);
}

qint32 TnefReader::readInt32()
{
    char buf[4];
    rawRead(buf, 4);
    addToChecksum(buf, 4);
    return qFromLittleEndian<qint32>(buf);
}

QByteArray TnefReader::readBytes(qint64 length)
{
    if (length <= 0)
        return {};
    // The declared length is checked against what the stream holds before
    // anything is allocated, so a forged length cannot exhaust memory.
    if (length > m_streamSize - m_inputStream->pos())
        throw TnefException(QStringLiteral("Invalid Stream"));
    QByteArray result(static_cast<qsizetype>(length), Qt::Uninitialized);
    rawRead(result.data(), length);
    addToChecksum(result.constData(), length);
    return result;
}

void TnefReader::readBytes(QIODevice* destination, qint64 length)
{
    char piece[CopyPieceSize];
    // A zero or negative length copies nothing; each piece is counted into the checksum even when
    // a null destination discards it.
    while (length > 0) {
        const qint64 n = qMin<qint64>(length, CopyPieceSize);
        rawRead(piece, n);
        addToChecksum(piece, n);
        if (destination && destination->write(piece, n) != n)
            throw TnefException(QStringLiteral("Stream write error"));
        length -= n;
    }
}

QString TnefReader::readString()
{
    // It reads attributeLength() bytes from the current position, so it gives the whole data only
    // when nothing of the attribute has been read yet.
    QByteArray data = readBytes(m_attributeLength);
    if (!data.isEmpty() && data.back() == '\0')
        data.chop(1);
    QStringDecoder decoder = getEncoding();
    return decoder.decode(data);
}

QStringDecoder TnefReader::decoderForCodePage(quint32 codePage)
{
    struct Named
    {
        quint32 codePage;
        const char* name;
    };
    static const Named kNamed[] = {
        {65001, "UTF-8"},       {1200, "UTF-16LE"},     {1201, "UTF-16BE"},     {20127, "US-ASCII"},
        {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"}, {51932, "EUC-JP"},
        {20932, "EUC-JP"},      {51949, "EUC-KR"},      {54936, "GB18030"},     {20866, "KOI8-R"},
        {21866, "KOI8-U"},      {10000, "macintosh"},   {950, "Big5"},
    };
    for (const Named& n : kNamed) {
        if (n.codePage == codePage)
            return QStringDecoder(n.name);
    }
    // Code pages 28591 to 28606 map by offset, e.g. 28592 gives "ISO-8859-2"; a name Qt does not
    // know falls through to the prefixes.
    if (codePage >= 28591 && codePage <= 28606) {
        const QByteArray name = "ISO-8859-" + QByteArray::number(codePage - 28590);
        QStringDecoder d(name.constData());
        if (d.isValid())
            return d;
    }
    // Prefixes are tried in order and the first valid decoder wins, e.g. 1252 tries "windows-1252"
    // before "cp1252" and "IBM1252".
    for (const char* prefix : {"windows-", "cp", "IBM"}) {
        const QByteArray name = prefix + QByteArray::number(codePage);
        QStringDecoder d(name.constData());
        if (d.isValid())
            return d;
    }
    return {};
}

QStringDecoder TnefReader::getEncoding() const
{
    if (m_oemCodePage != 0) {
        QStringDecoder d = decoderForCodePage(m_oemCodePage);
        if (d.isValid())
            return d;
    }
    return decoderForCodePage(ansiCodePage());
}

void TnefReader::validateChecksum()
{
    // Before the last data byte has been read the call does nothing; the stored checksum bytes are
    // read with rawRead so they stay out of the sum.
    if (m_inputStream->pos() != m_attributeValueStart + m_attributeLength)
        return;
    const quint16 computed = m_checksum;
    char buf[2];
    rawRead(buf, 2);
    if (qFromLittleEndian<quint16>(buf) != computed)
        throw TnefException(QStringLiteral("Invalid checksum"));
}

bool TnefReader::nextAttribute()
{
    // The start is 0 only before the first attribute, because the 6-byte header puts every data
    // start beyond it.
    if (m_attributeValueStart != 0) {
        // The two extra bytes are the checksum after the data; e.g. data starting at 20 with
        // length 10 has its checksum at 30 and ends at 32.
        const qint64 end = m_attributeValueStart + m_attributeLength + 2;
        const qint64 pos = m_inputStream->pos();
        if (pos < end) {
            // The unread rest, checksum included, is passed over unchecked.
            if (end > m_streamSize || !m_inputStream->seek(end))
                throw TnefException(QStringLiteral("Invalid stream"));
        } else if (pos > end) {
            throw TnefException(QStringLiteral("The attribute was read incorrectly"));
        }
    }
    if (m_inputStream->pos() >= m_streamSize)
        return false;

    switch (readByte()) {
    case 0x01:
        m_attributeLevel = TnefAttributeLevel::alMessage;
        break;
    case 0x02:
        m_attributeLevel = TnefAttributeLevel::alAttachment;
        break;
    default:
        throw TnefException(QStringLiteral("Invalid attribute level"));
    }
    m_attributeTag = tnefAttributeTagFromRaw(static_cast<quint32>(readInt32()));
    m_attributeLength = readInt32();
    m_attributeValueStart = m_inputStream->pos();
    // The level, tag and length just read went into the sum; clearing it here leaves only the data
    // bytes counted.
    m_checksum = 0;

    if (m_attributeLevel == TnefAttributeLevel::alMessage) {
        if (m_attributeTag == TnefAttributeTag::agTnefVersion) {
            TnefVersionAttribute attribute(this);
            attribute.load();
            m_tnefVersion = attribute.tnefVersion();
        } else if (m_attributeTag == TnefAttributeTag::agOemCodepage) {
            TnefOemCodePageAttribute attribute(this);
            attribute.load();
            m_oemCodePage = attribute.oemCodePage();
        }
    }
    return true;
}
