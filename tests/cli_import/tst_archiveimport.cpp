// ArchiveImport as a library piece: progress through its callback, a
// cancel that stops between messages and keeps what was committed, the
// forced-writes marker held while it runs.

#include "../store/StoreTestSupport.h"

#include "shell/ParameterTable.h"
#include "store/ArchiveImport.h"
#include "store/ForcedWrites.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Each number yields its own subject, body text and Message-ID, so every file becomes a separate
// row. The subject is sent as a UTF-8 Base64 encoded-word, and the body line is repeated twenty
// times.
QByteArray message(int number)
{
    return "From: taro@example.jp\r\nTo: hanako@example.jp\r\nSubject: =?UTF-8?B?" +
           QStringLiteral("件名 %1").arg(number).toUtf8().toBase64() +
           "?=\r\nDate: Tue, 5 Mar 2024 10:20:30 +0900\r\nMessage-ID: <lib" +
           QByteArray::number(number) +
           "@example.jp>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=UTF-8\r\n\r\n" +
           QStringLiteral("本文 %1\r\n").arg(number).toUtf8().repeated(20);
}

} // namespace

// The Maildir built in initTestCase is shared by every test, while init gives each test function a
// store file of its own, so rows from one test never show up in another's counts.
class TestArchiveImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void progressReachesTheEnd();
    void cancelKeepsWhatWasCommitted();
    void storeThatCannotBeOpened();
    void markerIsHeldWhileImporting();

private:
    int count(const QString& table);

    StoreTestFolder m_folder;
    QString m_store;
    QString m_maildir;
    // This is the sum of the sizes of the message files only. The readme in the notes folder is
    // left out, because the import is expected to count neither it nor the missing path in
    // totalBytes or doneBytes.
    qint64 m_maildirBytes = 0;
    // The cancel test's thresholds of 40 and 45 written messages rely on this being well above
    // them.
    static constexpr int Total = 300;
    // This is incremented by init, so the stores are named lib1.fdb, lib2.fdb and so on, one per
    // test function.
    int m_storeNumber = 0;
};

void TestArchiveImport::initTestCase()
{
    m_maildir = m_folder.filePath(QStringLiteral("Maildir"));
    QVERIFY(QDir().mkpath(m_maildir + QStringLiteral("/cur")));
    for (int i = 0; i < Total; ++i) {
        // Names follow the Maildir "cur" form with flags after ":2,". The numeric part differs for
        // each i, so no file overwrites another.
        QFile f(m_maildir + QStringLiteral("/cur/%1.M%1P1.host:2,S").arg(1700000000 + i));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray bytes = message(i);
        QCOMPARE(f.write(bytes), bytes.size());
        m_maildirBytes += bytes.size();
    }
    // The folder holds one file that is not a message. The progress test passes it in and expects
    // it counted as ignored, not failed.
    QVERIFY(QDir().mkpath(m_folder.filePath(QStringLiteral("notes"))));
    QFile notes(m_folder.filePath(QStringLiteral("notes/readme.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a message");
}

void TestArchiveImport::init()
{
    m_store = m_folder.createStore(QStringLiteral("lib%1.fdb").arg(++m_storeNumber));
}

int TestArchiveImport::count(const QString& table)
{
    // A fresh connection is opened on each call, so the count reflects what the import committed.
    // It returns -1 if the store cannot be opened or the query fails, and any comparison then
    // reports that.
    DmLdb store;
    store.setStoreLocation(QString(), m_store);
    if (!store.DataModuleCreate())
        return -1;
    QSqlQuery q(store.database());
    const int n = q.exec(QStringLiteral("select count(*) from ") + table) && q.next()
                      ? q.value(0).toInt()
                      : -1;
    // The query's result is released before its connection is closed.
    q.finish();
    store.close();
    return n;
}

void TestArchiveImport::progressReachesTheEnd()
{
    ArchiveImport::Options options;
    options.path = m_store;
    ArchiveImport archiveImport(options);
    // The list is appended under a lock, so the test does not depend on which thread calls
    // onProgress.
    std::mutex mutex;
    QList<ArchiveImport::Progress> seen;
    QStringList failures;
    archiveImport.onProgress = [&](const ArchiveImport::Progress& p) {
        std::lock_guard lock(mutex);
        seen << p;
    };
    archiveImport.onFailure = [&](const QString& where, const QString& reason) {
        failures << where + QStringLiteral(": ") + reason;
    };
    ParameterTable parameters;
    // There are three inputs: 300 messages, one non-message file and a path that does not exist.
    // The expected result is 300 stored, 1 ignored and 1 failed, with the failure reported under
    // the missing path.
    const ArchiveImport::Summary summary = archiveImport.run(
        {m_maildir, m_folder.filePath(QStringLiteral("notes")), QStringLiteral("/no/such.eml")},
        parameters);

    QCOMPARE(summary.status, ArchiveImport::Status::Done);
    QCOMPARE(summary.stored, Total);
    QCOMPARE(summary.failed, 1);
    QCOMPARE(summary.ignored, 1);
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures.first().startsWith(QStringLiteral("/no/such.eml: ")));
    QCOMPARE(summary.totalBytes, m_maildirBytes);
    // One report per message and one at the end; bytes never go back.
    QVERIFY(seen.size() >= Total + 1);
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY(seen.at(i).doneBytes >= seen.at(i - 1).doneBytes);
    // The first report already names a message file, so reports carry the path being worked on.
    QVERIFY(seen.first().current.contains(QStringLiteral("/cur/")));
    QCOMPARE(seen.last().doneBytes, m_maildirBytes);
    QCOMPARE(seen.last().written, Total);
    // The row count confirms that summary.stored matches what was really committed.
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), Total);
}

