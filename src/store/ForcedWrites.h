#pragma once

#include <QSqlDatabase>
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
 */
namespace ForcedWrites {

/** Whether forced writes are on for the store open on @p db (MON$DATABASE). */
std::optional<bool> isOn(QSqlDatabase db);

/**
 * Turns forced writes of the embedded store file @p path on or off, through
 * an attachment of its own as the program's user (who owns the stores the
 * program creates).
 */
bool set(const QString& path, bool on, QString* error);

/** Flushes the file @p path to the disk (fdatasync). */
bool flushFile(const QString& path, QString* error);

} // namespace ForcedWrites
