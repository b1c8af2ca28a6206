#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/**
 * One entry of an OLE compound file held in memory: a storage with children
 * or a stream with its bytes.
 */
struct CompoundNode
{
    QString name;
    bool isStorage = false;
    QByteArray data;
    QList<CompoundNode> children;

    /** The direct child called @p childName (names compare without letter case, as in the file
     * format), or nullptr. */
    const CompoundNode* child(const QString& childName) const;
};

/**
 * Reads and writes OLE compound files through libgsf. Reading copies the
 * whole tree into memory under fixed bounds (file size, entry count, depth,
 * bytes per stream and in total), so a damaged, cyclic or oversized file
 * ends in an error instead of a hang or a huge allocation.
 */
class CompoundFile
{
public:
    static constexpr qint64 MaxFileSize = 256 * 1024 * 1024;
    static constexpr int MaxEntries = 20000;
    static constexpr int MaxDepth = 32;

    /** Reads the compound file at @p path. */
    bool read(const QString& path);
    /** Reads a compound file held in @p bytes. */
    bool read(const QByteArray& bytes);

    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    const CompoundNode& root() const { return m_root; }

    /**
     * Writes @p root as a compound file at @p path with the class id
     * @p classId (16 bytes, or empty for none). Returns false and sets
     * @p error when the file cannot be written.
     */
    static bool write(const CompoundNode& root, const QString& path, const QByteArray& classId,
                      QString* error);

private:
    bool readBytes(const QByteArray& bytes);

    CompoundNode m_root;
    QString m_error;
};
