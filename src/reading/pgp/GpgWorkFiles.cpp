/*
 * Derives the file names of a decryption. plainFileName cuts a name from a message down to a file
 * name, changeExtension makes the output name, forName puts both in the folder, and readInputName
 * picks an input name that keeps clear of the message files.
 */
#include "reading/pgp/GpgWorkFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString inFolder(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

bool samePath(const QString& a, const QString& b)
{
    // An empty path names nothing, so it never counts as a collision.
    if (a.isEmpty() || b.isEmpty())
        return false;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

QString GpgWorkFiles::plainFileName(const QString& name, const QString& fallback)
{
    // Example: "C:\\mail\\a.asc" and "../a.asc" both give "a.asc"; a name ending in a separator
    // gives empty, and so the fallback.
    QString plain =
        name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    plain.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    if (plain.trimmed().isEmpty() || plain == QLatin1String(".") || plain == QLatin1String(".."))
        return fallback;
    return plain;
}

QString GpgWorkFiles::changeExtension(const QString& name, const QString& extension)
{
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot that is only in a folder part, or no dot at all, means no extension: "a.b/c" gives
    // "a.b/c.txt", while "x.asc" gives "x.txt".
    if (dot <= slash)
        return name + extension;
    return name.left(dot) + extension;
}

GpgWorkFiles GpgWorkFiles::forName(const QString& mailDatDir, const QString& name)
{
    const QString plain = plainFileName(name, QStringLiteral("noname"));
    GpgWorkFiles files;
    files.MLItemFileStr = inFolder(mailDatDir, plain);
    files.DcrMLItemFileStr = inFolder(
        mailDatDir, QStringLiteral("Dcr_") + changeExtension(plain, QStringLiteral(".txt")));
    return files;
}

QString GpgWorkFiles::readInputName(const QString& mailDatDir, const QString& openDialogFile,
                                    const QString& messagePath, const QString& awkMessageFile)
{
    // The empty fallbacks let each source fall through to the next one.
    QString name = plainFileName(openDialogFile, QString());
    if (name.isEmpty())
        name = plainFileName(messagePath, QString());
    if (name.isEmpty())
        name = QStringLiteral("PGP_Message");

    auto collides = [&](const QString& candidate) {
        // Example: reading mail_dat/msg.asc itself collides, so the name becomes "PGP_msg.asc".
        const GpgWorkFiles files = forName(mailDatDir, candidate);
        for (const QString& kept : {messagePath, awkMessageFile}) {
            if (samePath(files.MLItemFileStr, kept) || samePath(files.DcrMLItemFileStr, kept))
                return true;
        }
        return false;
    };
    // Only two paths can collide and each prefix gives a new name, so this ends quickly.
    while (collides(name))
        name.prepend(QStringLiteral("PGP_"));
    return name;
}
