#pragma once

#include "store/DmLdb.h"

#include <QProcess>
#include <QString>
#include <QStringList>

/**
 * Runs gfix's full read-only validation of the database file @p path as the
 * program's user. True when gfix finished cleanly and reported nothing;
 * @p output receives what it printed (or why it did not finish).
 */
inline bool passesGfixValidation(const QString& path, QString* output)
{
    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStringLiteral("gfix"),
               {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-n"),
                QStringLiteral("-user"), QLatin1String(DmLdb::kUserName),
                QStringLiteral("-password"), QLatin1String(DmLdb::kPassword), path});
    if (!gfix.waitForFinished(120000)) {
        *output = QStringLiteral("gfix did not finish: ") + gfix.errorString();
        return false;
    }
    *output = QString::fromLocal8Bit(gfix.readAll());
    return gfix.exitCode() == 0 && output->trimmed().isEmpty();
}
