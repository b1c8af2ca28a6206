#include "tnef/AttachmentInfo.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

/**
 * Moves @p from to @p to unless something, even a dangling symbolic link,
 * already has that name. QFile::rename would fall back to copying through
 * such a link, which could write outside the folder.
 */
bool moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot refuse to replace by itself; check first.
    struct stat st;
    if (::lstat(dst.constData(), &st) == 0 || errno != ENOENT)
        return false;
    return ::rename(src.constData(), dst.constData()) == 0;
}

} // namespace

AttachmentInfo::AttachmentInfo(const QString& baseFolder) : m_baseFolder(baseFolder) {}

void AttachmentInfo::clear()
{
    m_saveToFileName.clear();
    m_longFileName.clear();
    m_fileName.clear();
    m_title.clear();
    m_pendingComplete = false;
}

QString AttachmentInfo::plainFileName(const QString& name)
{
    const qsizetype cut =
        qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString plain = name.mid(cut + 1);
    for (QChar& c : plain) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    }
    if (plain == QLatin1String(".") || plain == QLatin1String(".."))
        return QString();
    return plain;
}

QString AttachmentInfo::uniquePath(const QString& name) const
{
    const QString plain = plainFileName(name);
    if (plain.isEmpty())
        return QString();
    QString candidate = m_baseFolder + plain;
    if (!isFile(candidate))
        return candidate;

    // Numbered names are built from the short file name, whatever name was
    // asked for. It is made plain first so that the number always survives
    // in the result.
    const QString shortName = plainFileName(m_fileName);
    QString stem = shortName;
    QString extension;
    qsizetype delimiter = shortName.size() - 1;
    while (delimiter >= 0 && shortName.at(delimiter) != QLatin1Char('.') &&
           shortName.at(delimiter) != QLatin1Char('\\') &&
           shortName.at(delimiter) != QLatin1Char(':'))
        --delimiter;
    if (delimiter >= 0 && shortName.at(delimiter) == QLatin1Char('.')) {
        extension = shortName.mid(delimiter);
        if (delimiter > 0)
            stem = shortName.left(delimiter);
    }
    for (qint64 k = 1; isFile(candidate); ++k)
        candidate = m_baseFolder + stem + QString::number(k) + extension;
    return candidate;
}

QString AttachmentInfo::generateSaveToFileName(const QString& fileName)
{
    m_saveToFileName = uniquePath(fileName);
    m_pendingComplete = false;
    return m_saveToFileName;
}

void AttachmentInfo::noteWritten(const QString& path)
{
    m_writtenFiles.append(path);
}

void AttachmentInfo::renameSavedAttachment()
{
    if (m_saveToFileName.isEmpty() || !isFile(m_saveToFileName))
        return;

    QString target = uniquePath(m_longFileName);
    if (target.isEmpty())
        target = uniquePath(m_fileName);
    if (target.isEmpty() && !m_title.isEmpty())
        target = uniquePath(m_title + QLatin1String(".dat"));
    if (!target.isEmpty() && moveWithoutReplacing(m_saveToFileName, target)) {
        const qsizetype i = m_writtenFiles.lastIndexOf(m_saveToFileName);
        if (i >= 0)
            m_writtenFiles[i] = target;
    }
    clear();
}
