#include "store/ForcedWrites.h"

#include "store/DmLdb.h"

#include <QFile>
#include <QSqlQuery>

#include <ibase.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

std::optional<bool> ForcedWrites::isOn(QSqlDatabase db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE")) || !query.next())
        return std::nullopt;
    return query.value(0).toInt() != 0;
}

bool ForcedWrites::set(const QString& path, bool on, QString* error)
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
    dpb += char(isc_dpb_force_write);
    dpb += char(1);
    dpb += char(on ? 1 : 0);

    const QByteArray file = QFile::encodeName(path);
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    if (isc_attach_database(status, short(file.size()), file.constData(), &handle,
                            short(dpb.size()), dpb.constData())) {
        if (error) {
            char text[512];
            const ISC_STATUS* vector = status;
            QString message;
            while (fb_interpret(text, sizeof text, &vector) > 0)
                message += (message.isEmpty() ? QString() : QStringLiteral(" ")) +
                           QString::fromLocal8Bit(text);
            *error = message;
        }
        return false;
    }
    isc_detach_database(status, &handle);
    return true;
}

bool ForcedWrites::flushFile(const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}