void TestArchiveImport::cancelKeepsWhatWasCommitted()
{
    ArchiveImport::Options options;
    options.path = m_store;
    // With batches of ten, a cancel requested once 45 are written still leaves at least the 40 of
    // four whole batches committed. This is the lower bound checked below.
    options.batchSize = 10;
    ArchiveImport archiveImport(options);
    archiveImport.onProgress = [&](const ArchiveImport::Progress& p) {
        // The cancel is requested from inside the callback; the run then stops between messages
        // and reports Cancelled instead of Done.
        if (p.written >= 45)
            archiveImport.cancel();
    };
    ParameterTable parameters;
    const ArchiveImport::Summary summary = archiveImport.run({m_maildir}, parameters);

    QCOMPARE(summary.status, ArchiveImport::Status::Cancelled);
    QVERIFY2(summary.stored >= 40 && summary.stored < Total,
             qPrintable(QString::number(summary.stored)));
    // What the summary counts as stored is in the store, whole.
    QCOMPARE(count(QStringLiteral("Message_IdxTbl")), summary.stored);
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), summary.stored);

    // Running it again completes it.
    ArchiveImport again(options);
    const ArchiveImport::Summary rest = again.run({m_maildir}, parameters);
    QCOMPARE(rest.status, ArchiveImport::Status::Done);
    QCOMPARE(rest.stored + rest.updated, Total);
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), Total);
}

void TestArchiveImport::storeThatCannotBeOpened()
{
    ArchiveImport::Options options;
    // The folder "missing" is never created, so the store cannot be opened. The run must report
    // StoreNotOpened with a reason and store nothing.
    options.path = m_folder.filePath(QStringLiteral("missing/store.fdb"));
    ArchiveImport archiveImport(options);
    ParameterTable parameters;
    const ArchiveImport::Summary summary = archiveImport.run({m_maildir}, parameters);
    QCOMPARE(summary.status, ArchiveImport::Status::StoreNotOpened);
    QVERIFY(!summary.error.isEmpty());
    QCOMPARE(summary.stored, 0);
}

namespace {

/** Whether some open file holds the lock on @p path (a new lock cannot be had). */
bool lockedElsewhere(const QString& path)
{
    // A marker that does not exist counts as not locked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes flock fail at once instead of waiting. flock locks belong to the open file, so
    // a lock taken by the import in this same process still blocks this descriptor. The probe's
    // own lock is dropped when the file is closed.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

} // namespace

void TestArchiveImport::markerIsHeldWhileImporting()
{
    // While forced writes are off, the marker beside the store is locked, so
    // that opening the store elsewhere meanwhile does not take it for one a
    // killed import left behind; at the end both are put back.
    QVERIFY(ForcedWrites::set(m_store, true));
    const QString marker = ForcedWrites::importMarker(m_store);
    ArchiveImport::Options options;
    options.path = m_store;
    options.batchSize = 20;
    ArchiveImport archiveImport(options);
    std::mutex mutex;
    int checked = 0;
    int held = 0;
    archiveImport.onProgress = [&](const ArchiveImport::Progress& p) {
        // Reports before the first commit and the final report are skipped. The marker is only
        // expected to be held between them.
        if (p.written == 0 || p.written >= Total)
            return;
        std::lock_guard lock(mutex);
        ++checked;
        // Every checked report must find the marker present and locked, which is why held must
        // equal checked.
        if (QFile::exists(marker) && lockedElsewhere(marker))
            ++held;
    };
    ParameterTable parameters;
    const ArchiveImport::Summary summary = archiveImport.run({m_maildir}, parameters);

    QCOMPARE(summary.status, ArchiveImport::Status::Done);
    QVERIFY(checked > 0);
    QCOMPARE(held, checked);
    // Once the run is done, the marker is gone and forced writes are back on.
    QVERIFY(!QFile::exists(marker));
    QCOMPARE(ForcedWrites::isOn(m_store), std::optional<bool>(true));
}

QTEST_GUILESS_MAIN(TestArchiveImport)
#include "tst_archiveimport.moc"
