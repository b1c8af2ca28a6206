/*
 * Copies one file into a hidden part file beside the target and only then renames it to the target
 * name, so a failed copy never takes the target's place. When the source looks like a Firebird
 * database and the engine can attach to it, the copy is taken while ALTER DATABASE BEGIN/END
 * BACKUP holds the database in backup state. nbackup -F is then run on the copy, which must be
 * opened and queried before it counts as done. Attachment wraps one client-library attachment: it
 * keeps the status vector of the last call, runs single statements in their own transactions and
 * detaches on destruction. Every outcome is returned as a Result carrying an error text.
 */
#include "workbench/FileCopier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <ibase.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Each read moves up to 1 MiB, and progress is reported once per piece written.
constexpr qint64 kChunk = 1 << 20;

/** The text of a Firebird status vector, one message per line. */
QString statusText(const ISC_STATUS* status)
{
    QString text;
    const ISC_STATUS* p = status;
    char buffer[1024];
    // fb_interpret moves p past each cluster it turns into text and returns 0 at the end of the
    // vector; messages are joined with one space.
    while (fb_interpret(buffer, sizeof buffer, &p) > 0) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QString::fromLocal8Bit(buffer);
    }
    return text;
}

bool statusHolds(const ISC_STATUS* status, ISC_STATUS code)
{
    // The vector is a list of clusters: a kind, then its value(s).
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        // Only an isc_arg_gds cluster counts as an error code, so the same number appearing as
        // another kind's value does not match.
        if (kind == isc_arg_gds && *p == code)
            return true;
        // A cstring cluster carries a length and a pointer; every other kind carries a single
        // value.
        p += kind == isc_arg_cstring ? 2 : 1;
    }
    return false;
}

/** One attachment to a database through the client library, detached on
 *  destruction. */
class Attachment
{
public:
    Attachment(const QString& connection, const QString& user, const QString& password)
    {
        QByteArray dpb;
        dpb.append(char(isc_dpb_version1));
        // Each parameter is a tag, one length byte and the bytes; an empty user or password adds
        // no parameter at all.
        auto add = [&dpb](char tag, const QByteArray& value) {
            dpb.append(tag);
            dpb.append(char(value.size()));
            dpb.append(value);
        };
        if (!user.isEmpty())
            add(isc_dpb_user_name, user.toUtf8());
        if (!password.isEmpty())
            add(isc_dpb_password, password.toUtf8());
        const QByteArray name = QFile::encodeName(connection);
        // When the attach fails, m_error takes the text while m_status keeps the vector that
        // failedWith() examines.
        if (isc_attach_database(m_status, 0, name.constData(), &m_db, short(dpb.size()),
                                dpb.constData()))
            m_error = statusText(m_status);
    }
    ~Attachment()
    {
        if (m_db) {
            // A separate status array keeps the detach result from overwriting the one the last
            // call left.
            ISC_STATUS_ARRAY status;
            isc_detach_database(status, &m_db);
        }
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    bool isOpen() const { return m_db != 0; }
    QString error() const { return m_error; }
    bool failedWith(ISC_STATUS code) const { return statusHolds(m_status, code); }

    /** Runs one statement in a transaction of its own and commits it. */
    bool execute(const char* sql, bool readOnly = false)
    {
        isc_tr_handle tr = 0;
        // Writes run in a waiting concurrency transaction; the read-only check uses read committed
        // instead.
        const char writeTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency,
                                 isc_tpb_wait};
        const char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                isc_tpb_rec_version};
        const char* tpb = readOnly ? readTpb : writeTpb;
        const short tpbLength = readOnly ? sizeof readTpb : sizeof writeTpb;
        if (isc_start_transaction(m_status, &tr, 1, &m_db, tpbLength, tpb)) {
            m_error = statusText(m_status);
            return false;
        }
        if (isc_dsql_execute_immediate(m_status, &m_db, &tr, 0, sql, SQL_DIALECT_V6, nullptr)) {
            m_error = statusText(m_status);
            // The rollback gets its own status array, so m_status still holds the statement's
            // failure.
            ISC_STATUS_ARRAY status;
            isc_rollback_transaction(status, &tr);
            return false;
        }
        if (isc_commit_transaction(m_status, &tr)) {
            m_error = statusText(m_status);
            return false;
        }
        return true;
    }

