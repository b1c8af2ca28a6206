// GLib uses "signals" as a member name; include it before Qt defines the keyword.
#include <gmime/gmime.h>

#include "reading/MimeMessage.h"

#include "reading/TextDecoding.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>

#include <mutex>

#include <iconv.h>

namespace {

struct GObjectDeleter
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectDeleter>;

struct GFreeDeleter
{
    void operator()(gpointer p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

/**
 * glibc loads the module of a charset converter when a descriptor for it is
 * opened and unloads it again soon after the last one is closed. GMime opens
 * and closes a descriptor for every encoded word and every text part, so a
 * Japanese message would load ISO-2022-JP, Shift_JIS or EUC-JP anew each
 * time (a dlopen, reading the loader's cache file). One descriptor per
 * module, never closed, keeps them loaded for the life of the process.
 */
void keepConvertersLoaded()
{
    for (const char* charset : {"ISO-2022-JP", "SHIFT_JIS", "CP932", "EUC-JP"}) {
        const iconv_t descriptor = iconv_open("UTF-8", charset);
        (void)descriptor; // left open on purpose
    }
}

void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_mime_init();
        keepConvertersLoaded();
    });
}

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

/** Drops the line breaks of folded header lines; the blanks stay. */
QByteArray unfold(const char* raw)
{
    QByteArray out;
    if (!raw)
        return out;
    for (const char* p = raw; *p; ++p) {
        if (*p == '\r' || *p == '\n')
            continue;
        out += *p;
    }
    return out.trimmed();
}

GMimeParserOptions* parserOptions()
{
    static GMimeParserOptions* options = [] {
        initGMime();
        GMimeParserOptions* o = g_mime_parser_options_new();
        // Undeclared 8-bit text in headers: UTF-8 first, then Japanese.
        const char* charsets[] = {"UTF-8", "iso-2022-jp", "cp932", "euc-jp", "iso-8859-1", nullptr};
        g_mime_parser_options_set_fallback_charsets(o, charsets);
        g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_address_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_allow_addresses_without_domain(o, TRUE);
        return o;
    }();
    return options;
}

bool isAttachmentObject(GMimeObject* object)
{
    if (GMIME_IS_MESSAGE_PART(object))
        return true;
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    if (disposition && g_mime_content_disposition_is_attachment(disposition))
        return true;
    if (g_mime_object_get_content_disposition_parameter(object, "filename") ||
        g_mime_object_get_content_type_parameter(object, "name"))
        return true;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    return type && !g_mime_content_type_is_type(type, "text", "*");
}

/** The raw value of header @p name of @p object, unfolded; null when absent. */
QString rawObjectHeader(GMimeObject* object, const char* name)
{
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    GMimeHeader* header = list ? g_mime_header_list_get_header(list, name) : nullptr;
    if (!header)
        return QString();
    return TextDecoding::decodeUndeclared(unfold(g_mime_header_get_raw_value(header)));
}

/**
 * The value of parameter @p name in a raw Content-Type or
 * Content-Disposition value, as written: quotes removed, quoted pairs
 * undone, nothing decoded. Null when the parameter is absent.
 */
QString rawParameter(const QString& headerValue, const QString& name)
{
    const qsizetype n = headerValue.size();
    qsizetype i = headerValue.indexOf(QLatin1Char(';'));
    while (i >= 0 && i < n) {
        ++i; // past ";"
        const qsizetype equals = headerValue.indexOf(QLatin1Char('='), i);
        const qsizetype semicolon = headerValue.indexOf(QLatin1Char(';'), i);
        if (equals < 0)
            return QString();
        if (semicolon >= 0 && semicolon < equals) {
            i = semicolon;
            continue;
        }
        const QString attribute = headerValue.mid(i, equals - i).trimmed();
        i = equals + 1;
        while (i < n && headerValue.at(i).isSpace())
            ++i;
        QString value;
        if (i < n && headerValue.at(i) == QLatin1Char('"')) {
            for (++i; i < n && headerValue.at(i) != QLatin1Char('"'); ++i) {
                if (headerValue.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += headerValue.at(i);
            }
            i = headerValue.indexOf(QLatin1Char(';'), i);
        } else {
            const qsizetype end = headerValue.indexOf(QLatin1Char(';'), i);
            value = headerValue.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end;
        }
        if (attribute.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QString();
}

/**
 * The file name of a part: the "filename" parameter of its disposition,
 * else the "name" parameter of its type. Values written as encoded words
 * are decoded here; GMime ends such a value at the first word whose base64
 * has padding.
 */
QString objectFileName(GMimeObject* object)
{
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const struct
    {
        GMimeParamList* list;
        const char* header;
        const char* parameter;
    } sources[] = {
        {disposition ? g_mime_content_disposition_get_parameters(disposition) : nullptr,
         "Content-Disposition", "filename"},
        {type ? g_mime_content_type_get_parameters(type) : nullptr, "Content-Type", "name"},
    };
    for (const auto& source : sources) {
        GMimeParam* param =
            source.list ? g_mime_param_list_get_parameter(source.list, source.parameter) : nullptr;
        if (!param)
            continue;
        // A value written in RFC 2231 form has a parameter name of its own
        // ("filename*"), so the raw lookup finds only plain values.
        const QString raw =
            rawParameter(rawObjectHeader(object, source.header), QLatin1String(source.parameter));
        if (raw.contains(QLatin1String("=?")))
            return TextDecoding::decodeEncodedWords(raw);
        return fromUtf8(g_mime_param_get_value(param));
    }
    return QString();
}

QByteArray objectData(GMimeObject* object)
{
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    if (GMIME_IS_PART(object)) {
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
        if (!content)
            return {};
        g_mime_data_wrapper_write_to_stream(content, stream.get());
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (!inner)
            return {};
        g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, stream.get());
    } else {
        return {};
    }
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), int(bytes->len));
}

