/*
 * Sorts a path into the kinds of entry the pending list takes or refuses. The list is built either
 * all at once from a folder's names or one pick at a time, and each pick's outcome becomes status
 * text. classify lies under both paths; only pick keeps the 1000-entry limit and refuses duplicate
 * names.
 */
#include "workbench/FileSelection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace FileSelection {

Kind classify(const QString& path)
{
    struct stat st
    {
    };
    // The entry itself: a link is judged by what it points to, as the file
    // list shows it, but a dangling link is no file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // Only a vanished entry or a broken path counts as missing; any other stat failure goes to
        // lstat, so an entry that exists but cannot be followed or examined is Unreadable.
        if (errno == ENOENT || errno == ENOTDIR)
            return Kind::Missing;
        // It is there (the folder listed it) but cannot be examined.
        struct stat lst
        {
        };
        return ::lstat(QFile::encodeName(path).constData(), &lst) == 0 ? Kind::Unreadable
                                                                       : Kind::Missing;
    }
    // Folders count as Missing, so neither collecting nor picking ever takes them.
    if (S_ISDIR(st.st_mode))
        return Kind::Missing;
    if (!S_ISREG(st.st_mode))
        return Kind::System;
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        return Kind::Hidden;
    return Kind::File;
}

QStringList collectAll(const QString& folder, const QStringList& names)
{
    QStringList files;
    const QDir dir(folder);
    for (const QString& name : names) {
        if (classify(dir.filePath(name)) == Kind::File)
            files.append(name);
    }
    return files;
}

PickResult pick(const QString& path, QStringList& pending)
{
    switch (classify(path)) {
    case Kind::Missing:
        return PickResult::Ignored;
    case Kind::Unreadable:
        return PickResult::Unreadable;
    case Kind::System:
        return PickResult::System;
    case Kind::Hidden:
        return PickResult::Hidden;
    case Kind::File:
        break;
    }
    // The limit is checked before duplicates, so on a full list even a name already there gives
    // ListFull.
    if (pending.size() >= MaxPicked)
        return PickResult::ListFull;
    const QString name = QFileInfo(path).fileName();
    if (pending.contains(name))
        return PickResult::AlreadyThere;
    pending.append(name);
    return PickResult::Added;
}

QString statusText(PickResult result)
{
    switch (result) {
    case PickResult::Unreadable:
        return QStringLiteral("アトリビュートエラー");
    case PickResult::System:
        return QStringLiteral("システムファイル");
    case PickResult::Hidden:
        return QStringLiteral("非表示ファイル");
    case PickResult::AlreadyThere:
        return QStringLiteral("すでに選択されています");
    case PickResult::Added:
        return QStringLiteral("選択されました");
    // These two show no status text here; ListFull is shown through listFullMessage instead.
    case PickResult::Ignored:
    case PickResult::ListFull:
        break;
    }
    return QString();
}

QString listFullMessage()
{
    return QStringLiteral("選択ファイル数が1000になりました\r\nこれ以上選択できません");
}

} // namespace FileSelection
