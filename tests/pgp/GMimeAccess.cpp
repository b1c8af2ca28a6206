/*
 * Parses MIME data with GMime into DecryptedContent and serves stored bytes back to the decryptor.
 * parse() reads the data from a memory stream. A multipart body is walked leaf by leaf through
 * visit(), which records each part and copies attachment bytes into an optional map, while a lone
 * text body becomes bodyLines. loadDecryptedMessage() replaces decryptedAttachments with the new
 * message's parts, whereas parseDecryptedFile() leaves that map alone; each of them logs the bytes
 * it read.
 */
#include "GMimeAccess.h"

#include <QFile>

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

namespace {

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Decodes the content through its data wrapper into a memory stream and copies the bytes out
// before the stream is released; a part with no content gives an empty array.
QByteArray partData(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GMimeStream* mem = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, mem);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    QByteArray out(reinterpret_cast<const char*>(bytes->data), int(bytes->len));
    g_object_unref(mem);
    return out;
}

// Turns CRLF into LF and splits on LF, dropping one trailing empty line, so "a\r\nb\r\n" gives [a,
// b] and an empty text gives an empty list.
QStringList splitLines(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Carries the output and the optional attachment map through the untyped callback data of
// g_mime_message_foreach.
struct Walk
{
    DecryptedContent* content;
    QMap<QString, QByteArray>* attachments;
};

void visit(GMimeObject*, GMimeObject* object, gpointer data)
{
    auto* walk = static_cast<Walk*>(data);
    if (GMIME_IS_MULTIPART(object))
        return;
    DecryptedContent::Part part;
    char* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
    part.contentType = QString::fromUtf8(type);
    g_free(type);
    if (GMIME_IS_PART(object)) {
        GMimePart* p = GMIME_PART(object);
        part.fileName = QString::fromUtf8(g_mime_part_get_filename(p));
        part.attachment = g_mime_part_is_attachment(p) || !part.fileName.isEmpty() ||
                          !part.contentType.startsWith(QLatin1String("text/"));
        if (GMIME_IS_TEXT_PART(object) && !part.attachment) {
            char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
            part.lines = splitLines(QString::fromUtf8(text));
            g_free(text);
        }
        if (part.attachment && walk->attachments)
            walk->attachments->insert(part.fileName, partData(p));
    } else {
        part.attachment = true;
    }
    part.index = int(walk->content->parts.size());
    walk->content->parts.append(part);
}

} // namespace

// The static initialiser makes g_mime_init run once per process, however many instances are
// created.
GMimeAccess::GMimeAccess()
{
    static const bool initialised = [] {
        g_mime_init();
        return true;
    }();
    Q_UNUSED(initialised);
}

// Only a multipart body is walked. A single text body fills just bodyLines, and any other body or
// unparsable input gives empty content. The message is released before the parser, and the parser
// before the stream it reads.
DecryptedContent GMimeAccess::parse(const QByteArray& data, QMap<QString, QByteArray>* attachments)
{
    DecryptedContent content;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data.constData(), data.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    if (message) {
        GMimeObject* body = g_mime_message_get_mime_part(message);
        if (body && GMIME_IS_MULTIPART(body)) {
            Walk walk{&content, attachments};
            g_mime_message_foreach(message, visit, &walk);
        } else if (body && GMIME_IS_TEXT_PART(body)) {
            char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(body));
            content.bodyLines = splitLines(QString::fromUtf8(text));
            g_free(text);
        }
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return content;
}

bool GMimeAccess::saveReadAttachment(const AttachmentSelection& item, const QString& path)
{
    const QString& caption = item.caption;
    if (!readAttachments.contains(caption))
        return false;
    return writeFile(path, readAttachments.value(caption));
}

bool GMimeAccess::saveSecondListItem(const AttachmentSelection& item, const QString& path)
{
    const QString& caption = item.caption;
    if (!decryptedAttachments.contains(caption))
        return false;
    return writeFile(path, decryptedAttachments.value(caption));
}

DecryptedContent GMimeAccess::loadDecryptedMessage(const QString& path)
{
    const QByteArray data = readFile(path);
    loaded << data;
    // Cleared first so that parts of the message loaded earlier do not linger for the second list.
    decryptedAttachments.clear();
    return parse(data, &decryptedAttachments);
}

DecryptedContent GMimeAccess::parseDecryptedFile(const QString& path)
{
    const QByteArray data = readFile(path);
    parsed << data;
    return parse(data);
}
