// Read throughput of the message reader without widgets: bibliographic
// record, body text and attachment list of every message of a generated
// Maildir, on one core; beside `notmuch new` on the same folder when
// notmuch is installed.
//
//   reading_throughput [--count N] [--keep DIR] [--no-peer]
//   reading_throughput --generate DIR [--count N] [--signatures]
//                                                    (write the Maildir only; with
//                                                    a signature ending every body)
//   reading_throughput --read DIR                    (read an existing Maildir)

#include "MailCorpusGenerator.h"

#include "reading/InternetMessageReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

#include <sys/resource.h>
#include <time.h>

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

/** Writes @p count messages as a Maildir (cur/new/tmp); returns the bytes written. */
qint64 generateMaildir(const QString& folder, int count, bool signatures)
{
    for (const char* sub : {"cur", "new", "tmp"})
        QDir().mkpath(QDir(folder).filePath(QLatin1String(sub)));
    MailCorpusGenerator generator;
    generator.setSignatures(signatures);
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray message = generator.next(i);
        // Most messages seen (cur, flag S), the last tenth new.
        const bool seen = i < count - count / 10;
        const QString name = QStringLiteral("%1.M%2P1.pomkari-bench%3")
                                 .arg(1700000000 + i)
                                 .arg(i)
                                 .arg(seen ? QStringLiteral(":2,S") : QString());
        QFile file(QDir(folder).filePath(QLatin1String(seen ? "cur/" : "new/") + name));
        if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size()) {
            out() << "cannot write " << file.fileName() << "\n";
            return -1;
        }
        bytes += message.size();
    }
    return bytes;
}

QStringList maildirFiles(const QString& folder)
{
    QStringList files;
    for (const char* sub : {"cur", "new"}) {
        QDirIterator it(QDir(folder).filePath(QLatin1String(sub)), QDir::Files);
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    return files;
}

struct ReadFigures
{
    int messages = 0;
    qint64 bytes = 0;
    qint64 attachments = 0;
    qint64 bodyCharacters = 0;
    double seconds = 0;
    double cpuSeconds = 0;
};

ReadFigures readAll(const QStringList& files)
{
    QTemporaryDir data;
    InternetMessageReader reader(data.path(), nullptr);
    reader.setIconDpi(0); // no widgets, no icon theme: record, body and list only
    ReadFigures f;
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = processCpuSeconds();
    for (const QString& path : files) {
        const MessageDisplay& shown = reader.ReadInternetMessage(path);
        f.attachments += shown.attachments1.size();
        f.bodyCharacters += shown.record.body.size() + shown.htmlText.size();
        f.bytes += QFileInfo(path).size();
        ++f.messages;
    }
    f.seconds = timer.nsecsElapsed() / 1e9;
    f.cpuSeconds = processCpuSeconds() - cpuStart;
    return f;
}

void printRead(const char* label, const ReadFigures& f)
{
    // Wall-clock and CPU time: on a busy machine the CPU figure is the fairer one.
    out() << QString::asprintf("%-28s %6d msgs %7.1f MB | wall %6.2f s %7.0f msgs/s %6.1f MB/s"
                               " | cpu %6.2f s %7.0f msgs/s %6.1f MB/s\n",
                               label, f.messages, f.bytes / 1e6, f.seconds, f.messages / f.seconds,
                               f.bytes / 1e6 / f.seconds, f.cpuSeconds, f.messages / f.cpuSeconds,
                               f.bytes / 1e6 / f.cpuSeconds);
    if (f.attachments > 0)
        out() << "  (" << f.attachments << " attachments listed)\n";
    out().flush();
}

/** Times `notmuch new` indexing @p maildir into a database of its own. */
void runNotmuch(const QString& maildir, int messages, qint64 bytes)
{
    const QString notmuch = QStandardPaths::findExecutable(QStringLiteral("notmuch"));
    if (notmuch.isEmpty()) {
        out() << "notmuch not installed: no peer figure\n";
        return;
    }
    QTemporaryDir home;
    const QString database = home.filePath(QStringLiteral("db"));
    QDir().mkpath(database);
    const QString config = home.filePath(QStringLiteral("notmuch-config"));
    QFile c(config);
    if (!c.open(QIODevice::WriteOnly))
        return;
    c.write("[database]\npath=" + database.toUtf8() + "\nmail_root=" + maildir.toUtf8() +
            "\n[new]\ntags=unread;inbox;\n[maildir]\nsynchronize_flags=true\n");
    c.close();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NOTMUCH_CONFIG"), config);
    env.insert(QStringLiteral("HOME"), home.path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = childrenCpuSeconds();
    process.start(notmuch, {QStringLiteral("new"), QStringLiteral("--quiet")});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        out() << "notmuch new failed: " << process.readAll() << "\n";
        return;
    }
    ReadFigures f;
    f.messages = messages;
    f.bytes = bytes;
    f.seconds = timer.nsecsElapsed() / 1e9;
    f.cpuSeconds = childrenCpuSeconds() - cpuStart;
    printRead("peer: notmuch new", f);
    QProcess version;
    version.start(notmuch, {QStringLiteral("--version")});
    version.waitForFinished();
    out() << "  (" << version.readAll().trimmed() << ", full-text index into Xapian)\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int count = 20000;
    QString keep, generateOnly, readOnly;
    bool peer = true;
    bool signatures = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--count") && i + 1 < args.size()) {
            count = args[++i].toInt();
        } else if (a == QLatin1String("--keep") && i + 1 < args.size()) {
            keep = args[++i];
        } else if (a == QLatin1String("--generate") && i + 1 < args.size()) {
            generateOnly = args[++i];
        } else if (a == QLatin1String("--read") && i + 1 < args.size()) {
            readOnly = args[++i];
        } else if (a == QLatin1String("--no-peer")) {
            peer = false;
        } else if (a == QLatin1String("--signatures")) {
            signatures = true;
        } else {
            out() << "usage: reading_throughput [--count N] [--keep DIR] [--no-peer]\n"
                     "       reading_throughput --generate DIR [--count N] [--signatures]\n"
                     "       reading_throughput --read DIR\n";
            return 2;
        }
    }

    if (!readOnly.isEmpty()) {
        const ReadFigures f = readAll(maildirFiles(readOnly));
        out() << "corpus: " << QFileInfo(readOnly).absoluteFilePath() << "\n";
        printRead("pomkari ReadInternetMessage", f);
        return f.messages > 0 ? 0 : 1;
    }

    QTemporaryDir scratch;
    QString maildir = !generateOnly.isEmpty() ? generateOnly
                      : !keep.isEmpty()       ? keep
                                              : scratch.filePath(QStringLiteral("Maildir"));
    maildir = QFileInfo(maildir).absoluteFilePath();
    QElapsedTimer timer;
    timer.start();
    const qint64 bytes = generateMaildir(maildir, count, signatures);
    if (bytes < 0)
        return 1;
    out() << "corpus: " << count << " generated messages, " << QString::number(bytes / 1e6, 'f', 1)
          << " MB, Maildir " << maildir << " (" << timer.elapsed() / 1000.0 << " s to write)\n";
    out().flush();
    if (!generateOnly.isEmpty())
        return 0;

    const ReadFigures f = readAll(maildirFiles(maildir));
    printRead("pomkari ReadInternetMessage", f);
    if (peer)
        runNotmuch(maildir, f.messages, f.bytes);
    return 0;
}
