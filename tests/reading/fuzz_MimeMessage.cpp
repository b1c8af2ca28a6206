// libFuzzer target: any bytes through the MIME reading and the header steps.
#include "reading/AttachmentFiles.h"
#include "reading/MimeMessage.h"
#include "reading/RecordReader.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_MimeMessage";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    MimeMessage message;
    // The cast turns libFuzzer's unsigned size into Qt's signed length, so the whole input is
    // handed to the parser.
    message.loadFromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    BibliographicRecord record;
    // A fixed sender list is used so that only the message bytes change from one run to the next.
    RecordReader::readHeaderFields(message, {QStringLiteral("A <a@b.c>")}, record);
    (void)message.headerText();
    (void)message.headerCount();
    (void)message.bodyLines();
    (void)RecordReader::dateFromApparentlyTo(message.header(QStringLiteral("X-Apparently-To")));
    // Every accessor is bounded by partCount, so each part index passed in is one the message
    // reported.
    for (int i = 0; i < message.partCount(); ++i) {
        (void)message.partContentType(i);
        (void)AttachmentFiles::plainFileName(message.partFileName(i));
        (void)AttachmentFiles::AttachmentFileName(message.partDescription(i));
        (void)message.partTextLines(i);
    }
    // The result of each call is thrown away, so only crashes, sanitizer reports or hangs are
    // seen, and the target returns 0 for every input.
    return 0;
}