QString objectText(GMimeObject* object)
{
    const QByteArray charset = g_mime_object_get_content_type_parameter(object, "charset");
    return TextDecoding::decode(objectData(object), charset);
}

/** Position just after the header block's empty line, or -1. */
qsizetype headerEnd(const QByteArray& raw, qsizetype* bodyStart)
{
    static const QRegularExpression blank(QStringLiteral("\\r\\n\\r\\n|\\n\\n|\\r\\r|\\n\\r\\n"));
    // Work on a Latin-1 view so byte positions equal character positions.
    const QString view = QString::fromLatin1(raw.left(1 << 20));
    const QRegularExpressionMatch m = blank.match(view);
    if (!m.hasMatch()) {
        *bodyStart = raw.size();
        return raw.size();
    }
    *bodyStart = m.capturedEnd();
    return m.capturedStart();
}

bool startsWithHeaderField(const QByteArray& raw)
{
    static const QRegularExpression field(QStringLiteral("^(From |[!-9;-~]+[ \\t]*:)"));
    return field.match(QString::fromLatin1(raw.left(1000))).hasMatch();
}

} // namespace

struct MimeMessage::Private
{
    GPtr<GMimeMessage> message;
};

MimeMessage::MimeMessage() : d(std::make_unique<Private>())
{
    initGMime();
}

MimeMessage::~MimeMessage() = default;

void MimeMessage::reset()
{
    m_parts.clear();
    d->message.reset();
    m_raw.clear();
    m_error.clear();
}

bool MimeMessage::loadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reset();
        m_error = file.errorString();
        return false;
    }
    return loadFromDevice(&file);
}

bool MimeMessage::loadFromDevice(QIODevice* device)
{
    if (!device || !device->isReadable()) {
        reset();
        m_error = QStringLiteral("device not readable");
        return false;
    }
    return loadFromData(device->readAll());
}

