// pomkari-cli import always comes to an end: large messages, a rerun after
// a killed import, and SIGINT / SIGTERM while it runs. Each run has a bound;
// a run that does not end within it fails the test.

#include "../store/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

#include <sys/stat.h>

namespace {

const QString kCli = QStringLiteral(POMKARI_BIN_DIR "/pomkari-cli");

/** How long any one run of the import may take here; a hang fails the test. */
constexpr int kBoundMs = 90000;

/** A message of about @p size bytes: a short text and a base64 attachment. */
QByteArray message(int number, qint64 size)
{
    QByteArray m = "From: =?UTF-8?B?" + QStringLiteral("山田 太郎").toUtf8().toBase64() +
                   "?= <taro@example.jp>\r\n"
                   "To: hanako@example.jp\r\n"
                   "Subject: =?UTF-8?B?" +
                   QStringLiteral("資料 %1").arg(number).toUtf8().toBase64() +
                   "?=\r\n"
                   "Date: Tue, 5 Mar 2024 10:20:30 +0900\r\n"
                   "Message-ID: <nohang" +
                   QByteArray::number(number) + "." + QByteArray::number(size) +
                   "@example.jp>\r\n"
                   "MIME-Version: 1.0\r\n";
    const QByteArray text =
        QStringLiteral("第%1便の本文です。\r\n").arg(number).toUtf8().repeated(8);
    if (size <= 0)
        return m +
               "Content-Type: text/plain; charset=UTF-8\r\n"
               "Content-Transfer-Encoding: 8bit\r\n\r\n" +
               text;
    m += "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
         "--b\r\nContent-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: 8bit\r\n\r\n" +
         text +
         "--b\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
         "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n";
    QByteArray raw(size * 3 / 4, Qt::Uninitialized);
    QRandomGenerator random{quint32(number)};
    random.fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    const QByteArray encoded = raw.toBase64();
    m.reserve(m.size() + encoded.size() * 78 / 76 + 64);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        m += encoded.mid(i, 76) + "\r\n";
    return m + "--b--\r\n";
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

/** A Maildir of @p count messages of @p size bytes (0: small ones) numbered from @p first. */
qint64 writeMaildir(const QString& dir, int first, int count, qint64 size)
{
    qint64 total = 0;
    for (int i = first; i < first + count; ++i) {
        const QByteArray bytes = message(i, size);
        if (!writeFile(dir + QStringLiteral("/cur/%1.M%1P1.host:2,S").arg(1700000000 + i), bytes))
            return -1;
        total += bytes.size();
    }
    return total;
}

} // namespace

class TestImportNoHang : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void largeMessagesAreStored_data();
    void largeMessagesAreStored();
    void pipeIsRefused();
    void killedImportIsCompletedByARerun_data();
    void killedImportIsCompletedByARerun();

private:
    QString sql(const QString& statement) { return runIsql(m_store, statement); }
    qint64 number(const QString& query);
    /** No index row without its data row, no key or message number twice. */
    void verifyWhole(int expected);

    StoreTestFolder m_folder;
    QString m_store;
    QString m_many;
    int m_manyCount = 3000;
    int m_storeNumber = 0;
};

void TestImportNoHang::initTestCase()
{
    if (!QFileInfo::exists(kCli))
        QSKIP("pomkari-cli is not built");
    m_many = m_folder.filePath(QStringLiteral("many"));
    QVERIFY(writeMaildir(m_many, 0, m_manyCount, 0) > 0);
}

void TestImportNoHang::init()
{
    m_store = m_folder.createStore(QStringLiteral("nohang%1.fdb").arg(++m_storeNumber));
    QVERIFY(QFileInfo::exists(m_store));
}

void TestImportNoHang::cleanup()
{
    // The stores of large messages take room; each case needs only its own.
    QFile::remove(m_store);
    QDir(m_folder.filePath(QStringLiteral("large%1").arg(m_storeNumber))).removeRecursively();
}

