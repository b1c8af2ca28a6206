#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/**
 * @short Opens a file with the desktop's program for its type and waits.
 *
 * The program is the default application of the file's MIME type
 * (xdg-mime's answer, then the .desktop file's Exec line). The wait keeps
 * the event loop running until the program ends; when no process can be
 * had, it ends at once.
 */
class AssociatedProgram
{
public:
    /** Resolves the command line (program first) that opens a file. */
    using Resolver = std::function<QStringList(const QString& path)>;

    /** The desktop's resolver. */
    static QStringList resolveDefault(const QString& path);

    /** Replaces the resolver (tests use a stand-in program). */
    static void setResolver(Resolver resolver);

    /**
     * Starts the program for @p path and waits until it ends. False when no
     * program could be started.
     */
    static bool openAndWait(const QString& path);

    /** The Exec line of a .desktop entry with its field codes filled in. */
    static QStringList expandExec(const QString& exec, const QString& path);
};
