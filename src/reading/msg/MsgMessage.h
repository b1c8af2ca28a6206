#pragma once

#include "reading/msg/CompoundFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

/** Property types of MAPI as they appear in the low word of a tag. */
namespace MapiType {
constexpr quint16 Int16 = 0x0002;
constexpr quint16 Int32 = 0x0003;
constexpr quint16 Float = 0x0004;
constexpr quint16 Double = 0x0005;
constexpr quint16 Currency = 0x0006;
constexpr quint16 AppTime = 0x0007;
constexpr quint16 Error = 0x000A;
constexpr quint16 Boolean = 0x000B;
constexpr quint16 Object = 0x000D;
constexpr quint16 Int64 = 0x0014;
constexpr quint16 String8 = 0x001E;
constexpr quint16 Unicode = 0x001F;
constexpr quint16 SysTime = 0x0040;
constexpr quint16 Guid = 0x0048;
constexpr quint16 Binary = 0x0102;
} // namespace MapiType

/** Property identifiers (high word of a tag) this program reads. */
namespace MapiId {
constexpr quint16 Subject = 0x0037;
constexpr quint16 ClientSubmitTime = 0x0039;
constexpr quint16 ReceivedByName = 0x0040;
constexpr quint16 ReceivedByEmailAddress = 0x0076;
constexpr quint16 TransportMessageHeaders = 0x007D;
constexpr quint16 MessageClass = 0x001A;
constexpr quint16 SenderName = 0x0C1A;
constexpr quint16 SenderEmailAddress = 0x0C1F;
constexpr quint16 RecipientType = 0x0C15;
constexpr quint16 MessageDeliveryTime = 0x0E06;
constexpr quint16 Body = 0x1000;
constexpr quint16 RtfCompressed = 0x1009;
constexpr quint16 Html = 0x1013;
constexpr quint16 InternetMessageId = 0x1035;
constexpr quint16 DisplayName = 0x3001;
constexpr quint16 AddressType = 0x3002;
constexpr quint16 EmailAddress = 0x3003;
constexpr quint16 AttachDataBinary = 0x3701;
constexpr quint16 AttachExtension = 0x3703;
constexpr quint16 AttachFilename = 0x3704;
constexpr quint16 AttachMethod = 0x3705;
constexpr quint16 AttachLongFilename = 0x3707;
constexpr quint16 AttachMimeTag = 0x370E;
constexpr quint16 AttachContentId = 0x3712;
constexpr quint16 SmtpAddress = 0x39FE;
constexpr quint16 InternetCodePage = 0x3FDE;
constexpr quint16 MessageLocaleId = 0x3FF1;
constexpr quint16 MessageCodePage = 0x3FFD;
constexpr quint16 LocaleId = 0x66A1;
} // namespace MapiId

/** Attachment method value of an attached Outlook item. */
constexpr int AttachEmbeddedMessage = 5;

/** One property as stored: 8 inline bytes for fixed-size types, the stream for the others. */
struct MapiProperty
{
    quint16 type = 0;
    QByteArray raw;
};

/**
 * The properties of one object of an item (the message, a recipient, an
 * attachment). 8-bit strings are decoded in the object's code page;
 * asking for a string in either string type finds it in the other.
 */
class MapiPropertyBag
{
public:
    void insert(quint32 tag, const MapiProperty& property);
    bool contains(quint32 tag) const;
    QList<quint32> tags() const;

    /**
     * The value of @p tag converted as Outlook's property accessor gives
     * it: QString, QDateTime (UTC), QByteArray, int, qint64, bool or
     * double; an invalid QVariant when the property is absent.
     */
    QVariant value(quint32 tag) const;

    std::optional<QString> string(quint16 id) const;
    std::optional<qint64> integer(quint16 id) const;
    std::optional<QDateTime> time(quint16 id) const;
    std::optional<QByteArray> binary(quint16 id) const;

    int codePage = 1252;

private:
    const MapiProperty* findAny(quint16 id, std::initializer_list<quint16> types) const;
    QHash<quint32, MapiProperty> m_props;
};

class MsgMessage;

/** One recipient row of an item. */
struct MsgRecipient
{
    MapiPropertyBag properties;

    QString displayName() const;
    /** The SMTP address when there is one, else the address of the recipient's own type. */
    QString address() const;
};

/** One attachment of an item. */
struct MsgAttachment
{
    MapiPropertyBag properties;
    /** The attached item, when the attachment is one. */
    std::shared_ptr<MsgMessage> embedded;
    /** The storage of an attached item or OLE object, kept to write it out. */
    std::shared_ptr<const CompoundNode> objectStorage;
    /** The named-property storage of the file, copied into a written item. */
    std::shared_ptr<const CompoundNode> nameIdStorage;

    /** Its caption: display name, else long file name, else short file name. */
    QString text() const;
    QString longFileName() const;
    QString extension() const;
    QByteArray data() const;

    /**
     * Writes the attachment to @p path: the data of a file attachment, an
     * attached item as an .msg file of its own. False with @p error set
     * when there is nothing to write or writing fails.
     */
    bool saveAsFile(const QString& path, QString* error) const;
};

/** An Outlook item read from an .msg file. */
class MsgMessage
{
public:
    MapiPropertyBag properties;
    QList<MsgRecipient> recipients;
    QList<MsgAttachment> attachments;

    QString subject() const;
    QString messageClass() const;
    QString senderName() const;
    QString senderEmailAddress() const;
    QString internetMessageId() const;
    QString transportHeaders() const;
    /** Delivery time, else submit time, in UTC; invalid when neither exists. */
    QDateTime receivedTime() const;
    /** The plain body, else the text of the compressed RTF body. */
    QString body() const;
    /** The HTML body, else the HTML encapsulated in the RTF body; empty without HTML. */
    QString htmlBody() const;
    /** The decompressed RTF body, empty when there is none or it is damaged. */
    QByteArray rtfBody() const;
};

/**
 * Reads .msg files: the compound file through libgsf, then the property
 * streams of the message, its recipients and attachments, and attached
 * items down to a fixed depth.
 */
class MsgReader
{
public:
    static constexpr int MaxNesting = 8;

    bool read(const QString& path);
    bool read(const QByteArray& bytes);

    bool hasError() const { return !m_error.isEmpty(); }
    /** Why the file cannot be read, starting "The file cannot be read". */
    QString errorString() const { return m_error; }
    std::shared_ptr<MsgMessage> message() const { return m_message; }

private:
    bool parse(const CompoundFile& file);

    std::shared_ptr<MsgMessage> m_message;
    QString m_error;
};
