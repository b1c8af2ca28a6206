#include "store/ui/ExportName.h"

#include <QFileInfo>

QString ExportName::fileName(const QString& templ, const QString& subject,
                             const QDateTime& received, const QString& storedFileName)
{
    if (templ.isEmpty())
        return storedFileName;
    // A subject is used as it is, except for the one character a file name
    // on this system cannot hold: a "/" would point into another folder.
    QString plainSubject = subject;
    plainSubject.replace(QLatin1Char('/'), QLatin1Char('_'));

    QString name = templ;
    name.replace(QStringLiteral("[Subject]"), plainSubject, Qt::CaseInsensitive);
    name.replace(QStringLiteral("[Date]"), received.toString(QStringLiteral("yyyyMMdd")),
                 Qt::CaseInsensitive);
    name.replace(QStringLiteral("[DateTime]"), received.toString(QStringLiteral("yyyyMMddHHmm")),
                 Qt::CaseSensitive);
    const QString stored = QFileInfo(storedFileName).fileName();
    const int dot = stored.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name + stored.mid(dot);
}
