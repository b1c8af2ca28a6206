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

} // namespace ForcedWrites
