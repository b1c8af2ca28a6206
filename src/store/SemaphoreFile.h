#pragma once

#include <QString>

/**
 * @short The "Semafore" file beside an embedded store file.
 *
 * While the program runs it holds the file open with an exclusive,
 * non-blocking flock, so a second program on the same store folder notices
 * that it is not alone. The lock ends with the process, so a crash leaves
 * no stale lock behind.
 */
class SemaphoreFile
{
public:
    SemaphoreFile() = default;
    SemaphoreFile(const SemaphoreFile&) = delete;
    SemaphoreFile& operator=(const SemaphoreFile&) = delete;
    ~SemaphoreFile();

    /**
     * Opens (or creates) @p folder + "/Semafore" and locks it. Returns
     * Semafore_Flg: true when the lock was taken, false when another
     * program holds it or the file cannot be opened. A file held before is
     * given up first.
     */
    bool AcquireSemaphoreFile(const QString& folder);

    /**
     * Gives up the file of @p folder: closes it and deletes it. Only a file
     * this object holds is deleted, never one another program holds.
     */
    void ReleaseSemaphoreFile(const QString& folder);

    bool Semafore_Flg() const { return m_handle >= 0; }
    /** The folder whose file is held, empty when none is. */
    QString heldFolder() const { return m_folder; }

    static QString fileIn(const QString& folder);

private:
    void closeHandle();

    int m_handle = -1; // SemaforeHandle
    QString m_folder;
};
