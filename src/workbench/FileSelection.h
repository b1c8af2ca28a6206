#pragma once

#include <QString>
#include <QStringList>

/**
 * @short The rules for collecting files into the pending list.
 *
 * The list holds bare file names of one folder. A hidden file is a dot
 * file; a system file is anything that is not a regular file (a device, a
 * socket, a pipe). Neither is ever collected.
 */
namespace FileSelection {

/** Most entries the list takes when files are picked one by one. */
constexpr int MaxPicked = 1000;

/** What a path is, as the selection sees it. */
enum class Kind
{
    Missing,    ///< nothing there, or a folder
    Unreadable, ///< its attributes cannot be read
    System,     ///< not a regular file
    Hidden,     ///< a dot file
    File,       ///< a file that may be collected
};

Kind classify(const QString& path);

/**
 * The names of @p folder's entries @p names (in the file list's order)
 * that are files that may be collected. There is no limit.
 */
QStringList collectAll(const QString& folder, const QStringList& names);

/** Outcome of picking one file. */
enum class PickResult
{
    Ignored,      ///< not an existing file: nothing happens
    Unreadable,   ///< "アトリビュートエラー"
    System,       ///< "システムファイル"
    Hidden,       ///< "非表示ファイル"
    ListFull,     ///< the message of the 1000-entry limit
    AlreadyThere, ///< "すでに選択されています"
    Added,        ///< "選択されました"
};

/** Picks the file @p path into @p pending (by its bare name). */
PickResult pick(const QString& path, QStringList& pending);

/** The status text of a pick result (empty where none is shown). */
QString statusText(PickResult result);

/** The message shown when the list is full. */
QString listFullMessage();

} // namespace FileSelection
