#pragma once

#include <QString>
#include <QStringList>

/**
 * @short The file masks of the workbench: which names the file list shows.
 *
 * A mask line is either "*.*" at its end (every name matches) or begins
 * with "*." and names an extension; a name matches such a line when its
 * last four characters occur in the line's last four characters, letter
 * case aside. Other lines are ignored.
 */
namespace FileMask {

/** Whether @p name matches one of @p lines, tried in order (each trimmed).
 *  No lines, or no matching line: false. */
bool matches(const QStringList& lines, const QString& name);

/** True for a text that is not empty but holds nothing but ";" and blanks;
 *  the masks box refuses such a text. */
bool isOnlySeparators(const QString& text);

} // namespace FileMask