private:
    ISC_STATUS_ARRAY m_status{};
    isc_db_handle m_db = 0;
    QString m_error;
};

/** Copies the bytes of @p source into the open @p out. */
bool copyBytes(const QString& source, QFile& out, const FileCopier::Progress& progress,
               QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    const qint64 total = in.size();
    qint64 done = 0;
    // The buffer is allocated once and reused for every piece; a read of 0 bytes ends the loop at
    // end of file.
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            *error = in.errorString();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            *error = out.errorString();
            return false;
        }
        done += n;
        if (progress)
            progress(done, total);
    }
    // Flushing here makes a write error that was still buffered surface as this copy's failure.
    if (!out.flush()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

/** Puts the complete copy @p from under the name @p to. */
bool putInPlace(const QString& from, const QString& to, bool overwrite, QString* error)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (overwrite) {
        // Replacing is asked for, so std::rename is used; on failure the C library's errno text
        // becomes the error.
        if (std::rename(f.constData(), t.constData()) == 0)
            return true;
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // QFile::rename never replaces a file: one that has come into being
    // meanwhile is not overwritten without being asked.
    if (QFile::rename(from, to))
        return true;
    *error = QFileInfo::exists(to) ? QStringLiteral("コピー先に同じ名前のファイルがあります")
                                   : QStringLiteral("コピー先に書き込めません");
    return false;
}

} // namespace

bool FileCopier::isFirebirdDatabase(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(20);
    if (head.size() < 20)
        return false;
    // Reads a little-endian 16-bit value from two header bytes.
    auto u16 = [&head](int at) { return quint16(quint8(head[at]) | (quint8(head[at + 1]) << 8)); };
    // The header page: page type 1; the page size at 16; the on-disk
    // structure version at 18, marked as Firebird's by its top bit.
    const quint16 pageSize = u16(16);
    // A power of two has one bit set, so pageSize & (pageSize - 1) is 0; e.g. 8192 passes and 3000
    // fails.
    const bool sizeOk = pageSize >= 1024 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0;
    return head[0] == 1 && sizeOk && (u16(18) & 0x8000);
}

QString FileCopier::connectionFor(const QString& source) const
{
    // A live database whose file resolves to the same canonical path supplies its connection
    // string; any other source is attached by its canonical path.
    const QString canonical = QFileInfo(source).canonicalFilePath();
    for (const LiveDatabase& db : m_live) {
        if (!db.filePath.isEmpty() && QFileInfo(db.filePath).canonicalFilePath() == canonical)
            return db.connection;
    }
    return canonical;
}

bool FileCopier::canOpenDatabase(const QString& connection, QString* error) const
{
    Attachment db(connection, m_user, m_password);
    // Opening alone is not taken as proof: a read-only transaction must also run a query over the
    // system table of relations.
    if (!db.isOpen() || !db.execute("execute block as declare n integer; begin "
                                    "select count(*) from RDB$RELATIONS into :n; end",
                                    true)) {
        *error = db.error();
        return false;
    }
    return true;
}

