#pragma once

#include <QString>
#include <QStringList>

class ParameterTable;
struct GpgWorkFiles;

/**
 * @short The GnuPG program and its arguments for one decryption.
 *
 * The command is always: the "GPGPath" value, "--output" with the output
 * file, "--quiet", "--decrypt" and the input file. It is started as an
 * argument list, never through a shell, so blanks and quotes in the file
 * names need no escaping.
 */
struct GpgCommandLine
{
    QString program;
    QStringList arguments;

    /** The command for @p files with the (already checked) GnuPG path @p gpgPath. */
    static GpgCommandLine forFiles(const QString& gpgPath, const GpgWorkFiles& files);

    /**
     * The usable GnuPG program named by the parameter "GPGPath", or an empty
     * string. The marker "Dummy Data" and an empty value count as no path; a
     * value is trimmed; a path must name an existing file; a bare program
     * name without a folder (such as "gpg") is looked up in PATH.
     */
    static QString usableGpgPath(const ParameterTable& parameters);

    /**
     * The command as one line, the way it is described to the user:
     * program --output "output" --quiet --decrypt "input". Only for showing;
     * the program is never started from this text.
     */
    QString text() const;
};
