/*
 * Turns names taken from a message into plain file names and builds working paths under "<data
 * folder>/mail_dat" and its "2nd" subfolder. It also finds attachment parts of a MimeMessage, by
 * file name or by a name derived from the description, and writes them to disk. Every path built
 * from a caption passes through plainFileName first.
 */
#include "reading/AttachmentFiles.h"

#include "reading/MimeMessage.h"

#include <QDir>

namespace AttachmentFiles {

QString plainFileName(const QString& name)
{
    QString plain = name;
    // The later of the two separators wins, so "a\\b/c.txt" and "a/b\\c.txt" both give "c.txt". A
    // name ending in a separator leaves nothing and falls back below.
    const qsizetype cut =
        std::max(plain.lastIndexOf(QLatin1Char('/')), plain.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        plain = plain.mid(cut + 1);
    QString clean;
    clean.reserve(plain.size());
    for (const QChar c : std::as_const(plain)) {
        // Only C0 control characters and DEL are dropped. All other characters, including spaces
        // inside the name, stay.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            clean += c;
    }
    clean = clean.trimmed();
    // Keep within the usual 255-byte name limit of Linux file systems.
    if (clean.toUtf8().size() > 255) {
        const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
        // An extension is kept only when the dot is not the first character and the extension, dot
        // included, is at most 16 characters. For "x.tar.gz" the kept suffix is ".gz".
        const QString suffix = (dot > 0 && clean.size() - dot <= 16) ? clean.mid(dot) : QString();
        QString base = clean.left(clean.size() - suffix.size());
        // Truncating to 255 characters is only a first bound, since each character takes at least
        // one byte. The loop then chops until the UTF-8 form fits. For example, 300 three-byte
        // kanji plus ".txt" end as 83 kanji (249 bytes) plus ".txt", 253 bytes in all.
        base.truncate(255 - suffix.size());
        while (!base.isEmpty() && (base + suffix).toUtf8().size() > 255)
            base.chop(1);
        clean = base + suffix;
    }
    // "." and ".." would name the folder itself or its parent, so they are replaced just as an
    // empty result is.
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        return QLatin1String(FallbackName);
    return clean;
}

QString AttachmentFileName(const QString& description)
{
    // A description of "image/png" gives "image_png.dat". Only forward slashes are replaced.
    QString name = description + QLatin1String(".dat");
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

QString workingFolder(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("mail_dat"));
}

QString tnefFolder(const QString& dataFolder)
{
    return QDir(workingFolder(dataFolder)).filePath(QStringLiteral("2nd"));
}

QString workingFile(const QString& dataFolder, const QString& caption)
{
    return QDir(workingFolder(dataFolder)).filePath(plainFileName(caption));
}

int findAttachment(const MimeMessage& message, const QString& caption, bool byDescriptionToo)
{
    // Parts are checked in index order, and the first match is returned. Within each part, the
    // file name is compared before the description-derived name.
    for (int i = 0; i < message.partCount(); ++i) {
        if (message.partKind(i) != MimeMessage::PartKind::Attachment)
            continue;
        if (message.partFileName(i) == caption)
            return i;
        if (byDescriptionToo && AttachmentFileName(message.partDescription(i)) == caption)
            return i;
    }
    return -1;
}

bool isTnefPart(const MimeMessage& message, int part)
{
    // A missing part has no content type.
    return message.partContentType(part).contains(QLatin1String("application/ms-tnef"),
                                                  Qt::CaseInsensitive);
}

bool saveAttachmentPart(const MimeMessage& message, int part, const QString& path, QString* error)
{
    // Non-attachment parts are rejected before writing, so a body part cannot be saved through
    // this path.
    if (message.partKind(part) != MimeMessage::PartKind::Attachment) {
        if (error)
            *error = QStringLiteral("no attachment part %1").arg(part);
        return false;
    }
    return message.savePart(part, path, error);
}

bool saveAttachment(const MimeMessage& message, const QString& caption, const QString& path,
                    QString* error, bool byDescriptionToo)
{
    const int index = findAttachment(message, caption, byDescriptionToo);
    if (index < 0) {
        if (error)
            *error = QStringLiteral("attachment not found: %1").arg(caption);
        return false;
    }
    return message.savePart(index, path, error);
}

} // namespace AttachmentFiles
