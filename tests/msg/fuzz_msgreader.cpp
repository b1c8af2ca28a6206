// libFuzzer target: any bytes through the .msg reader, then every value
// the program shows or writes out of an item.

#include "reading/msg/LzFu.h"
#include "reading/msg/MsgMessage.h"
#include "reading/msg/RtfText.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    MsgReader reader;
    if (reader.read(bytes)) {
        const MsgMessage& m = *reader.message();
        (void)m.subject();
        (void)m.senderName();
        (void)m.receivedTime();
        (void)m.body();
        (void)m.htmlBody();
        for (const MsgRecipient& r : m.recipients)
            (void)r.address();
        static QTemporaryDir dir;
        for (const MsgAttachment& a : m.attachments) {
            (void)a.text();
            if (a.embedded) {
                QString error;
                a.saveAsFile(dir.filePath(QStringLiteral("attached.msg")), &error);
            }
        }
    }
    // The RTF and compressed-RTF paths on raw input too.
    (void)RtfText::toText(bytes);
    (void)RtfText::toHtml(bytes);
    (void)RtfText::htmlToText(QString::fromLatin1(bytes));
    (void)LzFu::decompress(bytes);
    return 0;
}