bool MimeMessage::loadFromData(const QByteArray& data)
{
    reset();
    m_raw = data;
    // Old Mac files end lines with CR alone, which GMime does not take for
    // line ends; an mbox "From " separator line is no header field.
    QByteArray parsed = data;
    if (!parsed.left(65536).contains('\n') && parsed.contains('\r'))
        parsed.replace('\r', '\n');
    if (parsed.startsWith("From ")) {
        const qsizetype eol = parsed.indexOf('\n');
        parsed = eol < 0 ? QByteArray() : parsed.mid(eol + 1);
    }
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(parsed.constData(), parsed.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    d->message.reset(g_mime_parser_construct_message(parser.get(), parserOptions()));
    if (!d->message) {
        m_error = QStringLiteral("not an Internet message");
        return false;
    }

    // Collect the leaves of the MIME tree in order, depth bounded.
    struct Walker
    {
        QList<PartInfo>& parts;
        void walk(GMimeObject* object, int depth)
        {
            if (!object || depth > MaxDepth)
                return;
            if (GMIME_IS_MULTIPART(object)) {
                GMimeMultipart* multipart = GMIME_MULTIPART(object);
                const int count = g_mime_multipart_get_count(multipart);
                for (int i = 0; i < count; ++i)
                    walk(g_mime_multipart_get_part(multipart, i), depth + 1);
                return;
            }
            PartInfo info;
            info.object = object;
            info.kind = isAttachmentObject(object) ? PartKind::Attachment : PartKind::Text;
            parts.append(info);
        }
    } walker{m_parts};

    GMimeObject* body = g_mime_message_get_mime_part(d->message.get());
    if (body && GMIME_IS_MULTIPART(body)) {
        walker.walk(body, 0);
    } else if (body && (GMIME_IS_MESSAGE_PART(body) || !objectFileName(body).isEmpty() ||
                        (g_mime_object_get_content_disposition(body) &&
                         g_mime_content_disposition_is_attachment(
                             g_mime_object_get_content_disposition(body))))) {
        walker.walk(body, 0);
    }
    return true;
}

const MimeMessage::PartInfo* MimeMessage::partAt(int index) const
{
    if (index < 0 || index >= m_parts.size())
        return nullptr;
    return &m_parts[index];
}

namespace {
/** The message's own header fields, then those GMime filed with its body part. */
QList<GMimeHeaderList*> headerLists(GMimeMessage* message)
{
    QList<GMimeHeaderList*> lists;
    if (!message)
        return lists;
    lists << g_mime_object_get_header_list(GMIME_OBJECT(message));
    if (GMimeObject* body = g_mime_message_get_mime_part(message))
        lists << g_mime_object_get_header_list(body);
    return lists;
}
} // namespace

QString MimeMessage::header(const QString& name) const
{
    const QByteArray wanted = name.toLatin1();
    for (GMimeHeaderList* list : headerLists(d->message.get())) {
        const int count = list ? g_mime_header_list_get_count(list) : 0;
        for (int i = 0; i < count; ++i) {
            GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
            if (h && g_ascii_strcasecmp(g_mime_header_get_name(h), wanted.constData()) == 0)
                return TextDecoding::decodeUndeclared(unfold(g_mime_header_get_raw_value(h)));
        }
    }
    return {};
}

int MimeMessage::headerCount() const
{
    int count = 0;
    for (GMimeHeaderList* list : headerLists(d->message.get()))
        count += list ? g_mime_header_list_get_count(list) : 0;
    return count;
}

QString MimeMessage::headerText() const
{
    qsizetype bodyStart = 0;
    return TextDecoding::decodeUndeclared(m_raw.left(headerEnd(m_raw, &bodyStart)));
}

QDateTime MimeMessage::date() const
{
    if (!d->message)
        return {};
    GDateTime* date = g_mime_message_get_date(d->message.get());
    if (!date)
        return {};
    const gint64 seconds = g_date_time_to_unix(date);
    if (seconds == 0)
        return {};
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

namespace {
InternetAddressMailbox* firstMailbox(InternetAddressList* list, int depth = 0)
{
    if (!list || depth > 4)
        return nullptr;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            return INTERNET_ADDRESS_MAILBOX(address);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            InternetAddressList* members =
                internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
            if (InternetAddressMailbox* mailbox = firstMailbox(members, depth + 1))
                return mailbox;
        }
    }
    return nullptr;
}
} // namespace

namespace {

/**
 * True when @p raw holds an encoded word. Such texts are decoded here, not
 * by GMime: GMime ends a run of words at the first word whose base64 has
 * padding, and converts ISO-2022-JP through iconv, which lacks the Windows
 * extensions (circled digits and the like).
 */
bool hasEncodedWord(const QString& raw)
{
    return raw.contains(QLatin1String("=?"));
}

/**
 * The display name of the first mailbox of a raw address header when it is
 * written "name <address>", or "address (name)": quotes removed, quoted
 * pairs undone, encoded words decoded. Null when the first address has
 * neither form.
 */
QString rawDisplayName(const QString& raw)
{
    bool quoted = false;
    int comment = 0;
    qsizetype commentStart = -1;
    QString firstComment;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (quoted) {
            quoted = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('(')) {
            if (comment++ == 0)
                commentStart = i + 1;
        } else if (c == QLatin1Char(')') && comment > 0) {
            if (--comment == 0 && firstComment.isNull())
                firstComment = raw.mid(commentStart, i - commentStart);
        } else if (comment == 0 &&
                   (c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char(';'))) {
            if (c == QLatin1Char(',') && !firstComment.isNull())
                break;
            return QString();
        } else if (comment == 0 && c == QLatin1Char('<')) {
            QString name = raw.left(i).trimmed();
            QString plain;
            for (qsizetype j = 0; j < name.size(); ++j) {
                if (name.at(j) == QLatin1Char('"'))
                    continue;
                if (name.at(j) == QLatin1Char('\\') && j + 1 < name.size())
                    ++j;
                plain += name.at(j);
            }
            return TextDecoding::decodeEncodedWords(plain).trimmed();
        }
    }
    if (!firstComment.isNull())
        return TextDecoding::decodeEncodedWords(firstComment).trimmed();
    return QString();
}

} // namespace

