#include "store/FirebirdEnvironment.h"

#include "store/DmLdb.h"

#include <QDir>
#include <QFile>

#include <ibase.h>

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

QByteArray storeAttachParameters()
{
    const QByteArray user = DmLdb::kUserName;
    const QByteArray password = DmLdb::kPassword;
    QByteArray dpb;
    dpb += char(isc_dpb_version1);
    dpb += char(isc_dpb_user_name);
    dpb += char(user.size());
    dpb += user;
    dpb += char(isc_dpb_password);
    dpb += char(password.size());
    dpb += password;
    return dpb;
}
