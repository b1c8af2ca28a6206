#include "store/FirebirdEnvironment.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

QString defaultEngineLockFolder()
{
    return QDir::tempPath() + QStringLiteral("/pomkari-firebird-") + QString::number(getuid());
}

void prepareEmbeddedEngine()
{
    if (!qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        return;
    const QString folder = defaultEngineLockFolder();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}
