// The window's "メールアーカイブの取り込み": a Maildir and an mbox file into the
// store through the real window, with its progress window, cancel, summary.

#include "StoreUiFixture.h"

#include "store/StoredMessageModel.h"
#include "store/ui/ArchiveImportCommands.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>

namespace {

QByteArray message(int number)
{
    return "From: taro@example.jp\r\nTo: hanako@example.jp\r\nSubject: =?UTF-8?B?" +
           QStringLiteral("取込 %1").arg(number).toUtf8().toBase64() +
           "?=\r\nDate: Tue, 5 Mar 2024 10:20:30 +0900\r\nMessage-ID: <win" +
           QByteArray::number(number) +
           "@example.jp>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=UTF-8\r\n\r\n" +
           QStringLiteral("本文 %1\r\n").arg(number).toUtf8().repeated(10);
}

// Creates the parent folders first. Returns false when the file cannot be opened or is written
// short.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Reads N from a summary line "caption: N 通". It returns -1 when the line is missing, so a missing
// line is never mistaken for a count of 0.
int storedNumber(const QString& summary, const QString& caption)
{
    const QRegularExpression re(caption + QStringLiteral(": (\\d+) 通"));
    const QRegularExpressionMatch m = re.match(summary);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class TestArchiveImportWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void maildirWithProgressAndSummary();
    void mboxFile();
    void cancelKeepsWhatWasCommitted();

private:
    /** Triggers the command with the answers queued; returns the summary shown. */
    QString runImport(StoreRig& rig, ArchiveImportCommands& commands,
                      std::function<void(ImportProgressDlg*)> whileRunning = {});
    int count(StoreRig& rig);

    StoreUiFolder m_folder;
    int m_next = 0;
    QString m_big;
    // Large enough that a cancel click lands partway through the import.
    static constexpr int BigCount = 3000;
};

void TestArchiveImportWindow::initTestCase()
{
    // The big Maildir is written once. The cancel test imports it twice into the same store.
    m_big = m_folder.filePath(QStringLiteral("big"));
    for (int i = 0; i < BigCount; ++i)
        QVERIFY(writeFile(m_big + QStringLiteral("/cur/%1.M%1P1.host:2,S").arg(1800000000 + i),
                          message(10000 + i)));
}

int TestArchiveImportWindow::count(StoreRig& rig)
{
    QSqlQuery q(rig.commands->store().database());
    // Returns -1 when the query fails, which no count comparison accepts.
    return q.exec(QStringLiteral("select count(*) from Message_DatTBL")) && q.next()
               ? q.value(0).toInt()
               : -1;
}

QString TestArchiveImportWindow::runImport(StoreRig& rig, ArchiveImportCommands& commands,
                                           std::function<void(ImportProgressDlg*)> whileRunning)
{
    // The trigger first asks what to import and takes the answers queued on the recording prompts.
    // The summary is the next prompt after those.
    rig.action("ArchiveImport")->trigger();
    // The questions for what to import are behind; the summary comes next.
    const int before = rig.prompts.shown().size();
    ImportProgressDlg* dialog = commands.progressWindow();
    // Without a progress window there is no summary; the callers then fail on the empty string.
    if (!dialog)
        return QString();
    if (whileRunning)
        whileRunning(dialog);
    // The window keeps handling events while the import runs: this loop is
    // the window's event loop.
    (void)QTest::qWaitFor([&] { return rig.prompts.shown().size() > before; }, 90000);
    if (rig.prompts.shown().size() <= before)
        return QString();
    return rig.prompts.shown().last().text;
}

void TestArchiveImportWindow::maildirWithProgressAndSummary()
{
    const QString dir = m_folder.filePath(QStringLiteral("maildir"));
    for (int i = 0; i < 40; ++i)
        QVERIFY(writeFile(dir + QStringLiteral("/cur/%1.M%1P1.host:2,S").arg(1700000000 + i),
                          message(i)));
    // A message without a Message-ID is counted as skipped, and the empty file as failed. The
    // summary names both.
    QVERIFY(writeFile(dir + "/new/noid.host", "From: a@example.jp\r\nSubject: x\r\n\r\nbody\r\n"));
    QVERIFY(writeFile(dir + "/new/empty.host", QByteArray()));

    // m_next gives each test its own store folder and data folder.
    const int n = ++m_next;
    StoreRig rig(m_folder, m_folder.createStore(QStringLiteral("w%1").arg(n)),
                 QStringLiteral("rig%1").arg(n));
    ArchiveImportCommands commands(*rig.window, *rig.commands);
    // Connecting first opens the list, and the test expects the list to show the imported rows
    // afterwards.
    rig.action("DBConnect")->trigger();
    QVERIFY(rig.commands->dataset().isOpen());
    QCOMPARE(rig.commands->dataset().rowCount(), 0);

    rig.prompts.setNextAnswer(Prompts::Answer::Yes);
    rig.prompts.setNextFolder(dir);
    QString shownCount;
    QString file;
    const QString summary = runImport(rig, commands, [&](ImportProgressDlg* dialog) {
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->text(),
                 QStringLiteral("中止"));
        // The labels are read when the import finishes, while the dialog still exists.
        connect(dialog, &ImportProgressDlg::importFinished, this, [&, dialog] {
            shownCount = dialog->findChild<QLabel*>(QStringLiteral("CountLabel"))->text();
            file = dialog->findChild<QLabel*>(QStringLiteral("FileLabel"))->text();
        });
    });
    QVERIFY2(!summary.isEmpty(), "no summary within 90 s");
    QCOMPARE(rig.prompts.shown().last().kind, QStringLiteral("information"));
    // The counter ends at 40, the stored messages, not at the 42 files in the folder.
    QCOMPARE(shownCount, QStringLiteral("40 通"));
    QVERIFY2(file.contains(QStringLiteral("maildir/")), qPrintable(file));
    QCOMPARE(storedNumber(summary, QStringLiteral("新規保存")), 40);
    QCOMPARE(storedNumber(summary, QStringLiteral("スキップ")), 1);
    QCOMPARE(storedNumber(summary, QStringLiteral("失敗")), 1);
    QVERIFY2(summary.contains(QStringLiteral("empty.host")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("Message-ID")), qPrintable(summary));
    // The open list shows what was imported.
    rig.commands->dataset().fetchAll();
    QCOMPARE(rig.commands->dataset().rowCount(), 40);
    QCOMPARE(count(rig), 40);
}