qint64 TestImportNoHang::number(const QString& query)
{
    const QString output = sql(QStringLiteral("set list on; ") + query + QLatin1Char(';'));
    static const QRegularExpression n(QStringLiteral("N\\s+(\\d+)"));
    const QRegularExpressionMatch m = n.match(output);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

void TestImportNoHang::verifyWhole(int expected)
{
    QCOMPARE(number(QStringLiteral("select count(*) as N from Message_IdxTbl")), expected);
    QCOMPARE(number(QStringLiteral("select count(*) as N from Message_DatTBL")), expected);
    QCOMPARE(number(QStringLiteral("select count(distinct Message_ID) as N from Message_IdxTbl")),
             expected);
    QCOMPARE(number(QStringLiteral("select count(*) as N from Message_IdxTbl i where not exists "
                                   "(select 1 from Message_DatTBL d where d.Message_ID = "
                                   "i.Message_ID and d.Message_Date = i.Message_Date)")),
             0);
    // Every message is numbered for the search once.
    QCOMPARE(number(QStringLiteral("select count(distinct Message_No) as N from Message_IdxTbl")),
             expected);
    // The engine's own check of the whole file finds no error (warnings
    // about pages a killed program left unused are not errors).
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"),
               {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                QLatin1String(DmLdb::kUserName), QStringLiteral("-password"),
                QLatin1String(DmLdb::kPassword), m_store});
    QVERIFY(gfix.waitForFinished(60000));
    const QString report =
        QString::fromUtf8(gfix.readAllStandardOutput() + gfix.readAllStandardError());
    static const QRegularExpression errors(QStringLiteral("errors\\s*:\\s*[1-9]"));
    QVERIFY2(!report.contains(errors), qPrintable(report));
    QCOMPARE(gfix.exitCode(), 0);
}

void TestImportNoHang::largeMessagesAreStored_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("connections");

    // Fewer messages than the storing thread waited for fill the queue.
    QTest::newRow("twelve of 10 MB") << 12 << qint64(10) * 1000 * 1000 << 2;
    QTest::newRow("six of 10 MB, one connection") << 6 << qint64(10) * 1000 * 1000 << 1;
    // One message larger than the whole queue.
    QTest::newRow("one of 100 MB") << 1 << qint64(100) * 1000 * 1000 << 2;
}

void TestImportNoHang::largeMessagesAreStored()
{
    QFETCH(int, count);
    QFETCH(qint64, size);
    QFETCH(int, connections);

    const QString dir = m_folder.filePath(QStringLiteral("large%1").arg(m_storeNumber));
    // Small messages before and after the large ones: any mix flows.
    qint64 total = writeMaildir(dir, 0, 3, 0);
    total += writeMaildir(dir, 3, count, size);
    total += writeMaildir(dir, 3 + count, 3, 0);

    const CliRun r =
        runPomkariCli({QStringLiteral("import"), QStringLiteral("--store"), m_store,
                       QStringLiteral("--connections"), QString::number(connections), dir},
                      QProcessEnvironment::systemEnvironment(), kBoundMs);
    QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("did not end within %1 s, or failed: %2")
                                             .arg(kBoundMs / 1000)
                                             .arg(r.out + r.err)));
    QVERIFY2(r.out.contains(QStringLiteral("stored  (新規保存): %1").arg(count + 6)),
             qPrintable(r.out));
    QCOMPARE(number(QStringLiteral("select count(*) as N from Message_DatTBL")), count + 6);
    // Every file whole.
    QCOMPARE(number(QStringLiteral("select sum(octet_length(MailDat)) as N from Message_DatTBL")),
             total);
}

