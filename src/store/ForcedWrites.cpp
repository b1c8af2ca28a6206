#include "store/ForcedWrites.h"

#include "store/FirebirdEnvironment.h"

#include <QByteArray>
#include <QFile>

#include <ibase.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString statusText(const ISC_STATUS* status)
{
    char text[512];
    const ISC_STATUS* vector = status;
    QString message;
    while (fb_interpret(text, sizeof text, &vector) > 0)
        message +=
            (message.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromLocal8Bit(text);
    return message;
}

/** Attaches to @p path as the program's user, with @p extra added to the parameters. */
bool attach(const QString& path, const QByteArray& extra, isc_db_handle* handle, QString* error)
{
    prepareEmbeddedEngine();
    const QByteArray dpb = storeAttachParameters() + extra;
    const QByteArray file = QFile::encodeName(path);
    ISC_STATUS_ARRAY status{};
    if (isc_attach_database(status, short(file.size()), file.constData(), handle, short(dpb.size()),
                            dpb.constData())) {
        if (error)
            *error = statusText(status);
        return false;
    }
    return true;
}

void detach(isc_db_handle* handle)
{
    ISC_STATUS_ARRAY status{};
    isc_detach_database(status, handle);
}

} // namespace

std::optional<bool> ForcedWrites::isOn(const QString& path, QString* error)
{
    isc_db_handle handle = 0;
    if (!attach(path, QByteArray(), &handle, error))
        return std::nullopt;
    const char items[] = {isc_info_forced_writes, isc_info_end};
    char buffer[64] = {};
    ISC_STATUS_ARRAY status{};
    std::optional<bool> on;
    if (isc_database_info(status, &handle, sizeof items, items, sizeof buffer, buffer)) {
        if (error)
            *error = statusText(status);
    } else if (buffer[0] == isc_info_forced_writes) {
        const short length = short(isc_vax_integer(buffer + 1, 2));
        on = isc_vax_integer(buffer + 3, length) != 0;
    }
    detach(&handle);
    return on;
}

bool ForcedWrites::set(const QString& path, bool on, QString* error)
{
    QByteArray extra;
    extra += char(isc_dpb_force_write);
    extra += char(1);
    extra += char(on ? 1 : 0);
    isc_db_handle handle = 0;
    if (!attach(path, extra, &handle, error))
        return false;
    detach(&handle);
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

QString ForcedWrites::importMarker(const QString& path)
{
    return path + QStringLiteral(".pomkari-import");
}

ForcedWrites::ImportMarker::ImportMarker(const QString& storePath) : m_path(importMarker(storePath))
{
}

ForcedWrites::ImportMarker::~ImportMarker()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ForcedWrites::ImportMarker::hold()
{
    if (m_fd >= 0)
        return true;
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return false;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

void ForcedWrites::ImportMarker::remove()
{
    QFile::remove(m_path);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool ForcedWrites::restoreAfterInterruptedImport(const QString& path, QString* error,
                                                 bool* restored)
{
    if (restored)
        *restored = false;
    const QString marker = importMarker(path);
    if (path.isEmpty() || !QFile::exists(marker))
        return true;
    const int fd = ::open(QFile::encodeName(marker).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true; // gone meanwhile
    // A running import holds the marker: its switch is its own business.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return true;
    }
    const bool on = set(path, true, error);
    if (on) {
        flushFile(path);
        QFile::remove(marker);
        if (restored)
            *restored = true;
    }
    ::close(fd);
    return on;
}
