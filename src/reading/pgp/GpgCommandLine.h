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
     * string. A value is trimmed; a path must name an existing file; a bare
     * program name without a folder (such as "gpg") is looked up in PATH.
     * While nothing is set (the marker "Dummy Data" or an empty value), the
     * "gpg" (else "gpg2") found in PATH serves; the parameter keeps its value.
     */
    static QString usableGpgPath(const ParameterTable& parameters);

    /**
     * The command as one line, the way it is described to the user:
     * program --output "output" --quiet --decrypt "input". Only for showing;
     * the program is never started from this text.
     */
    QString text() const;
};
