/*
 * Opens a file with the desktop's default program. openAndWait() asks the shared resolver for a
 * command line. resolveDefault() builds one from the file's MIME type, xdg-mime's answer and the
 * .desktop Exec line, using expandExec(). The started process is then waited for in a nested event
 * loop. setResolver() swaps the resolver for all later calls.
 */
#include "shell/ui/AssociatedProgram.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {

AssociatedProgram::Resolver& resolver()
{
    // A function-local static: one resolver shared by every call, starting as resolveDefault.
    static AssociatedProgram::Resolver r = &AssociatedProgram::resolveDefault;
    return r;
}

/** Splits an Exec value into arguments, honouring double quotes. */
QStringList splitExec(const QString& exec)
{
    QStringList out;
    QString current;
    bool quoted = false;
    bool any = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        // Quotes are not kept, but `any` marks that an argument was started, so "" yields an empty
        // argument. For example, app "a b" "" splits into app, a b and an empty argument.
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char('\\') && quoted && i + 1 < exec.size()) {
            // Backslash escapes work only inside quotes; outside them a backslash is an ordinary
            // character.
            current += exec[++i];
        } else if (c.isSpace() && !quoted) {
            if (any || !current.isEmpty())
                out << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        out << current;
    return out;
}

QString desktopFilePath(const QString& desktopId)
{
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
}

} // namespace

QStringList AssociatedProgram::expandExec(const QString& exec, const QString& path)
{
    QStringList out;
    bool placed = false;
    for (const QString& arg : splitExec(exec)) {
        if (arg == QLatin1String("%f") || arg == QLatin1String("%F")) {
            out << path;
            placed = true;
        } else if (arg == QLatin1String("%u") || arg == QLatin1String("%U")) {
            out << QUrl::fromLocalFile(path).toString();
            placed = true;
        } else if (arg.size() == 2 && arg[0] == QLatin1Char('%')) {
            // Any other two-character argument starting with % is dropped.
            continue; // %i, %c, %k and the deprecated codes
        } else {
            out << arg;
        }
    }
    // When no %f, %F, %u or %U was found, the path goes last: "viewer" with /tmp/x gives viewer
    // /tmp/x. An empty Exec stays empty, so openAndWait() returns false.
    if (!placed && !out.isEmpty())
        out << path;
    return out;
}

QStringList AssociatedProgram::resolveDefault(const QString& path)
{
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), mime});
    // If xdg-mime does not finish within five seconds, that counts as no program.
    if (!query.waitForFinished(5000))
        return {};
    const QString desktopId = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    if (desktopId.isEmpty())
        return {};
    const QString file = desktopFilePath(desktopId);
    if (file.isEmpty())
        return {};
    // The .desktop file is read as an INI file, so the Exec key sits under the "Desktop Entry"
    // group.
    QSettings entry(file, QSettings::IniFormat);
    const QString exec = entry.value(QStringLiteral("Desktop Entry/Exec")).toString();
    return expandExec(exec, path);
}

void AssociatedProgram::setResolver(Resolver r)
{
    // An empty resolver resets to the default instead of being stored.
    resolver() = r ? std::move(r) : Resolver(&AssociatedProgram::resolveDefault);
}

bool AssociatedProgram::openAndWait(const QString& path)
{
    const QStringList command = resolver()(path);
    if (command.isEmpty())
        return false;
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    // A program that has not started within ten seconds counts as none.
    if (!process.waitForStarted(10000))
        return false;
    // Keep the window answering while the program runs.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                     &QEventLoop::quit);
    // The loop is entered only while the process still runs. A process that already stopped may
    // give no later finished signal to end the loop.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // True once the program has started, whatever its exit status.
    return true;
}