void TestArchiveImportWindow::mboxFile()
{
    QByteArray mbox;
    for (int i = 100; i < 103; ++i)
        mbox += "From taro@example.jp Tue Mar  5 10:20:30 2024\n" + message(i) +
                "\n>From the start of a body line, quoted\n\n";
    const QString path = m_folder.filePath(QStringLiteral("archive.mbox"));
    QVERIFY(writeFile(path, mbox));

    const int n = ++m_next;
    StoreRig rig(m_folder, m_folder.createStore(QStringLiteral("w%1").arg(n)),
                 QStringLiteral("rig%1").arg(n));
    ArchiveImportCommands commands(*rig.window, *rig.commands);
    // The answer No takes the mbox path, with the file name queued next. Yes, as in the other
    // tests, takes a Maildir folder.
    rig.prompts.setNextAnswer(Prompts::Answer::No);
    rig.prompts.setNextFileNames({path});
    const QString summary = runImport(rig, commands);
    QVERIFY2(!summary.isEmpty(), "no summary within 90 s");
    QCOMPARE(storedNumber(summary, QStringLiteral("新規保存")), 3);
    QCOMPARE(storedNumber(summary, QStringLiteral("失敗")), 0);
    QCOMPARE(rig.prompts.lastDialog().title, QStringLiteral("取り込む mbox ファイル"));
    QCOMPARE(count(rig), 3);
}

void TestArchiveImportWindow::cancelKeepsWhatWasCommitted()
{
    const int n = ++m_next;
    StoreRig rig(m_folder, m_folder.createStore(QStringLiteral("w%1").arg(n)),
                 QStringLiteral("rig%1").arg(n));
    ArchiveImportCommands commands(*rig.window, *rig.commands);
    rig.prompts.setNextAnswer(Prompts::Answer::Yes);
    rig.prompts.setNextFolder(m_big);
    const QString summary = runImport(rig, commands, [&](ImportProgressDlg* dialog) {
        auto* countLabel = dialog->findChild<QLabel*>(QStringLiteral("CountLabel"));
        // Waits until at least one message is counted before clicking cancel, so the stored count
        // is above 0.
        QVERIFY(
            QTest::qWaitFor([&] { return countLabel->text() != QStringLiteral("0 通"); }, 60000));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                          Qt::LeftButton);
    });
    QVERIFY2(!summary.isEmpty(), "no summary within 90 s");
    QVERIFY2(summary.contains(QStringLiteral("中止しました")), qPrintable(summary));
    const int stored = storedNumber(summary, QStringLiteral("新規保存"));
    QVERIFY2(stored > 0 && stored < BigCount, qPrintable(summary));
    // What the summary counts is in the store, and stays.
    QCOMPARE(count(rig), stored);

    // The same import again brings the rest.
    rig.prompts.setNextAnswer(Prompts::Answer::Yes);
    // Importing the same folder again brings the total to exactly BigCount, so the messages
    // already stored are not stored twice.
    rig.prompts.setNextFolder(m_big);
    const QString rest = runImport(rig, commands);
    QVERIFY2(rest.contains(QStringLiteral("取り込みが終わりました")), qPrintable(rest));
    QCOMPARE(count(rig), BigCount);
}

QTEST_MAIN(TestArchiveImportWindow)
#include "tst_archiveimportwindow.moc"
