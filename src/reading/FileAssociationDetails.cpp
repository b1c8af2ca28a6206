/*
 * Keeps an ordered list of upper-cased extensions and, on request, builds two parallel lists from
 * it: MIME type comments and icons. Callers register extensions with AddFile or AddExtension, then
 * call GetFileIconsAndDescriptions. Each call of GetFileIconsAndDescriptions rebuilds both lists
 * for every registered extension, so index n of each list belongs to the n-th registration.
 */
#include "reading/FileAssociationDetails.h"

#include <QGuiApplication>
#include <QMimeDatabase>

FileAssociationDetails::FileAssociationDetails(int dpi) : m_iconSize(iconSizeForDpi(dpi)) {}

int FileAssociationDetails::iconSizeForDpi(int dpi)
{
    // For example, 96 and 120 dpi give 24, 144 gives 32, and 192 or more gives 48.
    if (dpi <= 120)
        return 24;
    if (dpi < 192)
        return 32;
    return 48;
}

void FileAssociationDetails::AddFile(const QString& fileName)
{
    // The extension runs from the last dot, so "a.tar.gz" registers ".GZ", and "README." registers
    // "." since it is not blank. A name with no dot registers nothing.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        AddExtension(fileName.mid(dot));
}

void FileAssociationDetails::AddExtension(const QString& extension)
{
    const QString upper = extension.toUpper();
    if (!upper.trimmed().isEmpty())
        m_extensions.append(upper);
}

void FileAssociationDetails::Clear()
{
    m_extensions.clear();
}

QString FileAssociationDetails::mimeTypeNameForExtension(const QString& extension)
{
    // Built once and shared by every later call.
    static const QMimeDatabase db;
    // "*.pdf" is matched by extension only. An unknown extension gives the database's default
    // type, application/octet-stream.
    const QString pattern = QLatin1Char('*') + extension.toLower();
    return db.mimeTypeForFile(pattern, QMimeDatabase::MatchExtension).name();
}

void FileAssociationDetails::GetFileIconsAndDescriptions()
{
    static const QMimeDatabase db;
    m_images.clear();
    m_descriptions.clear();
    // Icons need a GUI application (theme lookup); a command-line run gets
    // the type names and null icons.
    const bool canMakeIcons = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    for (const QString& extension : std::as_const(m_extensions)) {
        const QMimeType type = db.mimeTypeForFile(QLatin1Char('*') + extension.toLower(),
                                                  QMimeDatabase::MatchExtension);
        // The type comment is cut to MaxDescriptionLength (80) characters.
        m_descriptions.append(type.comment().left(MaxDescriptionLength));
        QIcon icon;
        // Each theme lookup is tried only if the previous one gave no icon. Without a GUI
        // application, a null icon is still appended, so images keeps one entry per extension.
        if (canMakeIcons) {
            icon = QIcon::fromTheme(type.iconName());
            if (icon.isNull())
                icon = QIcon::fromTheme(type.genericIconName());
            if (icon.isNull())
                icon = QIcon::fromTheme(QStringLiteral("application-octet-stream"));
            if (icon.isNull())
                icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
        }
        m_images.append(icon);
    }
}
