/*
 * Drives BackupRun and FileCopier against real folders, with a fresh temporary directory for each
 * test. Each BackupRun test writes source files and builds a run from a list of names, a source
 * folder, a backup folder and a BackupNaming. It then calls run() with Hooks that record status
 * texts, copied cursor positions or overwrite answers. Last, it checks pending(), processed(),
 * failures(), summary() and the bytes on disk. The FileCopier tests call copy() directly to check
 * that existing targets are refused, that a file is never copied onto itself, that a failed read
 * leaves nothing behind and that progress is reported.
 */
#include "workbench/BackupRun.h"
#include "workbench/FileCopier.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

/**
 * The copy run on real folders: what is copied, under which name, what
 * stays pending and what the status text says.
 */
class TestBackupRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void copiesUnderDecoratedNamesAndSkipsMarkedOnes();
    void existingTarget_data();
    void existingTarget();
    void vanishedSourceStaysPendingSilently();
    void emptyIdentificationMarksNothing();
    void unwritableTargetIsReportedAndStaysPending();
    void refusesWithoutBackupFolder();
    void copierLeavesNoHalfFile();
    void copierNeverCopiesAFileOntoItself();
    void largeFileReportsProgress();

private:
    // A QVERIFY failure here only returns from this helper; the calling test goes on and then
    // fails on the missing bytes.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Returns an empty array when the file cannot be opened, so a missing copy shows up as a
    // comparison mismatch.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // header puts the identification and the delimiter before the name. footer puts the delimiter
    // and the fixed date before the extension, as the expected processed names show.
    BackupNaming naming(bool header, bool footer) const
    {
        BackupNaming n;
        n.header = header;
        n.footer = footer;
        n.identification = QStringLiteral("【完了】");
        n.delimiter = QStringLiteral("_");
        n.date = QDate(2024, 1, 15);
        return n;
    }

    // Held by pointer so init() can replace it before every test, which deletes the previous
    // temporary directory and everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_source;
    QString m_backup;
};

void TestBackupRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_source = m_dir->filePath(QStringLiteral("source"));
    m_backup = m_dir->filePath(QStringLiteral("backup"));
    QDir().mkpath(m_source);
    QDir().mkpath(m_backup);
}