QString MimeMessage::fromName() const
{
    if (!d->message)
        return {};
    const QString raw = header(QStringLiteral("From"));
    if (hasEncodedWord(raw)) {
        const QString name = rawDisplayName(raw);
        if (!name.isNull())
            return name;
    }
    InternetAddressMailbox* mailbox = firstMailbox(g_mime_message_get_from(d->message.get()));
    return mailbox ? fromUtf8(internet_address_get_name(INTERNET_ADDRESS(mailbox))) : QString();
}

QString MimeMessage::fromAddress() const
{
    if (!d->message)
        return {};
    InternetAddressMailbox* mailbox = firstMailbox(g_mime_message_get_from(d->message.get()));
    return mailbox ? fromUtf8(internet_address_mailbox_get_addr(mailbox)) : QString();
}

QString MimeMessage::subject() const
{
    if (!d->message)
        return {};
    const QString raw = header(QStringLiteral("Subject"));
    if (hasEncodedWord(raw))
        return TextDecoding::decodeEncodedWords(raw);
    return fromUtf8(g_mime_message_get_subject(d->message.get()));
}

QString MimeMessage::bodyText() const
{
    if (!startsWithHeaderField(m_raw)) {
        qsizetype bodyStart = 0;
        headerEnd(m_raw, &bodyStart);
        return TextDecoding::decodeUndeclared(m_raw.mid(bodyStart));
    }
    if (!d->message)
        return {};
    GMimeObject* body = g_mime_message_get_mime_part(d->message.get());
    if (!body || GMIME_IS_MULTIPART(body))
        return {};
    return objectText(body);
}

QStringList MimeMessage::bodyLines() const
{
    return splitLines(bodyText());
}

MimeMessage::PartKind MimeMessage::partKind(int index) const
{
    const PartInfo* info = partAt(index);
    return info ? info->kind : PartKind::Text;
}

QString MimeMessage::partContentType(int index) const
{
    const PartInfo* info = partAt(index);
    if (!info)
        return {};
    GMimeContentType* type =
        g_mime_object_get_content_type(static_cast<GMimeObject*>(info->object));
    if (!type)
        return QStringLiteral("text/plain");
    GString_ mime(g_mime_content_type_get_mime_type(type));
    return fromUtf8(mime.get()).toLower();
}

QString MimeMessage::partFileName(int index) const
{
    const PartInfo* info = partAt(index);
    if (!info)
        return {};
    if (info->fileNameSet)
        return info->fileName;
    return objectFileName(static_cast<GMimeObject*>(info->object));
}

void MimeMessage::setPartFileName(int index, const QString& name)
{
    if (index < 0 || index >= m_parts.size())
        return;
    m_parts[index].fileName = name;
    m_parts[index].fileNameSet = true;
}

QString MimeMessage::partDescription(int index) const
{
    const PartInfo* info = partAt(index);
    if (!info)
        return {};
    const QString raw =
        rawObjectHeader(static_cast<GMimeObject*>(info->object), "Content-Description");
    return TextDecoding::decodeEncodedWords(raw).trimmed();
}

QString MimeMessage::partText(int index) const
{
    const PartInfo* info = partAt(index);
    return info ? objectText(static_cast<GMimeObject*>(info->object)) : QString();
}

QStringList MimeMessage::partTextLines(int index) const
{
    return splitLines(partText(index));
}

QByteArray MimeMessage::partData(int index) const
{
    const PartInfo* info = partAt(index);
    return info ? objectData(static_cast<GMimeObject*>(info->object)) : QByteArray();
}

bool MimeMessage::savePart(int index, const QString& path, QString* error) const
{
    if (!partAt(index)) {
        if (error)
            *error = QStringLiteral("no such part");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray data = partData(index);
    if (file.write(data) != data.size()) {
        if (error)
            *error = file.errorString();
        file.close();
        file.remove();
        return false;
    }
    return true;
}

QString MimeMessage::joinedLines(const QString& text)
{
    // One pass doing what splitLines() and a join with LF do: every line
    // end becomes LF, and a line end at the very end goes.
    QString out(text.size(), Qt::Uninitialized);
    const QChar* in = text.constData();
    const qsizetype n = text.size();
    QChar* o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = in[i];
        if (c == QLatin1Char('\r')) {
            *o++ = QLatin1Char('\n');
            if (i + 1 < n && in[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            *o++ = c;
        }
    }
    qsizetype length = o - out.constData();
    if (length > 0 && out.at(length - 1) == QLatin1Char('\n'))
        --length;
    // No text at all: whether the join gives a null or an empty string
    // decides whether a store writes NULL or "", so it is asked.
    if (length == 0)
        return splitLines(text).join(QLatin1Char('\n'));
    out.truncate(length);
    return out;
}

QStringList MimeMessage::splitLines(const QString& text)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}