FileCopier::Result FileCopier::copy(const QString& source, const QString& target, bool overwrite,
                                    const Progress& progress) const
{
    Result result;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile()) {
        result.error = QStringLiteral("コピー元のファイルがありません");
        return result;
    }
    const QFileInfo targetInfo(target);
    // The same-file check comes first, so a target that is the source itself is refused even with
    // overwrite.
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == sourceInfo.canonicalFilePath()) {
        result.error = QStringLiteral("コピー元とコピー先が同じファイルです");
        return result;
    }
    if (!overwrite && targetInfo.exists()) {
        result.error = QStringLiteral("コピー先に同じ名前のファイルがあります");
        return result;
    }
    if (!targetInfo.absoluteDir().exists()) {
        result.error = QStringLiteral("コピー先のフォルダーがありません");
        return result;
    }

    // The part file sits in the target's own folder, so the final rename stays inside one folder
    // and the target name never shows a partial copy; QTemporaryFile fills in the XXXXXX.
    QTemporaryFile part(targetInfo.absoluteDir().filePath(QLatin1Char('.') + targetInfo.fileName() +
                                                          QStringLiteral(".XXXXXX.part")));
    if (!part.open()) {
        result.error = QStringLiteral("コピー先に書き込めません（%1）").arg(part.errorString());
        return result;
    }

    const bool database = isFirebirdDatabase(source);
    bool asDatabase = false;
    if (database) {
        Attachment db(connectionFor(source), m_user, m_password);
        if (!db.isOpen() && db.failedWith(isc_already_opened)) {
            // Another program's engine holds the file and may be writing
            // it: a copy of it would not be trusted.
            result.error =
                QStringLiteral("データベースが他のプログラムで使用中です（%1）").arg(db.error());
            return result;
        }
        // A file this engine cannot open for another reason (a structure it
        // does not read, a damaged file, other users) is copied as it is.
        if (db.isOpen()) {
            if (!db.execute("ALTER DATABASE BEGIN BACKUP")) {
                result.error = QStringLiteral("データベースをバックアップ状態にできません（%1）")
                                   .arg(db.error());
                return result;
            }
            QString error;
            const bool copied = copyBytes(source, part, progress, &error);
            // END BACKUP runs whether or not the copy worked, so the source leaves backup state; a
            // copy error is still reported before an END BACKUP error.
            const bool ended = db.execute("ALTER DATABASE END BACKUP");
            if (!copied) {
                result.error = QStringLiteral("コピーできません（%1）").arg(error);
                return result;
            }
            if (!ended) {
                result.error =
                    QStringLiteral("データベースのバックアップ状態を終えられません（%1）")
                        .arg(db.error());
                return result;
            }
            asDatabase = true;
        }
    }
    // Files that are not databases, and databases this engine could not attach to, get a plain
    // byte copy.
    if (!asDatabase) {
        QString error;
        if (!copyBytes(source, part, progress, &error)) {
            result.error = QStringLiteral("コピーできません（%1）").arg(error);
            return result;
        }
    }
    // Closing first lets the permissions, the modification time and nbackup act on a complete
    // file; failures of the two metadata steps are ignored.
    part.close();
    QFile::setPermissions(part.fileName(), sourceInfo.permissions());
    if (QFile copyFile(part.fileName()); copyFile.open(QIODevice::ReadWrite))
        copyFile.setFileTime(sourceInfo.lastModified(), QFileDevice::FileModificationTime);

    if (asDatabase) {
        // The copy still says it is in backup mode; nbackup -F clears that.
        QProcess fixup;
        // Merged channels put the tool's error output into readAll() for the message;
        // waitForFinished(-1) waits without a time limit.
        fixup.setProcessChannelMode(QProcess::MergedChannels);
        fixup.start(m_nbackup, {QStringLiteral("-F"), part.fileName()});
        const bool ran = fixup.waitForFinished(-1) && fixup.exitStatus() == QProcess::NormalExit &&
                         fixup.exitCode() == 0;
        if (!ran) {
            const QString why = fixup.error() == QProcess::FailedToStart
                                    ? QStringLiteral("%1 が見つかりません").arg(m_nbackup)
                                    : QString::fromLocal8Bit(fixup.readAll()).trimmed();
            result.error = QStringLiteral("コピーしたデータベースを整えられません（%1）").arg(why);
            return result;
        }
        QString error;
        // The copy is checked the same way as the source: it is attached by its path and queried
        // read-only.
        if (!canOpenDatabase(part.fileName(), &error)) {
            result.error = QStringLiteral("コピーしたデータベースが開けません（%1）").arg(error);
            return result;
        }
        // Only the database path sets verifiedDatabase; a plain copy leaves it false.
        result.verifiedDatabase = true;
    }

    QString error;
    if (!putInPlace(part.fileName(), target, overwrite, &error)) {
        result.error = error;
        return result;
    }
    // Auto-removal stays on for every earlier return, so a failed copy leaves no part file; it is
    // turned off only once the file carries the target name.
    part.setAutoRemove(false);
    result.ok = true;
    return result;
}
