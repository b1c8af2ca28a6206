/*
 * Works out the candidate folders for settings from the XDG environment and the program folder,
 * picks the first existing one as the data folder, and names the settings file after the
 * executable. The constructor cleans the three paths once. locate() checks existence on every
 * call, so its result follows folders created or removed later. Both copy helpers share
 * copyFiles(), which copies only the top-level files of one folder into another.
 */
#include "shell/DataFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const QString DataFolders::ProductSubfolder = QStringLiteral("Orvintel/Pomkari");

namespace {

// Empty input stays empty, so an unavailable folder remains empty. Other paths lose doubled
// separators, "." and ".." parts, and any trailing separator.
QString clean(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

bool isFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Copies hidden and system files too, in name order. Returns true whenever the source holds files,
// even if some copies failed. The destination folder is not created here.
bool copyFiles(const QString& source, const QString& destination, bool overwrite)
{
    const QDir from(source);
    if (source.isEmpty() || !from.exists())
        return false;
    const QFileInfoList files =
        from.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    const QDir to(destination);
    for (const QFileInfo& file : files) {
        const QString target = to.filePath(file.fileName());
        if (QFileInfo::exists(target)) {
            if (!overwrite)
                continue;
            // Copy beside the old file first, so a failed copy keeps it.
            const QString temp = target + QStringLiteral(".copying");
            QFile::remove(temp);
            // If copying to the temporary file fails, the old target is left as it was.
            if (QFile::copy(file.filePath(), temp)) {
                QFile::remove(target);
                QFile::rename(temp, target);
            }
            continue;
        }
        QFile::copy(file.filePath(), target);
    }
    return !files.isEmpty();
}

} // namespace

DataFolders::DataFolders(const QString& perUser, const QString& common, const QString& initial)
    : m_perUser(clean(perUser)), m_common(clean(common)), m_initial(clean(initial))
{
}

DataFolders DataFolders::fromEnvironment(const QString& programFolder,
                                         const QProcessEnvironment& env)
{
    // Relative entries are ignored, as the base-directory convention asks.
    QString userRoot = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    // For example, a relative XDG_CONFIG_HOME of "cfg" with HOME set to /home/u gives
    // /home/u/.config. If HOME is also empty, the per-user folder stays empty.
    if (userRoot.isEmpty() || QDir::isRelativePath(userRoot)) {
        const QString home = env.value(QStringLiteral("HOME"));
        userRoot = home.isEmpty() ? QString() : home + QStringLiteral("/.config");
    }
    QString commonRoot;
    const QStringList dirs =
        env.value(QStringLiteral("XDG_CONFIG_DIRS")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // For example, "rel:/opt/x" gives /opt/x. /etc/xdg applies only when the variable yields no
    // entries at all, so a list of only relative entries leaves the common folder empty.
    for (const QString& dir : dirs) {
        if (!QDir::isRelativePath(dir)) {
            commonRoot = dir;
            break;
        }
    }
    if (dirs.isEmpty())
        commonRoot = QStringLiteral("/etc/xdg");

    const auto below = [](const QString& root) {
        return root.isEmpty() ? QString() : root + QLatin1Char('/') + ProductSubfolder;
    };
    return DataFolders(below(userRoot), below(commonRoot),
                       QDir(programFolder).filePath(QStringLiteral("config")));
}

bool DataFolders::perUserExists() const
{
    return isFolder(m_perUser);
}

bool DataFolders::commonExists() const
{
    return isFolder(m_common);
}

QString DataFolders::locate() const
{
    // The initial folder is returned without any existence check.
    if (perUserExists())
        return m_perUser;
    if (commonExists())
        return m_common;
    return m_initial;
}

QString DataFolders::settingsFileName(const QString& executablePath)
{
    // Only the file name counts, not the directory. For example, "mail.tool" gives "mail.ini",
    // ".hidden" gives ".hidden.ini", and "app" gives "app.ini".
    const QFileInfo info(executablePath);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    const QString base = dot > 0 ? name.left(dot) : name;
    return base + QStringLiteral(".ini");
}

QString DataFolders::settingsFilePath(const QString& dataFolder, const QString& executablePath)
{
    return QDir(dataFolder).filePath(settingsFileName(executablePath));
}

bool CopyFolderFiles(const QString& source, const QString& destination)
{
    return copyFiles(source, destination, false);
}

bool CopyFolderFilesOverwrite(const QString& source, const QString& destination)
{
    return copyFiles(source, destination, true);
}
