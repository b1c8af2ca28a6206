#pragma once

#include <QString>
#include <QStringList>

/**
 * @short Makes an empty store file: the two tables, their keys and MAIL_VIEW.
 *
 * The database is created embedded (page size 16384, default character set
 * UTF8) as the program's user, then the statements of the schema script
 * db/schema.sql (compiled into the library) are run one by one. An existing
 * file is never replaced. On failure a half-made file is removed and the
 * reason is returned.
 */
class StoreCreator
{
public:
    /** Creates @p path; returns true on success, else false with @p error set. */
    static bool createStore(const QString& path, QString* error = nullptr);

    /** The statements of the schema script, comments removed, in order. */
    static QStringList schemaStatements();
};
