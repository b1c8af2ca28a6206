/*
 * Keeps the files to attach in three lists: m_files in the order they were added, m_named with the
 * newest first, and m_shown, which is rebuilt from m_files after each add. removeShown trims all
 * three in place without a rebuild. clear empties all three, and nameLines writes m_named out.
 */
#include "sending/AttachmentsToSend.h"

#include <QFileInfo>

#include <algorithm>

void AttachmentsToSend::add(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Prepending puts the newest file of a name first, which is what rebuild looks up. Adding
    // /a/x.txt and then /b/x.txt shows two items, and both have the path /b/x.txt.
    m_named.prepend({name, path});
    m_files.append(path);
    rebuild();
}

void AttachmentsToSend::rebuild()
{
    m_shown.clear();
    for (const QString& file : std::as_const(m_files)) {
        const QString name = QFileInfo(file).fileName();
        QString path = file;
        for (const Item& line : std::as_const(m_named)) {
            if (line.name == name) {
                path = line.path;
                break;
            }
        }
        m_shown.append({name, path});
    }
}

void AttachmentsToSend::removeShown(QList<int> rows)
{
    // Sorting and deduplicating removes each row only once and lets the reverse pass below go from
    // the highest row down.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : std::as_const(rows)) {
        if (row < 0 || row >= m_shown.size())
            continue;
        const QString name = m_shown[row].name;
        for (qsizetype i = 0; i < m_named.size(); ++i) {
            if (m_named[i].name == name) {
                m_named.removeAt(i);
                break;
            }
        }
        for (qsizetype i = 0; i < m_files.size(); ++i) {
            if (QFileInfo(m_files[i]).fileName() == name) {
                m_files.removeAt(i);
                break;
            }
        }
    }
    // Removing the highest rows first keeps the lower indices pointing at the same items.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (*it >= 0 && *it < m_shown.size())
            m_shown.removeAt(*it);
    }
}

void AttachmentsToSend::clear()
{
    m_files.clear();
    m_named.clear();
    m_shown.clear();
}

QStringList AttachmentsToSend::nameLines() const
{
    QStringList lines;
    for (const Item& line : m_named)
        lines << QLatin1Char('"') + line.name + QStringLiteral("\",\"") + line.path +
                     QLatin1Char('"');
    return lines;
}
