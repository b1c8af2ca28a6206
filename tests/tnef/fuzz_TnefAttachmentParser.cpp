// libFuzzer target: any byte string given to TnefAttachmentParser must end
// in success or a TnefException, never a crash, a hang or an allocation of
// a forged size, and every file it writes must lie in the destination.

#include "tnef/TnefAttachmentParser.h"
#include "tnef/TnefException.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir* root = new QTemporaryDir;
    const QString folder = root->path() + QStringLiteral("/a/b/");
    QDir().mkpath(folder);

    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TnefAttachmentParser parser;
    try {
        parser.parse(&buffer, folder);
    } catch (const TnefException&) {
    }

    for (const QString& path : parser.writtenFiles()) {
        if (QFileInfo(path).absolutePath() + QLatin1Char('/') != folder)
            std::abort();
    }
    // Nothing may appear beside or above the destination.
    if (QDir(root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) !=
            QStringList{QStringLiteral("a")} ||
        QDir(root->path() + QStringLiteral("/a"))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) !=
            QStringList{QStringLiteral("b")})
        std::abort();
    QDir(folder).removeRecursively();
    return 0;
}
