/*
 * Walks a MAPI property list inside one attribute. nextProperty() reads the list's count once and
 * then each tag and optional name, nextValue() reads each value's count and length, and the read
 * calls take the bytes. Value bounds are kept as raw stream positions, so nextProperty() can skip
 * whatever the caller left unread and reject over-reads. After the last property it checks the
 * attribute's checksum, which is why a list must be run to its end.
 */
#include "tnef/TnefPropertyReader.h"

#include "tnef/TnefException.h"
#include "tnef/TnefReader.h"

#include <QStringDecoder>
#include <QtEndian>

namespace {

bool isVariableSize(TnefPropertyType type)
{
    return type == TnefPropertyType::ptObject || type == TnefPropertyType::ptString8 ||
           type == TnefPropertyType::ptUnicode || type == TnefPropertyType::ptBinary;
}

qint64 roundUpTo4(qint64 n)
{
    // Pads to a multiple of 4: 5 becomes 8, 8 stays 8, 0 stays 0.
    return (n + 3) & ~qint64(3);
}

QString decodeUtf16(QByteArray bytes)
{
    // A stray odd byte is dropped, then trailing NUL pairs are removed, so "A\0\0\0" decodes to
    // "A".
    if (bytes.size() % 2 != 0)
        bytes.chop(1);
    while (bytes.size() >= 2 && bytes.at(bytes.size() - 1) == '\0' &&
           bytes.at(bytes.size() - 2) == '\0')
        bytes.chop(2);
    QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace

TnefPropertyReader::TnefPropertyReader(TnefReader* reader) : m_reader(reader) {}

TnefPropertyReader::~TnefPropertyReader() = default;

void TnefPropertyReader::finishValue()
{
    // Skips the unread rest of the current value; a position already past valueEnd() means a read
    // ran over the value.
    const qint64 pos = m_reader->rawReadPosition();
    if (pos < valueEnd())
        m_reader->readBytes(nullptr, valueEnd() - pos);
    else if (pos > valueEnd())
        throw TnefException(QStringLiteral("The property was read incorrectly"));
}

bool TnefPropertyReader::nextProperty()
{
    if (m_propertyTag) {
        // A value the caller began but did not finish is completed first, so
        // the next property starts where it should; one read past its end is
        // an error.
        if (m_valueIndex > 0)
            finishValue();
        // Each remaining value is stepped over: nextValue() reads its length prefix and
        // finishValue() skips its bytes.
        while (nextValue()) {
            finishValue();
            const TnefPropertyType type = m_propertyTag->propertyType();
            if (type == TnefPropertyType::ptUnspecified || type == TnefPropertyType::ptNull) {
                // The remaining values take no bytes either; counting through
                // a forged count of billions of them would only waste time.
                m_valueIndex = m_valueCount;
            }
        }
    }

    // The count is read from the stream only while m_propertyCount is negative; a negative count
    // from the stream is rejected.
    if (m_propertyCount < 0) {
        m_propertyCount = m_reader->readInt32();
        if (m_propertyCount < 0)
            throw TnefException(QStringLiteral("Invalid Property Count"));
    }
    // The checksum follows the last property, so it is checked here before returning false.
    if (m_propertyIndex >= m_propertyCount) {
        m_reader->validateChecksum();
        return false;
    }

    // Per-property value state starts over; the value count is read lazily by nextValue().
    m_valueCount = -1;
    m_valueCountKnown = false;
    m_valueIndex = 0;
    m_valueLength = 0;
    m_valueDataLength = 0;

    const auto rawType = static_cast<quint16>(m_reader->readInt16());
    const auto rawId = static_cast<quint16>(m_reader->readInt16());
    m_propertyTag = std::make_unique<TnefPropertyTag>(rawType, rawId);

    m_propertyName.reset();
    if (m_propertyTag->isNamed()) {
        const QUuid guid = tnefGuidFromBytes(m_reader->readBytes(16));
        const qint32 kind = m_reader->readInt32();
        // Kind 1 is a UTF-16 name of the given byte length padded to 4: a length of 6 reads 6
        // bytes and skips 2. Kind 0 is a numeric id.
        if (kind == 1) {
            const qint32 length = m_reader->readInt32();
            const QByteArray text = m_reader->readBytes(length);
            if (length > 0)
                m_reader->readBytes(nullptr, roundUpTo4(length) - length);
            m_propertyName = std::make_unique<TnefPropertyName>(TnefNameIdKind::ikName,
                                                                decodeUtf16(text), guid, 0);
        } else if (kind == 0) {
            const auto id = static_cast<quint32>(m_reader->readInt32());
            m_propertyName =
                std::make_unique<TnefPropertyName>(TnefNameIdKind::ikId, QString(), guid, id);
        } else {
            throw TnefException(QStringLiteral("Invalid NameId"));
        }
    }

    // The values begin here; finishValue() measures from this position.
    m_propertyValueStart = m_reader->rawReadPosition();
    ++m_propertyIndex;
    return true;
}

qint64 TnefPropertyReader::workOutValueLength()
{
    switch (m_propertyTag->propertyType()) {
    case TnefPropertyType::ptUnspecified:
    case TnefPropertyType::ptNull:
        return 0;
    case TnefPropertyType::ptI2:
    case TnefPropertyType::ptLong:
    case TnefPropertyType::ptR4:
    case TnefPropertyType::ptError:
    case TnefPropertyType::ptBoolean:
        return 4;
    case TnefPropertyType::ptDouble:
    case TnefPropertyType::ptCurrency:
    case TnefPropertyType::ptAppTime:
    case TnefPropertyType::ptI8:
    case TnefPropertyType::ptSysTime:
        return 8;
    case TnefPropertyType::ptClassId:
        return 16;
    case TnefPropertyType::ptObject:
    case TnefPropertyType::ptString8:
    case TnefPropertyType::ptUnicode:
    case TnefPropertyType::ptBinary: {
        // Variable-size values carry a 32-bit length first. The start moves past it, and the
        // padded size is returned: a length of 5 gives a value length of 8 and a data length of 5.
        const qint32 length = m_reader->readInt32();
        m_propertyValueStart = m_reader->rawReadPosition();
        m_valueDataLength = length;
        return roundUpTo4(length);
    }
    // Multi-valued here falls through to the throw, as does any type value not listed.
    case TnefPropertyType::ptMultiValued:
        break;
    }
    throw TnefException(QStringLiteral("Invalid Property Type"));
}

bool TnefPropertyReader::nextValue()
{
    if (!m_propertyTag)
        return false;
    if (!m_valueCountKnown) {
        // Multi-valued and variable-size properties carry a value count first; a fixed-size single
        // value has exactly one.
        if (m_propertyTag->isMultiValued() || isVariableSize(m_propertyTag->propertyType())) {
            m_valueCount = m_reader->readInt32();
            m_propertyValueStart = m_reader->rawReadPosition();
        } else {
            m_valueCount = 1;
        }
        m_valueCountKnown = true;
    }
    if (m_valueIndex >= m_valueCount)
        return false;
    m_propertyValueStart = m_reader->rawReadPosition();
    // The -1 means no separate data length was set, so the padded length is used, which is the
    // same for fixed sizes.
    m_valueDataLength = -1;
    m_valueLength = workOutValueLength();
    if (m_valueDataLength < 0)
        m_valueDataLength = m_valueLength;
    ++m_valueIndex;
    return true;
}

QString TnefPropertyReader::readStringValue()
{
    const TnefPropertyType type =
        m_propertyTag ? m_propertyTag->propertyType() : TnefPropertyType::ptUnspecified;
    // Narrow text loses its trailing NULs, including padding, and is decoded with the reader's
    // encoding; an all-NUL value gives an empty string.
    if (type == TnefPropertyType::ptString8 || type == TnefPropertyType::ptBinary) {
        QByteArray bytes = m_reader->readBytes(m_valueLength);
        while (!bytes.isEmpty() && bytes.back() == '\0')
            bytes.chop(1);
        if (bytes.isEmpty())
            return QString();
        QStringDecoder decoder = m_reader->getEncoding();
        return decoder.decode(bytes);
    }
    // The padded UTF-16 bytes are read whole; decodeUtf16 strips the trailing zero pairs.
    if (type == TnefPropertyType::ptUnicode)
        return decodeUtf16(m_reader->readBytes(m_valueLength));
    throw TnefException(QStringLiteral("Invalid property value"));
}

QByteArray TnefPropertyReader::readBytesValue()
{
    const TnefPropertyType type =
        m_propertyTag ? m_propertyTag->propertyType() : TnefPropertyType::ptUnspecified;
    if (isVariableSize(type))
        return m_reader->readBytes(m_valueLength);
    // A class id has no length prefix, so exactly 16 bytes are read.
    if (type == TnefPropertyType::ptClassId)
        return m_reader->readBytes(16);
    throw TnefException(QStringLiteral("Invalid property value"));
}

// Raw reads that leave the value bookkeeping alone; finishValue() later checks that they stayed
// within the value.
QByteArray TnefPropertyReader::readBytes(qint64 length)
{
    return m_reader->readBytes(length);
}

void TnefPropertyReader::readBytes(QIODevice* destination, qint64 length)
{
    m_reader->readBytes(destination, length);
}
