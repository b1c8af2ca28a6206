#pragma once

#include <QString>
#include <QUuid>

class QIODevice;
class TnefPropertyReader;

/**
 * @short One property of a MAPI property list, read through a
 * TnefPropertyReader that stands on it.
 *
 * load() moves to the property's first value and reads it.
 */
class TnefProperty
{
public:
    explicit TnefProperty(TnefPropertyReader* propertyReader) : m_propertyReader(propertyReader) {}
    virtual ~TnefProperty() = default;

    TnefProperty(const TnefProperty&) = delete;
    TnefProperty& operator=(const TnefProperty&) = delete;

    virtual void load() = 0;

    TnefPropertyReader* propertyReader() const { return m_propertyReader; }

private:
    TnefPropertyReader* m_propertyReader;
};

/**
 * An attachment's data, copied to a borrowed device in pieces of at most
 * 4096 bytes without the value's padding. An object value (ptObject) starts
 * with the 16-byte GUID of its interface, which goes to guid(); any other
 * type is copied whole.
 */
class AttachDataProperty : public TnefProperty
{
public:
    AttachDataProperty(TnefPropertyReader* propertyReader, QIODevice* content)
        : TnefProperty(propertyReader), m_content(content)
    {
    }
    void load() override;
    const QUuid& guid() const { return m_guid; }
    QIODevice* content() const { return m_content; }

private:
    QUuid m_guid;
    QIODevice* m_content;
};

/** A text value. */
class AttachStringProperty : public TnefProperty
{
public:
    using TnefProperty::TnefProperty;
    void load() override;
    const QString& value() const { return m_value; }

private:
    QString m_value;
};

/** A value copied byte for byte, padding included, to a borrowed device. */
class AttachStreamProperty : public TnefProperty
{
public:
    AttachStreamProperty(TnefPropertyReader* propertyReader, QIODevice* content)
        : TnefProperty(propertyReader), m_content(content)
    {
    }
    void load() override;
    QIODevice* content() const { return m_content; }

private:
    QIODevice* m_content;
};

/** The compressed RTF body, copied as it stands (not decompressed). */
class MapiRtfCompressedProperty : public AttachStreamProperty
{
public:
    using AttachStreamProperty::AttachStreamProperty;
};
