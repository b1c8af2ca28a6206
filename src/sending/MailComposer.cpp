// GMime (through GLib) uses "signals" as a name, which Qt defines as a keyword.
#include <gmime/gmime.h>

#include "sending/MailComposer.h"

#include "sending/MECSUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <iconv.h>

#include <memory>
#include <mutex>

namespace {

// This is the deleter for GPtr. It drops the one reference the pointer owns and ignores null.
struct GObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <class T> using GPtr = std::unique_ptr<T, GObjectUnref>;

// call_once runs g_mime_init once per process, even when several threads make the first call at
// the same time. compose calls this before it uses GMime.
void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

bool isAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

/** Sets a header whose value is written exactly as given (already encoded). */
void setRawHeader(GMimeObject* object, const char* name, const QByteArray& value)
{
    // The placeholder "x" creates the header so that its raw value can then be replaced. The
    // leading space and trailing newline are written verbatim after the colon. If the header is
    // not found again, the placeholder stays.
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    g_mime_header_list_set(headers, name, "x", nullptr);
    GMimeHeader* header = g_mime_header_list_get_header(headers, name);
    if (header)
        g_mime_header_set_raw_value(header, (" " + value + "\n").constData());
}

GMimeStream* memoryStream(const QByteArray& bytes)
{
    return g_mime_stream_mem_new_with_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QByteArray toCrLf(const QByteArray& in)
{
    // Drops every CR and writes each LF as CR LF, so CR LF and a bare LF both end as CR LF and a
    // bare CR vanishes. For example, "a\r\nb\nc\rd" becomes "a\r\nb\r\ncd".
    QByteArray out;
    out.reserve(in.size() + in.size() / 40);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\r')
            continue;
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

} // namespace

QByteArray MailComposer::encodeText(const QString& text, const QByteArray& charset)
{
    if (charset.compare("UTF-8", Qt::CaseInsensitive) == 0)
        return text.toUtf8();
    // iconv's ISO-2022-JP follows the JIS mapping (WAVE DASH, HORIZONTAL BAR,
    // MINUS SIGN, ...), the characters the mail-text table maps to.
    iconv_t cd = iconv_open(charset.constData(), "UTF-8");
    // When iconv does not know the charset, Qt's encoder is tried. If that fails too, the text
    // goes out as UTF-8.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        QStringEncoder encoder(charset.constData(), QStringEncoder::Flag::Stateless);
        return encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8();
    }
    QByteArray out;
    char buffer[64];
    // One character at a time (or nullptr to return to the initial state).
    auto convert = [&](const QByteArray* utf8) {
        // The copy is needed because iconv takes a non-const input pointer. The 64-byte buffer
        // holds one character plus any shift sequence before it, and the shift state stays in cd
        // between calls.
        QByteArray copy = utf8 ? *utf8 : QByteArray();
        char* in = copy.data();
        size_t inLeft = static_cast<size_t>(copy.size());
        char* to = buffer;
        size_t toLeft = sizeof buffer;
        const size_t done = utf8 ? iconv(cd, &in, &inLeft, &to, &toLeft)
                                 : iconv(cd, nullptr, nullptr, &to, &toLeft);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - toLeft));
        return done != static_cast<size_t>(-1);
    };
    const QList<uint> codePoints = text.toUcs4();
    for (uint cp : codePoints) {
        const char32_t c = cp;
        // What the charset cannot carry becomes '?', as it always has.
        const QByteArray one = QString::fromUcs4(&c, 1).toUtf8();
        static const QByteArray question("?");
        // Converting one code point at a time lets a refused one become '?' while the rest still
        // go through. If '?' itself is refused, nothing is written for that character.
        if (!convert(&one))
            convert(&question);
    }
    convert(nullptr); // back to ASCII at the end
    iconv_close(cd);
    return out;
}

QString MailComposer::uncarriable(const QString& text, const QByteArray& charset)
{
    // A character is lost when the converter refuses it. Looking for '?' in
    // the converted text would not do: the two bytes of many JIS X 0208
    // characters (人, 信, 何, ...) include 0x3F.
    const bool utf8 = charset.compare("UTF-8", Qt::CaseInsensitive) == 0;
    // UTF-8, or a charset that iconv cannot open, skips iconv and uses the encodeText fallback
    // below.
    iconv_t cd = utf8 ? reinterpret_cast<iconv_t>(-1) : iconv_open(charset.constData(), "UTF-8");
    QString found;
    for (uint cp : text.toUcs4()) {
        const char32_t c = cp;
        const QString one = QString::fromUcs4(&c, 1);
        // '?' is skipped because the fallback looks for '?' in the encoded text. Line breaks are
        // never reported, and each character is tested only once, which keeps the result in
        // first-seen order.
        if (c == U'?' || c == U'\r' || c == U'\n' || found.contains(one))
            continue;
        bool lost = false;
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            QByteArray in = one.toUtf8();
            char* from = in.data();
            size_t fromLeft = static_cast<size_t>(in.size());
            char buffer[64];
            char* to = buffer;
            size_t toLeft = sizeof buffer;
            lost = iconv(cd, &from, &fromLeft, &to, &toLeft) == static_cast<size_t>(-1);
            // Resets the converter after each test so that one character's shift state does not
            // affect the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            lost = encodeText(one, charset).contains('?');
        }
        if (lost)
            found += one;
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
    return found;
}

