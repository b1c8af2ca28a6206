#pragma once

#include <QString>

#include <memory>

class QIODevice;
class TnefReader;
class TnefPropertyReader;

/**
 * @short One attribute of a TNEF stream, read through a TnefReader.
 *
 * Create the object while the reader stands on the attribute, call load()
 * once, then use what it read. The reader is borrowed.
 */
class TnefAttribute
{
public:
    explicit TnefAttribute(TnefReader* reader) : m_reader(reader) {}
    virtual ~TnefAttribute() = default;

    TnefAttribute(const TnefAttribute&) = delete;
    TnefAttribute& operator=(const TnefAttribute&) = delete;

    virtual void load() = 0;

    TnefReader* reader() const { return m_reader; }

private:
    TnefReader* m_reader;
};

/** The TNEF version: one 32-bit value, checksum checked. */
class TnefVersionAttribute : public TnefAttribute
{
public:
    using TnefAttribute::TnefAttribute;
    void load() override;
    quint32 tnefVersion() const { return m_tnefVersion; }

private:
    quint32 m_tnefVersion = 0;
};

/** The OEM code page: the code page and a second, unused value. */
class TnefOemCodePageAttribute : public TnefAttribute
{
public:
    using TnefAttribute::TnefAttribute;
    void load() override;
    quint32 oemCodePage() const { return m_oemCodePage; }

private:
    quint32 m_oemCodePage = 0;
};

/** An attachment's title: the whole data as text, checksum checked. */
class AttachTitleAttribute : public TnefAttribute
{
public:
    using TnefAttribute::TnefAttribute;
    void load() override;
    const QString& title() const { return m_title; }

private:
    QString m_title;
};

/**
 * An attachment's data, copied to a borrowed device in pieces of at most
 * 4096 bytes. The checksum is not checked.
 */
class AttachDataAttribute : public TnefAttribute
{
public:
    AttachDataAttribute(TnefReader* reader, QIODevice* content)
        : TnefAttribute(reader), m_content(content)
    {
    }
    void load() override;
    QIODevice* content() const { return m_content; }

private:
    QIODevice* m_content;
};

/**
 * Base of the attributes that carry a MAPI property list. load() reads
 * nothing: the list is read afterwards through propertyReader(), and running
 * it to its end checks the attribute's checksum.
 */
class TnefPropertyListAttribute : public TnefAttribute
{
public:
    explicit TnefPropertyListAttribute(TnefReader* reader);
    ~TnefPropertyListAttribute() override;
    void load() override {}
    TnefPropertyReader* propertyReader() const { return m_propertyReader.get(); }

private:
    std::unique_ptr<TnefPropertyReader> m_propertyReader;
};

/** The property list of one attachment. */
class AttachmentAttribute : public TnefPropertyListAttribute
{
public:
    using TnefPropertyListAttribute::TnefPropertyListAttribute;
};

/** The property list of the message. */
class MapiPropertiesAttribute : public TnefPropertyListAttribute
{
public:
    using TnefPropertyListAttribute::TnefPropertyListAttribute;
};
