// Extraction throughput of TnefAttachmentParser on a generated TNEF stream
// (tens of MB, many attachments), beside the Debian `tnef` program run on
// the same file in the same run. Prints MB/s for both.
//
//   tnef_throughput [ATTACHMENTS [KIB_EACH [RUNS]]]     (default 256 160 5)

#include "TnefStreamBuilder.h"

#include "tnef/TnefAttachmentParser.h"
#include "tnef/TnefException.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

using namespace tnefbuild;

namespace {

// The fixed seed gives the same stream on every run, so both tools and all runs read identical
// input.
QByteArray generate(int attachments, int bytesEach)
{
    QRandomGenerator random(20261212);
    Stream s;
    s.version().codePage(1252);
    Properties message;
    message.string8(0x0037, "Benchmark").string8(PidBody, QByteArray(4000, 'b'));
    s.attribute(Message, MapiProperties, message.bytes());
    // One buffer is reused for every attachment; its first half gets new random bytes each time.
    QByteArray data(bytesEach, '\0');
    for (int i = 0; i < attachments; ++i) {
        // Half random bytes, half text, so neither tool meets one pattern only.
        for (int j = 0; j < bytesEach; j += 4)
            *reinterpret_cast<quint32*>(data.data() + j) =
                j < bytesEach / 2 ? random.generate() : 0x74786574;
        const QByteArray shortName = "FILE" + QByteArray::number(i) + ".BIN";
        addAttachment(s, shortName, QStringLiteral("attachment-%1.bin").arg(i), data);
    }
    return s.bytes();
}

// Returns the best time of all runs, or 0 if a parse throws, which main takes as no result; each
// run gets a fresh folder removed afterwards.
double timeOurs(const QString& file, const QString& outRoot, int runs, int* filesWritten)
{
    double best = std::numeric_limits<double>::max();
    for (int r = 0; r < runs; ++r) {
        const QString folder = outRoot + QStringLiteral("/ours%1/").arg(r);
        QDir().mkpath(folder);
        // The source is reopened each run so parsing starts at the beginning of the stream.
        QFile source(file);
        source.open(QIODevice::ReadOnly);
        QElapsedTimer timer;
        // The timer covers constructing the parser and parsing, not opening the file.
        timer.start();
        TnefAttachmentParser parser;
        try {
            parser.parse(&source, folder);
        } catch (const TnefException& e) {
            std::fprintf(stderr, "parse failed: %s\n", e.what());
            return 0;
        }
        best = qMin(best, timer.nsecsElapsed() / 1e9);
        *filesWritten = int(parser.writtenFiles().size());
        QDir(folder).removeRecursively();
    }
    return best;
}

// The same best-of-runs scheme for the external program; its time also includes process start-up.
double timeDebian(const QString& program, const QString& file, const QString& outRoot, int runs,
                  int* filesWritten)
{
    double best = std::numeric_limits<double>::max();
    for (int r = 0; r < runs; ++r) {
        const QString folder = outRoot + QStringLiteral("/debian%1").arg(r);
        QDir().mkpath(folder);
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        // -f names the input stream and -C the output folder.
        process.start(program, {QStringLiteral("-f"), file, QStringLiteral("-C"), folder});
        // A process that fails to finish or exits nonzero ends the timing with 0.
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            std::fprintf(stderr, "tnef failed: %s\n", process.readAllStandardError().constData());
            return 0;
        }
        best = qMin(best, timer.nsecsElapsed() / 1e9);
        *filesWritten = int(QDir(folder).entryList(QDir::Files).size());
        QDir(folder).removeRecursively();
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Positional arguments; a non-numeric one becomes 0 through toInt.
    const int attachments = args.size() > 1 ? args[1].toInt() : 256;
    const int kib = args.size() > 2 ? args[2].toInt() : 160;
    const int runs = args.size() > 3 ? args[3].toInt() : 5;

    QTemporaryDir work;
    const QString file = work.path() + QStringLiteral("/winmail.dat");
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        // Each attachment is kib * 1024 bytes; the defaults give 256 × 160 KiB, about 42 MB of
        // attachment data.
        out.write(generate(attachments, kib * 1024));
    }
    // Size in decimal MB, the unit both MB/s figures use.
    const double mb = QFileInfo(file).size() / 1e6;
    std::printf(
        "corpus: generated TNEF stream, %d attachments of %d KiB, %.1f MB, best of %d runs\n",
        attachments, kib, mb, runs);

    int oursFiles = 0;
    const double ours = timeOurs(file, work.path(), runs, &oursFiles);
    // Printed only when the parse succeeded and returned a time.
    if (ours > 0)
        std::printf("pomkari TnefAttachmentParser: %8.3f s  %8.1f MB/s  (%d files)\n", ours,
                    mb / ours, oursFiles);

    // tnef is looked up on PATH; when absent, only our own result is printed and the exit code is
    // still 0.
    const QString tnef = QStandardPaths::findExecutable(QStringLiteral("tnef"));
    if (tnef.isEmpty()) {
        std::printf("Debian tnef: not installed\n");
        return 0;
    }
    int debianFiles = 0;
    const double debian = timeDebian(tnef, file, work.path(), runs, &debianFiles);
    if (debian > 0)
        std::printf("Debian tnef %-17s %8.3f s  %8.1f MB/s  (%d files)\n", qPrintable(tnef + ":"),
                    debian, mb / debian, debianFiles);
    return 0;
}