QByteArray MailComposer::encodedWords(const QString& text, const QByteArray& charset,
                                      const QByteArray& separator)
{
    if (isAscii(text))
        return text.toLatin1();
    const QByteArray prefix = "=?" + charset + "?B?";
    // The 2 leaves room for the closing "?=". With "ISO-2022-JP" the prefix is 16 characters and
    // room is 57, so a word carries at most 42 encoded bytes (56 base64 characters), 74 characters
    // in all.
    const int room = 75 - prefix.size() - 2;
    QByteArray out;
    qsizetype start = 0;
    while (start < text.size()) {
        // The longest run of whole characters whose encoded word still fits.
        qsizetype end = start;
        QByteArray best;
        // Each step re-encodes the whole run from start, so shift sequences are counted and every
        // word returns to the initial state on its own.
        while (end < text.size()) {
            qsizetype next = end + 1;
            // A surrogate pair is added as one character, so it is never split between two words.
            if (text[end].isHighSurrogate() && next < text.size())
                ++next;
            const QByteArray encoded = encodeText(text.mid(start, next - start), charset);
            // The first character is always taken, even when its word alone is too long, so the
            // outer loop always advances.
            if ((encoded.size() + 2) / 3 * 4 > room && !best.isEmpty())
                break;
            best = encoded;
            end = next;
        }
        if (!out.isEmpty())
            out += separator;
        out += prefix + best.toBase64() + "?=";
        start = end;
    }
    return out;
}

QByteArray MailComposer::compose(const OutgoingMail& mail)
{
    initGMime();
    m_error.clear();
    const QByteArray charset = mail.charset.toLatin1();

    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeObject* root = GMIME_OBJECT(message.get());
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, nullptr,
                               mail.fromAddress.toUtf8().constData());
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO, nullptr,
                               mail.toAddress.toUtf8().constData());
    g_mime_message_set_subject(message.get(), "x", nullptr);
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    // The part after the '@' becomes the message ID's domain. An address without one falls back to
    // "localhost".
    const QByteArray domain = mail.fromAddress.section(QLatin1Char('@'), 1).toUtf8();
    char* id =
        g_mime_utils_generate_message_id(domain.isEmpty() ? "localhost" : domain.constData());
    g_mime_message_set_message_id(message.get(), id);
    g_free(id);

    // The text part: base64 on its own, quoted-printable beside attachments.
    const bool multipart = !mail.attachments.isEmpty();
    QString body = mail.body;
    // All line ends become LF first. A single-part body then gets CR LF before base64, which
    // carries its bytes unchanged. A multipart body keeps LF, and toCrLf converts every LF of the
    // written message at the end.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!multipart)
        body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const QByteArray bodyBytes = encodeText(body, charset);
    GPtr<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_charset(text.get(), charset.constData());
    {
        GPtr<GMimeStream> stream(memoryStream(bodyBytes));
        GPtr<GMimeDataWrapper> content(
            g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(GMIME_PART(text.get()), content.get());
    }
    g_mime_part_set_content_encoding(GMIME_PART(text.get()),
                                     multipart ? GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
                                               : GMIME_CONTENT_ENCODING_BASE64);

    if (!multipart) {
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(text.get()));
    } else {
        GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));
        for (const QString& path : mail.attachments) {
            QFile file(path);
            // An unreadable attachment ends the whole message: the result is empty and m_error
            // reads "path: reason". The GPtrs release everything built so far.
            if (!file.open(QIODevice::ReadOnly)) {
                m_error = QStringLiteral("%1: %2").arg(path, file.errorString());
                return QByteArray();
            }
            const QByteArray data = file.readAll();
            if (file.error() != QFileDevice::NoError) {
                m_error = QStringLiteral("%1: %2").arg(path, file.errorString());
                return QByteArray();
            }
            GPtr<GMimePart> part(g_mime_part_new_with_type("application", "octet-stream"));
            GPtr<GMimeStream> stream(memoryStream(data));
            GPtr<GMimeDataWrapper> content(
                g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
            g_mime_part_set_content(part.get(), content.get());
            g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
            // The file name is normalized and then split into encoded words joined by a plain
            // space, because the words go inside one quoted parameter.
            const QByteArray name = encodedWords(NormalizeMailText(QFileInfo(path).fileName()),
                                                 charset, QByteArray(" "));
            QByteArray quoted = name;
            // Backslash and quote are escaped for the quoted string. Base64 text contains neither,
            // so in practice this changes only ASCII names, which pass through unencoded.
            quoted.replace('\\', "\\\\").replace('"', "\\\"");
            // The newline and tab fold the parameter onto its own line, and toCrLf later turns the
            // newline into CR LF.
            setRawHeader(GMIME_OBJECT(part.get()), "Content-Type",
                         "application/octet-stream;\n\tname=\"" + quoted + "\"");
            setRawHeader(GMIME_OBJECT(part.get()), "Content-Disposition",
                         "attachment;\n\tfilename=\"" + quoted + "\"");
            g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
        }
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }

    // Encoded words in "B" encoding in the message's own charset.
    QByteArray from;
    // An ASCII name is sent as an escaped quoted string, and a non-ASCII name as bare encoded
    // words. With no name, the header is just the address in angle brackets.
    if (!mail.fromName.isEmpty()) {
        from = encodedWords(mail.fromName, charset);
        if (isAscii(mail.fromName)) {
            QByteArray quoted = from;
            quoted.replace('\\', "\\\\").replace('"', "\\\"");
            from = '"' + quoted + '"';
        }
        from += ' ';
    }
    from += '<' + mail.fromAddress.toUtf8() + '>';
    setRawHeader(root, "From", from);
    setRawHeader(root, "Subject", encodedWords(mail.subject, charset));

    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_object_write_to_stream(root, options, out.get());
    g_mime_format_options_free(options);
    // The byte array belongs to the stream, so toCrLf builds its own array before out is released
    // on return.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return toCrLf(
        QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len)));
}
