/*
 * Builds the GnuPG decrypt command for a pair of working files, picks the GnuPG program from the
 * "GPGPath" parameter or from PATH, and renders the command as a quoted line for display.
 */
#include "reading/pgp/GpgCommandLine.h"

#include "reading/pgp/GpgWorkFiles.h"
#include "shell/ParameterTable.h"

#include <QFileInfo>
#include <QStandardPaths>

GpgCommandLine GpgCommandLine::forFiles(const QString& gpgPath, const GpgWorkFiles& files)
{
    GpgCommandLine cmd;
    cmd.program = gpgPath.trimmed();
    cmd.arguments = {QStringLiteral("--output"), files.DcrMLItemFileStr, QStringLiteral("--quiet"),
                     QStringLiteral("--decrypt"), files.MLItemFileStr};
    return cmd;
}

QString GpgCommandLine::usableGpgPath(const ParameterTable& parameters)
{
    const QString raw = parameters.value(QStringLiteral("GPGPath"));
    // The marker is compared before trimming, so only the exact marker value counts as unset; any
    // other value is trimmed.
    const QString path = raw == ParameterTable::DummyData ? QString() : raw.trimmed();
    if (path.isEmpty()) {
        // Nothing set: the GnuPG the system provides.
        for (const QString& name : {QStringLiteral("gpg"), QStringLiteral("gpg2")}) {
            const QString found = QStandardPaths::findExecutable(name);
            if (!found.isEmpty())
                return found;
        }
        return QString();
    }
    // A value without a slash is taken as a program name, and findExecutable gives an empty string
    // when PATH holds no such program.
    if (!path.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(path);
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? path : QString();
}

QString GpgCommandLine::text() const
{
    const QChar q(QLatin1Char('"'));
    // Indices 1 and 4 are the output and input file names as forFiles places them; value() gives
    // an empty string if the list is shorter.
    return program + QLatin1String(" --output ") + q + arguments.value(1) + q +
           QLatin1String(" --quiet --decrypt ") + q + arguments.value(4) + q;
}
