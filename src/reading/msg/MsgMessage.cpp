/*
 * Parses Outlook item files from an in-memory compound file tree and exposes their MAPI
 * properties. MsgReader reads the compound file and hands its root to ItemParser. The parser walks
 * the property stream, the numbered recipient and attachment sub-storages, and the attached items,
 * which it parses recursively up to MsgReader::MaxNesting. Each property lands in a
 * MapiPropertyBag as its type plus raw bytes, keyed by a 32-bit tag with the id in the high 16
 * bits and the type in the low 16. The typed getters decode those bytes on demand, and 8-bit
 * strings use a code page chosen for each item.
 */
#include "reading/msg/MsgMessage.h"

#include "reading/msg/CodePage.h"
#include "reading/msg/LzFu.h"
#include "reading/msg/RtfText.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>

namespace {

// Entry names inside a message storage; lookups go through CompoundNode::child, which ignores
// letter case.
const QString PropertiesStream = QStringLiteral("__properties_version1.0");
const QString SubstgPrefix = QStringLiteral("__substg1.0_");
const QString AttachPrefix = QStringLiteral("__attach_version1.0_#");
const QString RecipPrefix = QStringLiteral("__recip_version1.0_#");
const QString NameIdStorage = QStringLiteral("__nameid_version1.0");

// Header sizes of the property stream: top-level message, attached
// message, recipient or attachment.
constexpr int TopHeader = 32;
constexpr int EmbeddedHeader = 24;
constexpr int ObjectHeader = 8;

// The class id Outlook gives its item files.
const QByteArray MessageClassId = QByteArray::fromHex("0b0d020000000000c000000000000046");

// Types whose value sits in the 8-byte value field of the property entry itself rather than in a
// stream of its own.
bool isFixedSize(quint16 type)
{
    switch (type) {
    case MapiType::Int16:
    case MapiType::Int32:
    case MapiType::Float:
    case MapiType::Double:
    case MapiType::Currency:
    case MapiType::AppTime:
    case MapiType::Error:
    case MapiType::Boolean:
    case MapiType::Int64:
    case MapiType::SysTime:
        return true;
    default:
        return false;
    }
}

// Eight upper-case hex digits follow the prefix, so tag 0x0ABC001F gives __substg1.0_0ABC001F.
QString streamName(quint32 tag)
{
    return SubstgPrefix + QStringLiteral("%1").arg(tag, 8, 16, QLatin1Char('0')).toUpper();
}

QString untilNul(QString text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

// Reads little-endian 16-bit units; an odd trailing byte is dropped and the text stops at the
// first NUL unit.
QString decodeUtf16(const QByteArray& raw)
{
    const qsizetype units = raw.size() / 2;
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(raw.constData() + 2 * i));
    return untilNul(text);
}

QDateTime fromFileTime(qint64 ticks)
{
    // 100 ns ticks since 1601-01-01 UTC; 0 and far-future values mean "none".
    constexpr qint64 EpochShiftMs = 11644473600000LL;
    if (ticks <= 0)
        return {};
    // For example, ticks = 116444736000000000 gives 11644473600000 ms, and after the shift 0 ms,
    // which is 1970-01-01 00:00 UTC.
    const qint64 ms = ticks / 10000 - EpochShiftMs;
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    // Times past the year 9999 count as no time.
    if (!time.isValid() || time.date().year() > 9999)
        return {};
    return time;
}

// The order of numbered sub-storages ("…_#0000000A") is their number.
QList<const CompoundNode*> numbered(const CompoundNode& storage, const QString& prefix)
{
    QList<std::pair<quint32, const CompoundNode*>> found;
    for (const CompoundNode& child : storage.children) {
        if (!child.isStorage || !child.name.startsWith(prefix))
            continue;
        bool ok = false;
        // The suffix is read as hex, so "#0000000A" becomes 10 and sorts after "#00000002"; a
        // suffix that does not parse gets 0xFFFFFFFF and sorts last, and stable_sort keeps equal
        // numbers in file order.
        const quint32 number = child.name.mid(prefix.size()).toUInt(&ok, 16);
        found.append({ok ? number : 0xFFFFFFFFu, &child});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<const CompoundNode*> out;
    for (const auto& f : found)
        out.append(f.second);
    return out;
}

class ItemParser
{
public:
    // The root's named-property storage, given to every attachment this parser reads, nested ones
    // included, so that saveAsFile can add it to an attached item written out alone.
    std::shared_ptr<const CompoundNode> nameIds;

    bool parseMessage(const CompoundNode& storage, int headerSize, int parentCodePage, int depth,
                      MsgMessage& message, QString* error)
    {
        // The root is parsed at depth 0 and each attached item one level deeper.
        if (depth > MsgReader::MaxNesting) {
            *error = QStringLiteral("attached items are nested too deeply");
            return false;
        }
        // A storage without a property stream is refused as a whole, which also stops a nested
        // parse.
        if (!storage.child(PropertiesStream)) {
            *error = QStringLiteral("no message properties");
            return false;
        }
        readProperties(storage, headerSize, message.properties);
        // The code page is fixed only after reading, because choosing it needs the item's own
        // properties; recipients and attachments then inherit it.
        message.properties.codePage = messageCodePage(message.properties, parentCodePage);

        for (const CompoundNode* node : numbered(storage, RecipPrefix)) {
            MsgRecipient recipient;
            readProperties(*node, ObjectHeader, recipient.properties);
            recipient.properties.codePage = message.properties.codePage;
            message.recipients.append(recipient);
        }
        for (const CompoundNode* node : numbered(storage, AttachPrefix)) {
            MsgAttachment attachment;
            readProperties(*node, ObjectHeader, attachment.properties);
            attachment.properties.codePage = message.properties.codePage;
            attachment.nameIdStorage = nameIds;
            // Attachment data stored with the object type is a sub-storage; the whole tree is
            // copied so that it can be written out later even when it is not parsed.
            const CompoundNode* object = node->child(
                streamName((quint32(MapiId::AttachDataBinary) << 16) | MapiType::Object));
            if (object && object->isStorage) {
                attachment.objectStorage = std::make_shared<CompoundNode>(*object);
                // Items nested deeper than the limit stay unread; they can
                // still be written out whole.
                if (object->child(PropertiesStream) && depth < MsgReader::MaxNesting) {
                    auto inner = std::make_shared<MsgMessage>();
                    QString innerError;
                    // A failed nested parse only leaves embedded unset; the attachment is still
                    // kept and the outer parse goes on.
                    if (parseMessage(*object, EmbeddedHeader, message.properties.codePage,
                                     depth + 1, *inner, &innerError))
                        attachment.embedded = inner;
                }
            }
            message.attachments.append(attachment);
        }
        return true;
    }

    void readProperties(const CompoundNode& storage, int headerSize, MapiPropertyBag& bag)
    {
        if (const CompoundNode* stream = storage.child(PropertiesStream);
            stream && !stream->isStorage) {
            const QByteArray& data = stream->data;
            // Entries are 16 bytes each, starting after the header, with the tag in bytes 0 to 3
            // and the value in bytes 8 to 15; a trailing partial entry is ignored.
            for (qsizetype at = headerSize; at + 16 <= data.size(); at += 16) {
                const char* p = data.constData() + at;
                const quint32 tag = qFromLittleEndian<quint32>(p);
                const quint16 type = quint16(tag & 0xFFFF);
                if (isFixedSize(type)) {
                    bag.insert(tag, {type, QByteArray(p + 8, 8)});
                } else if (type == MapiType::String8 || type == MapiType::Unicode ||
                           type == MapiType::Binary || type == MapiType::Guid) {
                    // Variable-size values live in the stream named after the tag; a listed tag
                    // whose stream is missing is left out.
                    const CompoundNode* value = storage.child(streamName(tag));
                    if (value && !value->isStorage)
                        bag.insert(tag, {type, value->data});
                }
                // Multi-valued and object properties are not needed here.
            }
        }
        // Some writers leave variable-size properties out of the property
        // stream; their value streams are still the properties.
        for (const CompoundNode& child : storage.children) {
            // The name must be the 12-character prefix plus 8 hex digits, and a tag already read
            // from the property stream keeps that value.
            if (child.isStorage || !child.name.startsWith(SubstgPrefix) || child.name.size() != 20)
                continue;
            bool ok = false;
            const quint32 tag = child.name.mid(12).toUInt(&ok, 16);
            const quint16 type = quint16(tag & 0xFFFF);
            if (!ok || bag.contains(tag))
                continue;
            if (type == MapiType::String8 || type == MapiType::Unicode || type == MapiType::Binary)
                bag.insert(tag, {type, child.data});
        }
    }

private:
    /**
     * The code page of an item's 8-bit strings: its message code page,
     * else the ANSI code page of its locale, else that of the item it is
     * attached to. The Internet code page is the one the item travelled in
     * (ISO-2022-JP for Japanese mail written in CP932), so it counts only
     * when nothing else is known, and then by its script's ANSI code page.
     */
    static int messageCodePage(const MapiPropertyBag& bag, int parentCodePage)
    {
        if (auto cp = bag.integer(MapiId::MessageCodePage);
            cp && *cp > 0 && *cp != 1200 && *cp != 1201 &&
            !CodePage::decoderName(int(*cp)).isEmpty())
            return int(*cp);
        // The message locale is tried before the general locale id.
        for (quint16 id : {MapiId::MessageLocaleId, MapiId::LocaleId}) {
            if (auto lcid = bag.integer(id); lcid && *lcid > 0) {
                if (const int cp = CodePage::fromLocale(quint32(*lcid)); cp > 0)
                    return cp;
            }
        }
        if (parentCodePage > 0)
            return parentCodePage;
        if (auto cp = bag.integer(MapiId::InternetCodePage); cp && *cp > 0) {
            if (const int ansi = CodePage::ansiOfInternet(int(*cp)); ansi > 0)
                return ansi;
        }
        return 1252;
    }
};

} // namespace

// ---- MapiPropertyBag ----

void MapiPropertyBag::insert(quint32 tag, const MapiProperty& property)
{
    m_props.insert(tag, property);
}

bool MapiPropertyBag::contains(quint32 tag) const
{
    return m_props.contains(tag);
}

QList<quint32> MapiPropertyBag::tags() const
{
    QList<quint32> out = m_props.keys();
    std::sort(out.begin(), out.end());
    return out;
}

// Each candidate tag is id << 16 | type, and the first one present wins, so the order of types
// sets the precedence.
const MapiProperty* MapiPropertyBag::findAny(quint16 id, std::initializer_list<quint16> types) const
{
    for (quint16 type : types) {
        auto it = m_props.constFind((quint32(id) << 16) | type);
        if (it != m_props.constEnd())
            return &it.value();
    }
    return nullptr;
}

std::optional<QString> MapiPropertyBag::string(quint16 id) const
{
    // The Unicode form is preferred when both forms are stored.
    const MapiProperty* p = findAny(id, {MapiType::Unicode, MapiType::String8});
    if (!p)
        return std::nullopt;
    if (p->type == MapiType::Unicode)
        return decodeUtf16(p->raw);
    QByteArray bytes = p->raw;
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // 8-bit text is cut at the first NUL and decoded with the bag's codePage, which parsing sets
    // for each item.
    return CodePage::decode(bytes, codePage);
}

std::optional<qint64> MapiPropertyBag::integer(quint16 id) const
{
    const MapiProperty* p =
        findAny(id, {MapiType::Int32, MapiType::Int16, MapiType::Int64, MapiType::Boolean});
    // Fixed-size values are stored as the entry's full 8-byte value field, so a shorter raw value
    // counts as absent; each case then reads only its own width from the start.
    if (!p || p->raw.size() < 8)
        return std::nullopt;
    switch (p->type) {
    case MapiType::Int16:
        return qFromLittleEndian<qint16>(p->raw.constData());
    case MapiType::Int64:
        return qFromLittleEndian<qint64>(p->raw.constData());
    case MapiType::Boolean:
        return qFromLittleEndian<quint16>(p->raw.constData()) != 0 ? 1 : 0;
    default:
        return qFromLittleEndian<qint32>(p->raw.constData());
    }
}

std::optional<QDateTime> MapiPropertyBag::time(quint16 id) const
{
    const MapiProperty* p = findAny(id, {MapiType::SysTime});
    if (!p || p->raw.size() < 8)
        return std::nullopt;
    const QDateTime t = fromFileTime(qFromLittleEndian<qint64>(p->raw.constData()));
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<QByteArray> MapiPropertyBag::binary(quint16 id) const
{
    const MapiProperty* p = findAny(id, {MapiType::Binary});
    if (!p)
        return std::nullopt;
    return p->raw;
}

// The type half of the tag picks the decoder, but the typed getters search by id, so a Unicode tag
// can return the String8 value of the same id, and an Int16 tag can return an Int32 one.
QVariant MapiPropertyBag::value(quint32 tag) const
{
    const quint16 id = quint16(tag >> 16);
    const quint16 type = quint16(tag & 0xFFFF);
    switch (type) {
    case MapiType::Unicode:
    case MapiType::String8:
        if (auto s = string(id))
            return *s;
        return {};
    case MapiType::SysTime:
        if (auto t = time(id))
            return *t;
        return {};
    case MapiType::Binary:
        if (auto b = binary(id))
            return *b;
        return {};
    case MapiType::Boolean:
        if (auto i = integer(id))
            return *i != 0;
        return {};
    case MapiType::Int16:
    case MapiType::Int32:
        if (auto i = integer(id))
            return int(*i);
        return {};
    case MapiType::Int64:
        if (auto i = integer(id))
            return *i;
        return {};
    case MapiType::Double:
        if (const MapiProperty* p = findAny(id, {MapiType::Double}); p && p->raw.size() >= 8)
            return qFromLittleEndian<double>(p->raw.constData());
        return {};
    case MapiType::Float:
        if (const MapiProperty* p = findAny(id, {MapiType::Float}); p && p->raw.size() >= 8)
            return double(qFromLittleEndian<float>(p->raw.constData()));
        return {};
    default:
        // Any other type returns raw bytes only for that exact tag.
        if (auto it = m_props.constFind(tag); it != m_props.constEnd())
            return it->raw;
        return {};
    }
}

// ---- MsgRecipient ----

QString MsgRecipient::displayName() const
{
    return properties.string(MapiId::DisplayName).value_or(QString());
}

QString MsgRecipient::address() const
{
    // The SMTP address is preferred, and an empty one falls back to the email address.
    if (auto smtp = properties.string(MapiId::SmtpAddress); smtp && !smtp->isEmpty())
        return *smtp;
    return properties.string(MapiId::EmailAddress).value_or(QString());
}

// ---- MsgAttachment ----

QString MsgAttachment::text() const
{
    // Returns the first non-empty value among the display name, the long file name and the short
    // file name.
    for (quint16 id : {MapiId::DisplayName, MapiId::AttachLongFilename, MapiId::AttachFilename}) {
        if (auto s = properties.string(id); s && !s->isEmpty())
            return *s;
    }
    return {};
}

QString MsgAttachment::longFileName() const
{
    return properties.string(MapiId::AttachLongFilename).value_or(QString());
}

QString MsgAttachment::extension() const
{
    return properties.string(MapiId::AttachExtension).value_or(QString());
}

QByteArray MsgAttachment::data() const
{
    return properties.binary(MapiId::AttachDataBinary).value_or(QByteArray());
}

bool MsgAttachment::saveAsFile(const QString& path, QString* error) const
{
    QString localError;
    QString& why = error ? *error : localError;
    // An attachment with an object storage is written as a compound file of its own; any other
    // attachment is written as its plain bytes.
    if (objectStorage) {
        CompoundNode root = *objectStorage;
        // The copy becomes the root of the new file, so its storage name is cleared.
        root.name.clear();
        if (embedded) {
            // An attached item's property stream has the short header; an
            // item file of its own needs the long one (8 more reserved bytes).
            for (CompoundNode& child : root.children) {
                // After the insert, entries start at offset 32, where a top-level parse reads
                // them.
                if (child.name == PropertiesStream && child.data.size() >= EmbeddedHeader)
                    child.data.insert(EmbeddedHeader, QByteArray(TopHeader - EmbeddedHeader, '\0'));
            }
            // The copied tree lacks the named-property storage, which sits at the root of the
            // outer file; the shared copy is added unless the item already has one.
            if (nameIdStorage && !root.child(NameIdStorage))
                root.children.append(*nameIdStorage);
        }
        // Only attached items get the item class id; other object storages are written without
        // one.
        return CompoundFile::write(root, path, embedded ? MessageClassId : QByteArray(), &why);
    }
    const std::optional<QByteArray> bytes = properties.binary(MapiId::AttachDataBinary);
    if (!bytes) {
        why = QStringLiteral("the attachment holds no data");
        return false;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        why = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// ---- MsgMessage ----

QString MsgMessage::subject() const
{
    return properties.string(MapiId::Subject).value_or(QString());
}

QString MsgMessage::messageClass() const
{
    return properties.string(MapiId::MessageClass).value_or(QString());
}

QString MsgMessage::senderName() const
{
    return properties.string(MapiId::SenderName).value_or(QString());
}

QString MsgMessage::senderEmailAddress() const
{
    return properties.string(MapiId::SenderEmailAddress).value_or(QString());
}

QString MsgMessage::internetMessageId() const
{
    return properties.string(MapiId::InternetMessageId).value_or(QString());
}

QString MsgMessage::transportHeaders() const
{
    return properties.string(MapiId::TransportMessageHeaders).value_or(QString());
}

QDateTime MsgMessage::receivedTime() const
{
    // Delivery time comes first, then submit time; a stored time that fromFileTime rejects counts
    // as absent.
    if (auto t = properties.time(MapiId::MessageDeliveryTime))
        return *t;
    if (auto t = properties.time(MapiId::ClientSubmitTime))
        return *t;
    return {};
}

QByteArray MsgMessage::rtfBody() const
{
    const std::optional<QByteArray> compressed = properties.binary(MapiId::RtfCompressed);
    if (!compressed)
        return {};
    // A damaged stream yields an empty array, and its error text is discarded.
    return LzFu::decompress(*compressed);
}

QString MsgMessage::body() const
{
    // A stored plain body wins even when it is empty; only its absence leads to converting the
    // RTF.
    if (auto text = properties.string(MapiId::Body))
        return *text;
    const QByteArray rtf = rtfBody();
    if (rtf.isEmpty())
        return {};
    return RtfText::toText(rtf);
}

QString MsgMessage::htmlBody() const
{
    // HTML stored as binary is cut at the first NUL. A UTF-8 byte order mark selects UTF-8;
    // otherwise the Internet code page is used when a decoder exists for it, else the item's code
    // page.
    if (auto html = properties.binary(MapiId::Html)) {
        QByteArray bytes = *html;
        const qsizetype nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        if (bytes.startsWith("\xEF\xBB\xBF"))
            return QString::fromUtf8(bytes.mid(3));
        int cp = int(properties.integer(MapiId::InternetCodePage).value_or(0));
        if (CodePage::decoderName(cp).isEmpty())
            cp = properties.codePage;
        return CodePage::decode(bytes, cp);
    }
    // HTML stored as a string property is decoded by string() like any other text.
    if (auto html = properties.string(MapiId::Html))
        return *html;
    const QByteArray rtf = rtfBody();
    if (rtf.isEmpty())
        return {};
    return RtfText::toHtml(rtf);
}

// ---- MsgReader ----

bool MsgReader::read(const QString& path)
{
    // The previous message and error are cleared first, so a failed read leaves neither behind.
    m_message.reset();
    m_error.clear();
    CompoundFile file;
    if (!file.read(path)) {
        m_error = QStringLiteral("The file cannot be read as an Outlook item: %1")
                      .arg(file.errorString());
        return false;
    }
    return parse(file);
}

bool MsgReader::read(const QByteArray& bytes)
{
    m_message.reset();
    m_error.clear();
    CompoundFile file;
    if (!file.read(bytes)) {
        m_error = QStringLiteral("The file cannot be read as an Outlook item: %1")
                      .arg(file.errorString());
        return false;
    }
    return parse(file);
}

bool MsgReader::parse(const CompoundFile& file)
{
    ItemParser parser;
    // Only the root's named-property storage is kept, and the parser hands it to every attachment.
    if (const CompoundNode* names = file.root().child(NameIdStorage); names && names->isStorage)
        parser.nameIds = std::make_shared<CompoundNode>(*names);
    auto message = std::make_shared<MsgMessage>();
    QString why;
    // The root uses the long header, no parent code page (0) and depth 0.
    if (!parser.parseMessage(file.root(), TopHeader, 0, 0, *message, &why)) {
        m_error = QStringLiteral("The file cannot be read as an Outlook item: %1").arg(why);
        return false;
    }
    // m_message is set only after the whole parse has succeeded.
    m_message = message;
    return true;
}
