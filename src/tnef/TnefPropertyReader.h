#pragma once

#include "tnef/TnefPropertyName.h"
#include "tnef/TnefPropertyTag.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;
class TnefReader;

/**
 * @short Walks the MAPI property list inside the current attribute of a
 * TnefReader: property by property, and inside a property value by value.
 *
 * Sizes, counts and the 4-byte padding of values follow the TNEF layout.
 * Whatever the caller leaves unread of a property is read and discarded by
 * the next nextProperty(), so every byte still counts into the attribute's
 * checksum, which is checked when nextProperty() reaches the end of the
 * list. Faults end in a TnefException ("Invalid Property Count", "Invalid
 * Property Type", "Invalid NameId", "Invalid property value", "The property
 * was read incorrectly", or the reader's own messages).
 */
class TnefPropertyReader
{
public:
    explicit TnefPropertyReader(TnefReader* reader);
    ~TnefPropertyReader();

    TnefPropertyReader(const TnefPropertyReader&) = delete;
    TnefPropertyReader& operator=(const TnefPropertyReader&) = delete;

    /** Moves to the next property; false once the list is exhausted and its checksum checked. */
    bool nextProperty();
    /** Moves to the next value of the current property; false when there is none. */
    bool nextValue();

    /** The current value as text (8-bit string, binary or UTF-16 string types only). */
    QString readStringValue();
    /** The current value's bytes, padding included (variable-size types and ptClassId only). */
    QByteArray readBytesValue();

    QByteArray readBytes(qint64 length);
    void readBytes(QIODevice* destination, qint64 length);

    /** The current property's tag; owned here and replaced at each nextProperty(). */
    const TnefPropertyTag* propertyTag() const { return m_propertyTag.get(); }
    /** The current property's name, or null when it is not a named property. */
    const TnefPropertyName* propertyName() const { return m_propertyName.get(); }
    /** Bytes taken by the current value, rounded up to 4 for variable-size types. */
    qint64 valueLength() const { return m_valueLength; }
    /**
     * Bytes of data in the current value without its padding: the length
     * field of a variable-size value as stored, else valueLength().
     */
    qint64 valueDataLength() const { return m_valueDataLength; }
    qint32 valueCount() const { return m_valueCount; }
    TnefReader* reader() const { return m_reader; }

private:
    qint64 valueEnd() const { return m_propertyValueStart + m_valueLength; }
    void finishValue();
    qint64 workOutValueLength();

    TnefReader* m_reader;
    qint32 m_propertyCount = -1;
    qint32 m_propertyIndex = 0;
    qint32 m_valueIndex = 0;
    qint64 m_propertyValueStart = 0;
    qint64 m_valueLength = 0;
    qint64 m_valueDataLength = 0;
    std::unique_ptr<TnefPropertyName> m_propertyName;
    std::unique_ptr<TnefPropertyTag> m_propertyTag;
    qint32 m_valueCount = -1;
    bool m_valueCountKnown = false;
};