void TestBackupRun::copiesUnderDecoratedNamesAndSkipsMarkedOnes()
{
    write(m_source + "/store.fdb", "store bytes");
    write(m_source + "/【完了】_old.fdb", "old");
    write(m_source + "/notes.txt", "notes");
    // The third name has spaces around it and is still found and copied as notes.txt. The second
    // already begins with the identification and the delimiter, so it is skipped and left pending.
    BackupRun run({"store.fdb", "【完了】_old.fdb", " notes.txt "}, m_source, m_backup,
                  naming(true, true));
    QVERIFY(run.refusal().isEmpty());
    QStringList statuses;
    QList<int> copiedAt;
    BackupRun::Hooks hooks;
    hooks.stepDone = [&](const QString& s) { statuses << s; };
    hooks.copied = [&](int k, const QString&) { copiedAt << k; };
    run.run(hooks);

    QCOMPARE(run.pending(), QStringList{"【完了】_old.fdb"});
    // store.fdb is copied at cursor 0 and leaves the list, so the marked name moves up to 0.
    // Skipping it moves the cursor to 1, where notes.txt now sits and is copied there.
    QCOMPARE(run.processed(),
             (QStringList{"【完了】_store_20240115.fdb", "【完了】_notes_20240115.txt"}));
    // The cursor stays on a copied entry: the next one has moved up to it.
    QCOMPARE(copiedAt, (QList<int>{0, 1}));
    // The skipped name still gets a step status, so three names give three statuses.
    QCOMPARE(statuses, (QStringList{"【1/3件】　処理しました", "【2/3件】　処理しました",
                                    "【3/3件】　処理しました"}));
    QCOMPARE(read(m_backup + "/【完了】_store_20240115.fdb"), QByteArray("store bytes"));
    QCOMPARE(read(m_backup + "/【完了】_notes_20240115.txt"), QByteArray("notes"));
    // No failure is recorded. The count after this also includes hidden entries, so a leftover
    // temporary file would raise it above two.
    QVERIFY(run.failures().isEmpty());
    // Nothing but the copies is left in the backup folder.
    QCOMPARE(QDir(m_backup).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestBackupRun::existingTarget_data()
{
    // Each row runs existingTarget once, with the answer that askOverwrite will give.
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes: copied over") << true;
    QTest::newRow("no: stays pending") << false;
}

void TestBackupRun::existingTarget()
{
    QFETCH(bool, answer);
    write(m_source + "/store.fdb", "new");
    // With header only, the target name has no date, so this earlier file in the backup folder
    // collides with it.
    write(m_backup + "/【完了】_store.fdb", "old");
    BackupRun run({"store.fdb"}, m_source, m_backup, naming(true, false));
    QStringList asked;
    BackupRun::Hooks hooks;
    hooks.askOverwrite = [&](const QString& target) {
        asked << target;
        return answer;
    };
    run.run(hooks);
    // The hook is asked exactly once, with the full target path rather than the bare name.
    QCOMPARE(asked, QStringList{QDir(m_backup).filePath("【完了】_store.fdb")});
    QCOMPARE(read(m_backup + "/【完了】_store.fdb"),
             answer ? QByteArray("new") : QByteArray("old"));
    // Declining is not a failure: the name just stays pending and nothing counts as processed.
    QCOMPARE(run.pending().isEmpty(), answer);
    QCOMPARE(run.processed().size(), answer ? 1 : 0);
    QVERIFY(run.failures().isEmpty());
}

void TestBackupRun::vanishedSourceStaysPendingSilently()
{
    write(m_source + "/b.fdb", "b");
    // gone.fdb is never written, so its source is missing when its step comes.
    BackupRun run({"gone.fdb", "b.fdb"}, m_source, m_backup, naming(true, false));
    QStringList statuses;
    BackupRun::Hooks hooks;
    hooks.stepDone = [&](const QString& s) { statuses << s; };
    run.run(hooks);
    QCOMPARE(run.pending(), QStringList{"gone.fdb"});
    QCOMPARE(run.processed(), QStringList{"【完了】_b.fdb"});
    // The missing file emits no status, but b.fdb's status still counts it, reporting step 2 of 2.
    QCOMPARE(statuses, QStringList{"【2/2件】　処理しました"});
}

void TestBackupRun::emptyIdentificationMarksNothing()
{
    write(m_source + "/store.fdb", "s");
    BackupNaming n = naming(false, true);
    // With an empty identification every name would begin with it, so none may be treated as
    // already marked. store.fdb is therefore copied, and with no header it gets only the date
    // footer.
    n.identification.clear();
    BackupRun run({"store.fdb"}, m_source, m_backup, n);
    // Default-constructed hooks: the run must work with no callbacks set.
    run.run({});
    QCOMPARE(run.processed(), QStringList{"store_20240115.fdb"});
}

void TestBackupRun::unwritableTargetIsReportedAndStaysPending()
{
    write(m_source + "/store.fdb", "s");
    // A folder nobody may write into; the super-user writes anywhere on a
    // writable file system, so it gets a read-only one instead.
    QString target = m_dir->filePath(QStringLiteral("locked"));
    QDir().mkpath(target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner);
    // If the folder is still writable despite its permissions, the process can override them.
    // /proc, which refuses new files, is used instead.
    if (::access(QFile::encodeName(target).constData(), W_OK) == 0)
        target = QStringLiteral("/proc");
    BackupRun run({"store.fdb"}, m_source, target, naming(true, false));
    QStringList statuses;
    BackupRun::Hooks hooks;
    hooks.stepDone = [&](const QString& s) { statuses << s; };
    run.run(hooks);
    // Permissions are restored before any check can fail, so the temporary directory can still be
    // removed.
    QFile::setPermissions(m_dir->filePath(QStringLiteral("locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(run.pending(), QStringList{"store.fdb"});
    QVERIFY(run.processed().isEmpty());
    // One failure is recorded. The status names the file with the reason after it in brackets, and
    // the summary begins with the failed count out of the total.
    QCOMPARE(run.failures().size(), 1);
    QCOMPARE(statuses.size(), 1);
    QVERIFY2(
        statuses[0].startsWith(QStringLiteral("【1/1件】　コピーできませんでした：store.fdb（")),
        qPrintable(statuses[0]));
    QVERIFY(run.summary().startsWith(QStringLiteral("【1件中 1件】　コピーできませんでした：")));
}

void TestBackupRun::refusesWithoutBackupFolder()
{
    // An empty backup path is refused with a fixed message, before any copying.
    QCOMPARE(BackupRun({"a"}, m_source, QString(), naming(true, false)).refusal(),
             QStringLiteral("バックアップ先のフォルダーを設定してください"));
    // A folder that does not exist is refused with a message that starts with a fixed text;
    // whatever follows that text is not checked.
    QVERIFY(BackupRun({"a"}, m_source, m_dir->filePath("nowhere"), naming(true, false))
                .refusal()
                .startsWith(QStringLiteral("バックアップ先のフォルダーがありません")));
}

void TestBackupRun::copierLeavesNoHalfFile()
{
    // A copy that fails half way (the source cannot be read) leaves
    // neither the target nor a temporary file behind.
    const FileCopier::Result r =
        FileCopier().copy(QStringLiteral("/proc/self/mem"), m_backup + "/mem", false);
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    // System entries are counted too, so any temporary file left behind would show.
    QVERIFY(QDir(m_backup).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());

    // Without overwriting, an existing target is left alone.
    write(m_source + "/a", "new");
    write(m_backup + "/a", "old");
    // overwrite false refuses an existing target and keeps its bytes; overwrite true replaces
    // them.
    QVERIFY(!FileCopier().copy(m_source + "/a", m_backup + "/a", false).ok);
    QCOMPARE(read(m_backup + "/a"), QByteArray("old"));
    QVERIFY(FileCopier().copy(m_source + "/a", m_backup + "/a", true).ok);
    QCOMPARE(read(m_backup + "/a"), QByteArray("new"));
    // After the replacing copy only the target remains, with no temporary file beside it.
    QCOMPARE(QDir(m_backup).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestBackupRun::copierNeverCopiesAFileOntoItself()
{
    write(m_source + "/a", "data");
    // Even with overwrite allowed, copying a file onto its own path fails and leaves its bytes
    // untouched.
    const FileCopier::Result r = FileCopier().copy(m_source + "/a", m_source + "/a", true);
    QVERIFY(!r.ok);
    QCOMPARE(read(m_source + "/a"), QByteArray("data"));
}

void TestBackupRun::largeFileReportsProgress()
{
    // Five MiB plus 17 bytes. Each byte is i*7 truncated to a char, so a chunk written at the
    // wrong offset would change the content.
    QByteArray big(5 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    write(m_source + "/big.bin", big);
    QList<qint64> seen;
    const FileCopier::Result r = FileCopier().copy(m_source + "/big.bin", m_backup + "/big.bin",
                                                   false, [&](qint64 done, qint64 total) {
                                                       // total is the full source size on every call.
                                                       QCOMPARE(total, qint64(big.size()));
                                                       seen << done;
                                                   });
    QVERIFY(r.ok);
    // A plain binary is not a database, so no database check is reported.
    QVERIFY(!r.verifiedDatabase);
    // A file this size must give at least five progress calls, and the last one reports every
    // byte.
    QVERIFY(seen.size() >= 5);
    QCOMPARE(seen.last(), qint64(big.size()));
    QCOMPARE(read(m_backup + "/big.bin"), big);
}

QTEST_GUILESS_MAIN(TestBackupRun)
#include "tst_backuprun.moc"
