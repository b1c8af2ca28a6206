#include "store/SemaphoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SemaphoreFile::~SemaphoreFile()
{
    closeHandle();
}

QString SemaphoreFile::fileIn(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("Semafore"));
}

void SemaphoreFile::closeHandle()
{
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
    m_folder.clear();
}

bool SemaphoreFile::AcquireSemaphoreFile(const QString& folder)
{
    closeHandle();
    const QByteArray path = QFile::encodeName(fileIn(folder));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) // an existing file we may only read locks as well
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_handle = fd;
    m_folder = QFileInfo(folder).absoluteFilePath();
    return true;
}

void SemaphoreFile::ReleaseSemaphoreFile(const QString& folder)
{
    if (m_handle < 0 || QFileInfo(folder).absoluteFilePath() != m_folder)
        return;
    // Delete while still holding the lock, so no other program can take
    // the file between our close and our delete and then lose it.
    QFile::remove(fileIn(folder));
    closeHandle();
}
