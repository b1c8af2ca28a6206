#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

/**
 * @short Makes an empty store file: the two tables, their keys, the search's
 * candidate index and MAIL_VIEW.
 *
 * The database is created embedded (page size 16384, default character set
 * UTF8) as the program's user, then the statements of the schema scripts
 * db/schema.sql and db/schema-search.sql (compiled into the library) are run
 * one by one. An existing file is never replaced. On failure a half-made file
 * is removed and the reason is returned.
 */
class StoreCreator
{
public:
    /** Creates @p path; returns true on success, else false with @p error set. */
    static bool createStore(const QString& path, QString* error = nullptr);

    /** The statements of both schema scripts, comments removed, in order. */
    static QStringList schemaStatements();

    /**
     * The statements of the script @p resource: comments removed, split at
     * the terminator, which "set term X ;" changes as in isql-fb.
     */
    static QStringList scriptStatements(const QString& resource);

    /**
     * Gives the open store @p db the search's candidate index and the list
     * view that shows message numbers, when it was made without them; what
     * exists is left alone. False with @p error when a statement fails.
     */
    static bool addSearchIndex(QSqlDatabase& db, QString* error = nullptr);
};
