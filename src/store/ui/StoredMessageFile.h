#pragma once

#include <QDateTime>
#include <QString>

class DmLdb;

/**
 * @short Reading a stored message file back, and deleting a stored message.
 */
namespace StoredMessageFile {

struct Retrieved
{
    bool ok = false;
    /** The message shown to the user when not ok. */
    QString error;
    /** Where the file was written: the folder + the stored file name. */
    QString path;
    QString fileName;
    QString extension;
};

/**
 * Reads the data row of (@p id, @p received) and writes its file into
 * @p folder under the stored file name, reduced to a plain file name
 * (no folder part, never "." or ".."). A read failure gives the error's
 * text + "\r\n" + "データベースファイルを設定してください"; a missing data row
 * or an unusable name gives a file error and writes nothing.
 */
Retrieved retrieve(DmLdb& store, const QString& id, const QDateTime& received,
                   const QString& folder);

struct Deleted
{
    bool ok = false;
    QString error;
};

/** Deletes the data row, then the index row, both or neither. */
Deleted remove(DmLdb& store, const QString& id, const QDateTime& received);

/** A stored file name as a plain name: the part after the last "/" or "\". */
QString plainFileName(const QString& name);

} // namespace StoredMessageFile
