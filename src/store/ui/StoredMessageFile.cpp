/*
 * Copies a stored message's file out of Message_DatTBL into a folder, and deletes a stored
 * message's rows from Message_DatTBL and Message_IdxTbl. retrieve looks up the data row by ID and
 * date, reduces the stored name with plainFileName, and writes the bytes through QSaveFile. remove
 * runs both deletes inside one transaction. Neither throws: each reports through the returned
 * struct, whose ok is set to true only on the final success path.
 */
#include "store/ui/StoredMessageFile.h"

#include "store/DmLdb.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The columns are read by position: 0 is the name, 1 the extension, 2 the file's bytes.
const char* const kSelect = "select Message_FileName,Message_FileExt,MailDat from Message_DatTBL "
                            "where Message_ID = :Message_ID and Message_Date = :Message_Date";
const char* const kDeleteDat =
    "delete from Message_DatTBL where Message_ID = :Message_ID and Message_Date = :Message_Date";
const char* const kDeleteIdx =
    "delete from Message_IdxTbl where Message_ID = :Message_ID and Message_Date = :Message_Date";

// Prefers the driver's own message, and falls back to Qt's combined text when the driver gave
// none.
QString errorText(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace

QString StoredMessageFile::plainFileName(const QString& name)
{
    QString plain = name.trimmed();
    // qMax takes the later of the two separators. With neither, both give -1 and mid(0) keeps the
    // whole name; "a\\b/c.txt" gives "c.txt".
    const int cut = qMax(plain.lastIndexOf(QLatin1Char('/')), plain.lastIndexOf(QLatin1Char('\\')));
    plain = plain.mid(cut + 1);
    if (plain == QLatin1String(".") || plain == QLatin1String(".."))
        plain.clear();
    return plain;
}

StoredMessageFile::Retrieved StoredMessageFile::retrieve(DmLdb& store, const QString& id,
                                                         const QDateTime& received,
                                                         const QString& folder)
{
    Retrieved out;
    // Added only to database failures, never to file errors.
    const QString setStore =
        QStringLiteral("\r\n") + QStringLiteral("データベースファイルを設定してください");
    QSqlDatabase db = store.database();
    if (!db.isOpen()) {
        out.error = store.lastError() + setStore;
        return out;
    }
    QSqlQuery query(db);
    // Only the first row is read, so forward-only is enough.
    query.setForwardOnly(true);
    if (!query.prepare(QString::fromLatin1(kSelect))) {
        out.error = errorText(query.lastError()) + setStore;
        return out;
    }
    query.bindValue(QStringLiteral(":Message_ID"), id);
    query.bindValue(QStringLiteral(":Message_Date"), received);
    if (!query.exec()) {
        out.error = errorText(query.lastError()) + setStore;
        return out;
    }
    // With no row, fileName stays empty, so the check below reports a missing name and path is
    // just the folder.
    const bool found = query.next();
    out.fileName = found ? plainFileName(query.value(0).toString()) : QString();
    out.extension = found ? query.value(1).toString() : QString();
    out.path = QDir(folder).filePath(out.fileName);
    if (out.fileName.isEmpty()) {
        out.error = QStringLiteral("Cannot create file \"%1\". The stored file has no name.")
                        .arg(QDir::toNativeSeparators(out.path));
        return out;
    }
    // The result is not checked; a folder that cannot be made shows up as the open failure below.
    QDir().mkpath(folder);
    // QSaveFile writes to a temporary file and puts it at path only on commit, so a failed write
    // leaves no partial file there.
    QSaveFile file(out.path);
    if (!file.open(QIODevice::WriteOnly)) {
        out.error = QStringLiteral("Cannot create file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(out.path), file.errorString());
        return out;
    }
    // A write error is recorded by QSaveFile and makes commit return false.
    file.write(query.value(2).toByteArray());
    if (!file.commit()) {
        out.error = QStringLiteral("Cannot write file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(out.path), file.errorString());
        return out;
    }
    out.ok = true;
    return out;
}

StoredMessageFile::Deleted StoredMessageFile::remove(DmLdb& store, const QString& id,
                                                     const QDateTime& received)
{
    Deleted out;
    QSqlDatabase db = store.database();
    if (!db.isOpen()) {
        out.error = store.lastError();
        return out;
    }
    // Both rows or neither: an index row is never left without its file.
    if (!db.transaction()) {
        out.error = errorText(db.lastError());
        return out;
    }
    // The data row goes first, then the index row; any failure rolls both back.
    for (const char* sql : {kDeleteDat, kDeleteIdx}) {
        QSqlQuery query(db);
        if (!query.prepare(QString::fromLatin1(sql))) {
            out.error = errorText(query.lastError());
            db.rollback();
            return out;
        }
        query.bindValue(QStringLiteral(":Message_ID"), id);
        query.bindValue(QStringLiteral(":Message_Date"), received);
        if (!query.exec()) {
            out.error = errorText(query.lastError());
            db.rollback();
            return out;
        }
    }
    if (!db.commit()) {
        out.error = errorText(db.lastError());
        db.rollback();
        return out;
    }
    out.ok = true;
    return out;
}