void TestImportNoHang::pipeIsRefused()
{
    // A named pipe given as a message would be read for ever.
    const QString fifo = m_folder.filePath(QStringLiteral("pipe.eml"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const CliRun r =
        runPomkariCli({QStringLiteral("import"), QStringLiteral("--store"), m_store, fifo,
                       m_many + QStringLiteral("/cur/1700000000.M1700000000P1.host:2,S")},
                      QProcessEnvironment::systemEnvironment(), 30000);
    QVERIFY2(r.exitCode == 1, qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(fifo + QStringLiteral(": 通常のファイルではありません")),
             qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("stored  (新規保存): 1")), qPrintable(r.out));
}

void TestImportNoHang::killedImportIsCompletedByARerun_data()
{
    QTest::addColumn<int>("killAfter");
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("stopSignal");

    // Killed with nothing committed yet: the store keeps index entries of
    // rows that were never committed.
    QTest::newRow("killed early") << 150 << 2000 << 0;
    QTest::newRow("killed midway") << 1500 << 2000 << 0;
    // Killed after some commits: the rerun overwrites part of it.
    QTest::newRow("killed after commits") << 1200 << 500 << 0;
    // The rerun itself is stopped politely, then run again.
    QTest::newRow("rerun interrupted") << 150 << 2000 << int(SIGINT);
    QTest::newRow("rerun terminated") << 800 << 2000 << int(SIGTERM);
}

void TestImportNoHang::killedImportIsCompletedByARerun()
{
    QFETCH(int, killAfter);
    QFETCH(int, batch);
    QFETCH(int, stopSignal);

    // Runs the import with a progress line until @p after messages are
    // through (or it ends), then sends @p signal; true when it was running.
    static const QRegularExpression done(QStringLiteral("(\\d+) msgs \\d"));
    auto runUntil = [&](QProcess& cli, const QStringList& extra, int after, int signal) {
        cli.setReadChannel(QProcess::StandardError);
        cli.start(kCli, QStringList{QStringLiteral("import"), QStringLiteral("--store"), m_store,
                                    QStringLiteral("--progress")} +
                            extra + QStringList{m_many});
        if (!cli.waitForStarted())
            return false;
        QString progress;
        int handled = 0;
        while (handled < after && cli.waitForReadyRead(20000)) {
            progress += QString::fromUtf8(cli.readAllStandardError());
            for (auto it = done.globalMatch(progress); it.hasNext();)
                handled = it.next().captured(1).toInt();
        }
        const bool running = cli.state() == QProcess::Running;
        if (running)
            ::kill(cli.processId(), signal);
        return running;
    };

    {
        QProcess killed;
        const bool running = runUntil(killed, {QStringLiteral("--batch"), QString::number(batch)},
                                      killAfter, SIGKILL);
        QVERIFY(killed.waitForFinished(kBoundMs));
        if (!running)
            qInfo("the import ended before it could be killed");
    }

    if (stopSignal != 0) {
        QProcess stopped;
        const bool running = runUntil(stopped, {}, 200, stopSignal);
        QVERIFY2(stopped.waitForFinished(30000),
                 "the import did not end within 30 s of the signal");
        QCOMPARE(stopped.exitStatus(), QProcess::NormalExit);
        if (running) {
            QCOMPARE(stopped.exitCode(), 130);
            const QString err = QString::fromUtf8(stopped.readAllStandardError());
            QVERIFY2(err.contains(QStringLiteral("interrupted")), qPrintable(err));
        }
        // What is there is whole.
        QCOMPARE(number(QStringLiteral("select count(*) as N from Message_IdxTbl")),
                 number(QStringLiteral("select count(*) as N from Message_DatTBL")));
    }

    const CliRun r = runPomkariCli({QStringLiteral("import"), QStringLiteral("--store"), m_store,
                                    QStringLiteral("--no-progress"), m_many},
                                   QProcessEnvironment::systemEnvironment(), kBoundMs);
    QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("did not end within %1 s, or failed: %2")
                                             .arg(kBoundMs / 1000)
                                             .arg(r.out + r.err)));
    verifyWhole(m_manyCount);
}

QTEST_GUILESS_MAIN(TestImportNoHang)
#include "tst_importnohang.moc"
