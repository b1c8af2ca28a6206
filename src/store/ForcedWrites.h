#pragma once

#include <QString>

#include <optional>

/**
 * @short The forced-writes switch of an embedded store file.
 *
 * With forced writes on (a new store's setting) the engine waits for the
 * disk after every page it writes, which makes storing thousands of
 * messages slow: storing them many to a transaction still writes every
 * page of every blob synchronously. A bulk import may turn the switch off,
 * flush the file itself after each commit (one wait per commit instead of
 * one per page) and turn it back on at the end.
 *
 * Both functions attach to the file on their own, as the program's user
 * (who owns the stores the program creates); call them while the program's
 * own connection to the store is closed.
 */
namespace ForcedWrites {

/** Whether forced writes are on for the embedded store file @p path. */
std::optional<bool> isOn(const QString& path, QString* error = nullptr);

/** Turns forced writes of the embedded store file @p path on or off. */
bool set(const QString& path, bool on, QString* error = nullptr);

/** Flushes the file @p path to the disk (fdatasync). */
bool flushFile(const QString& path, QString* error = nullptr);

/**
 * The marker file beside the store file @p path that says an import turned
 * forced writes off: the store path + ".pomkari-import".
 */
QString importMarker(const QString& path);

/**
 * A running import's hold on the marker file: the marker exists and this
 * process holds an exclusive lock on it. The lock ends with the process,
 * however it ends, so a marker nobody holds was left by an import that
 * was killed.
 */
class ImportMarker
{
public:
    explicit ImportMarker(const QString& storePath);
    ~ImportMarker();
    ImportMarker(const ImportMarker&) = delete;
    ImportMarker& operator=(const ImportMarker&) = delete;

    /** Creates the marker (or takes one left behind) and locks it; false
     *  when it cannot, or another running import holds it. */
    bool hold();
    /** Removes the marker and lets it go. */
    void remove();

private:
    QString m_path;
    int m_fd = -1;
};

/**
 * Puts right a store that an import left with forced writes off when it
 * was killed: when the marker exists and no running import holds it,
 * turns forced writes back on, flushes the file and removes the marker.
 * Call while this program's connection to the store is closed. True when
 * there was nothing to do or it was done (@p restored says which); false
 * with @p error when forced writes could not be turned on (the marker then
 * stays for the next try).
 */
bool restoreAfterInterruptedImport(const QString& path, QString* error = nullptr,
                                   bool* restored = nullptr);

} // namespace ForcedWrites
