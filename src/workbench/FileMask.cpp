/*
 * Decides whether a file name passes the workbench's mask lines, and spots mask text made only of
 * separators.
 */
#include "workbench/FileMask.h"

namespace FileMask {

bool matches(const QStringList& lines, const QString& name)
{
    // An empty or blank name gives an empty tail, which every text contains, so any "*." line
    // matches it.
    const QString tail = name.trimmed().right(4);
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.right(3).contains(QLatin1String("*.*")))
            return true;
        if (line.left(2) == QLatin1String("*.")) {
            // Example: name "Main.FDB" gives tail ".FDB", found in ".fdb" of the line "*.fdb",
            // case aside.
            if (line.right(4).contains(tail, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

bool isOnlySeparators(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c != QLatin1Char(';') && !c.isSpace())
            return false;
    }
    return true;
}

} // namespace FileMask
