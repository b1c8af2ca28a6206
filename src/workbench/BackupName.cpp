/*
 * Maps the delimiter choices to their strings and back, and builds a backup copy's name from the
 * identification, delimiter, name and date.
 */
#include "workbench/BackupName.h"

namespace {

const char* const kDelimiters[] = {"_", "-", " ", ""};

} // namespace

QString BackupNaming::delimiterForChoice(int index)
{
    if (index < 0 || index > 3)
        return QString();
    return QString::fromLatin1(kDelimiters[index]);
}

int BackupNaming::choiceForDelimiter(const QString& delimiter)
{
    // Only the three non-empty delimiters are searched, so the empty one and any unknown text both
    // give choice 3.
    for (int i = 0; i < 3; ++i) {
        if (delimiter == QLatin1String(kDelimiters[i]))
            return i;
    }
    return 3;
}

QString BackupNaming::targetName(const QString& fileName) const
{
    QString name = header ? identification.trimmed() + delimiter + fileName : fileName;
    if (footer) {
        // The extension is what follows the last dot of the name; a dot in
        // front (a hidden-file name) starts no extension.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        // For "a.b.txt" the dot gives stem "a.b" and extension ".txt"; ".profile" has its dot at 0
        // and keeps the whole name as stem.
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString extension = dot > 0 ? name.mid(dot) : QString();
        name = stem + delimiter + date.toString(QStringLiteral("yyyyMMdd")) + extension;
    }
    return name;
}

bool BackupNaming::isAlreadyMarked(const QString& fileName, const QString& identification)
{
    const QString mark = identification.trimmed();
    return !mark.isEmpty() && fileName.startsWith(mark);
}
