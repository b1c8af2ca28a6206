#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/**
 * @short The files to attach to every message of a sending run.
 *
 * Three views of the same files, kept the way the attachment panel has
 * always kept them: the collection (paths in the order they were added),
 * a name/path list with the newest file first, and the shown items, rebuilt
 * from the collection after every addition. A shown item takes the path of
 * the newest added file of its name, so two files of the same name both
 * stand for the one added last; the senders read the shown items' paths.
 */
class AttachmentsToSend
{
public:
    struct Item
    {
        QString name;
        QString path;
        bool operator==(const Item&) const = default;
    };

    /** Adds one file and rebuilds the shown items. */
    void add(const QString& path);

    /**
     * Removes the shown items at @p rows: for each, the newest name/path
     * line and the first collected file of that name go too.
     */
    void removeShown(QList<int> rows);

    void clear();

    const QList<Item>& shown() const { return m_shown; }
    /** Paths in the order they were added. */
    const QStringList& files() const { return m_files; }
    /** The name/path list, newest first, as lines "name","path". */
    QStringList nameLines() const;

private:
    void rebuild();

    QStringList m_files;
    QList<Item> m_named; // newest first
    QList<Item> m_shown;
};
