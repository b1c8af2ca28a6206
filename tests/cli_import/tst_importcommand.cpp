// pomkari-cli import: Maildir folders, mbox files, reruns, bad files, exit codes.

#include "../store/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The path to the CLI is built from a compile-time macro naming the build's binary folder.
const QString kCli = QStringLiteral(POMKARI_BIN_DIR "/pomkari-cli");

// This builds an RFC 2047 encoded-word, so non-ASCII header text travels as ASCII.
QByteArray base64Word(const QString& text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

/** A small Internet message; an empty @p id leaves out the Message-ID field. */
QByteArray message(const QByteArray& id, const QString& subject, const QString& body,
                   const QByteArray& charset = "UTF-8")
{
    QByteArray m = "From: " + base64Word(QStringLiteral("山田 太郎")) +
                   " <taro@example.jp>\r\n"
                   "To: hanako@example.jp\r\n"
                   "Subject: " +
                   base64Word(subject) +
                   "\r\n"
                   "Date: Tue, 5 Mar 2024 10:20:30 +0900\r\n";
    if (!id.isEmpty())
        m += "Message-ID: <" + id + ">\r\n";
    QByteArray encoded;
    // An ISO-2022-JP body is encoded with QStringEncoder and declared 7bit; a UTF-8 body is
    // declared 8bit.
    if (charset == "ISO-2022-JP") {
        QStringEncoder jis("ISO-2022-JP");
        encoded = jis.encode(body);
    } else {
        encoded = body.toUtf8();
    }
    m += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=" + charset +
         "\r\nContent-Transfer-Encoding: " + (charset == "UTF-8" ? "8bit" : "7bit") + "\r\n\r\n" +
         encoded + "\r\n";
    return m;
}

// Parent folders are created first. mkpath's result is not checked, because a failure shows up as
// open failing. The function returns true only when every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

using Run = CliRun;

} // namespace

// Every test runs the built pomkari-cli as a separate process against a fresh store from init. It
// checks the exit code and summary text, then reads rows back through runIsql.
class TestImportCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void maildirWithJapaneseAndWithoutMessageId();
    void mboxMessagesKeepTheirOwnBytes();
    void rerunStoresNothingTwice();
    void corruptFileFailsAndTheRestIsStored();
    void interruptedImportIsCompletedByARerun();
    void exitCodes_data();
    void exitCodes();
    void forcedWritesAreLeftAsFound_data();
    void forcedWritesAreLeftAsFound();
    void sameMessageIdKeepsTheLastReadVersion_data();
    void sameMessageIdKeepsTheLastReadVersion();

private:
    Run import(const QStringList& args);
    QString sql(const QString& statement) { return runIsql(m_store, statement); }
    // The where text is appended to the query as given.
    int count(const QString& table, const QString& where = QString());
    QString makeMaildir();

    StoreTestFolder m_folder;
    QString m_store;
    int m_storeNumber = 0;
};

void TestImportCommand::initTestCase()
{
    // The whole class is skipped when the binary is absent.
    if (!QFileInfo::exists(kCli))
        QSKIP("pomkari-cli is not built");
}

void TestImportCommand::init()
{
    m_store = m_folder.createStore(QStringLiteral("import%1.fdb").arg(++m_storeNumber));
    QVERIFY(QFileInfo::exists(m_store));
}

Run TestImportCommand::import(const QStringList& args)
{
    // Each run gets the test's own store and a timeout of 120000 ms.
    return runPomkariCli(QStringList{QStringLiteral("import"), QStringLiteral("--store"), m_store} +
                             args,
                         QProcessEnvironment::systemEnvironment(), 120000);
}

int TestImportCommand::count(const QString& table, const QString& where)
{
    // "set list on" prints each column as its name followed by its value, so the pattern finds N
    // and the count. If no count is found, the result is -1.
    const QString output =
        sql(QStringLiteral("set list on; select count(*) as N from %1 %2;").arg(table, where));
    static const QRegularExpression n(QStringLiteral("N\\s+(\\d+)"));
    const QRegularExpressionMatch m = n.match(output);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// This writes five files: two in cur with flags, two in new, and one in tmp. The one without a
// Message-ID should be skipped and the tmp one ignored, which leaves 3 stored.
QString TestImportCommand::makeMaildir()
{
    // The folder is named after the store number, so each test gets its own.
    const QString dir = m_folder.filePath(QStringLiteral("Maildir%1").arg(m_storeNumber));
    const QString jisBody = QStringLiteral("来週の会議の資料を送ります。\nよろしくお願いします。");
    writeFile(dir + "/cur/1700000001.M1P1.host:2,S",
              message("jis@example.jp", QStringLiteral("会議の資料"), jisBody, "ISO-2022-JP"));
    writeFile(dir + "/cur/1700000002.M2P1.host:2,RS",
              message("utf8@example.jp", QStringLiteral("見積のお願い"),
                      QStringLiteral("見積書を添付します。")));
    writeFile(dir + "/new/1700000003.M3P1.host",
              message("ascii@example.com", QStringLiteral("Quarterly report"),
                      QStringLiteral("Please find the report attached.")));
    writeFile(dir + "/new/1700000004.M4P1.host",
              message("", QStringLiteral("No ID"), QStringLiteral("no message id here")));
    // Half-delivered messages in tmp are not messages yet.
    writeFile(dir + "/tmp/1700000005.M5P1.host",
              message("tmp@example.jp", QStringLiteral("x"), QStringLiteral("x")));
    return dir;
}

void TestImportCommand::maildirWithJapaneseAndWithoutMessageId()
{
    const QString dir = makeMaildir();
    const Run r = import({dir});
    // The expected summary is 3 stored, 1 skipped for having no Message-ID, and 0 failed.
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains(QStringLiteral("stored  (新規保存): 3")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("skipped (スキップ): 1")));
    QVERIFY(r.out.contains(QStringLiteral("no Message-ID")));
    QVERIFY(r.out.contains(QStringLiteral("failed  (失敗):     0")));
    // No terminal: no progress bar.
    QVERIFY2(!r.err.contains(QStringLiteral("importing")), qPrintable(r.err));

    QCOMPARE(count(QStringLiteral("Message_IdxTbl")), 3);
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), 3);
    // The ISO-2022-JP body must be decoded and its line break stored as CR LF. The encoded sender
    // name must be decoded, and both type columns must be "1".
    QCOMPARE(count(QStringLiteral("Message_IdxTbl"),
                   QStringLiteral("where Message_Subject = '会議の資料' and MailBody like "
                                  "'%会議の資料を送ります。' || ascii_char(13) || ascii_char(10) "
                                  "|| 'よろしく%' and Sender_Name = '山田 太郎' and "
                                  "Message_ftype = '1' and Message_dtype = '1'")),
             1);
    QCOMPARE(count(QStringLiteral("Message_IdxTbl"),
                   QStringLiteral("where Message_Subject = '見積のお願い'")),
             1);
    // The stored file: the Maildir name without its flags, as an Internet
    // message, with the file's bytes unchanged.
    QFile jis(dir + "/cur/1700000001.M1P1.host:2,S");
    QVERIFY(jis.open(QIODevice::ReadOnly));
    // The stored name drops ":2,S" and adds ".eml", and the stored size must equal the file's
    // size.
    QCOMPARE(count(QStringLiteral("Message_DatTBL"),
                   QStringLiteral("where Message_FileName = '1700000001.M1P1.host.eml' and "
                                  "Message_FileExt = '.eml' and octet_length(MailDat) = %1")
                       .arg(jis.size())),
             1);
    // Stored IDs keep their angle brackets; the tmp message must not be among them.
    QCOMPARE(count(QStringLiteral("Message_IdxTbl"), QStringLiteral("where Message_ID = "
                                                                    "'<tmp@example.jp>'")),
             0);
}

void TestImportCommand::mboxMessagesKeepTheirOwnBytes()
{
    // The body line starting with ">From" gives the mboxrd quoting something to do.
    const QByteArray one = message("m1@example.jp", QStringLiteral("一通目"),
                                   QStringLiteral("本文です。\n>From the start of a line"));
    const QByteArray two = message("m2@example.jp", QStringLiteral("二通目"),
                                   QStringLiteral("日本語の本文"), "ISO-2022-JP");
    const QByteArray three =
        message("m3@example.jp", QStringLiteral("third"), QStringLiteral("last one"));
    // Written as mboxrd: a line of the message that starts with '>'s and
    // "From " gets one more '>', which the import takes off again.
    auto quoted = [](const QByteArray& m) {
        QByteArray out;
        for (const QByteArray& line : m.split('\n')) {
            qsizetype p = 0;
            // Leading '>' characters are counted, and one more is added when the rest starts with
            // "From ". For example, ">From the start" becomes ">>From the start".
            while (p < line.size() && line[p] == '>')
                ++p;
            out += (line.mid(p).startsWith("From ") ? ">" : "") + line + "\n";
        }
        // split leaves an empty last piece after the final line feed, which would gain an extra
        // "\n"; chop removes it, so an unquoted message comes back unchanged.
        out.chop(1);
        return out;
    };
    QByteArray mbox;
    for (const QByteArray& m : {one, two, three})
        mbox += "From taro@example.jp Tue Mar  5 10:20:30 2024\n" + quoted(m) + "\n";
    QVERIFY(mbox.contains("\n>>From the start of a line"));
    const QString path = m_folder.filePath(QStringLiteral("archive.mbox"));
    QVERIFY(writeFile(path, mbox));

    const Run r = import({path});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains(QStringLiteral("stored  (新規保存): 3")), qPrintable(r.out));
    QCOMPARE(count(QStringLiteral("Message_IdxTbl")), 3);
    QCOMPARE(count(QStringLiteral("Message_IdxTbl"),
                   QStringLiteral("where Message_Subject = '二通目' and MailBody like "
                                  "'%日本語の本文%'")),
             1);
    const QList<QPair<QByteArray, QByteArray>> stored = {
        {"m1@example.jp", one}, {"m2@example.jp", two}, {"m3@example.jp", three}};
    int number = 0;
    // Each stored copy must be exactly its original size, so the separators and the added '>' are
    // gone. Names are the mbox file name plus a number starting at 1.
    for (const auto& [id, bytes] : stored) {
        ++number;
        QCOMPARE(count(QStringLiteral("Message_DatTBL"),
                       QStringLiteral("where Message_ID = '<%1>' and octet_length(MailDat) = %2 "
                                      "and Message_FileName = 'archive.mbox_%3.eml'")
                           .arg(QString::fromLatin1(id))
                           .arg(bytes.size())
                           .arg(number)),
                 1);
    }
}

void TestImportCommand::rerunStoresNothingTwice()
{
    const QString dir = makeMaildir();
    const Run first = import({dir});
    QCOMPARE(first.exitCode, 0);
    const Run second = import({dir});
    QVERIFY2(second.exitCode == 0, qPrintable(second.out + second.err));
    QVERIFY2(second.out.contains(QStringLiteral("stored  (新規保存): 0")), qPrintable(second.out));
    // On the rerun all 3 count as updated and the tables keep 3 rows each, so nothing is stored
    // twice.
    QVERIFY(second.out.contains(QStringLiteral("updated (上書き):   3")));
    QCOMPARE(count(QStringLiteral("Message_IdxTbl")), 3);
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), 3);
}

void TestImportCommand::corruptFileFailsAndTheRestIsStored()
{
    const QString dir = m_folder.filePath(QStringLiteral("mixed%1").arg(m_storeNumber));
    QVERIFY(writeFile(dir + "/good.eml", message("good@example.jp", QStringLiteral("良い"),
                                                 QStringLiteral("正常なメール"))));
    // The first file is 4096 bytes of one letter with no headers, and the second is empty; both
    // are expected to fail.
    QVERIFY(writeFile(dir + "/sub/broken.msg", QByteArray(4096, '\x5a')));
    QVERIFY(writeFile(dir + "/sub/empty.eml", QByteArray()));
    // The nested folder and the uppercase extension are still found and stored.
    QVERIFY(writeFile(dir + "/sub/deeper/also-good.EML",
                      message("also@example.jp", QStringLiteral("also"), QStringLiteral("ok"))));
    QVERIFY(writeFile(dir + "/notes.txt", "not a message"));

    const Run r = import({dir});
    // Exit code 1 means at least one file failed while the rest were stored.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out.contains(QStringLiteral("stored  (新規保存): 2")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("failed  (失敗):     2")));
    // Each failure is named on standard error with its reason.
    QVERIFY2(r.err.contains(QStringLiteral("broken.msg: ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("empty.eml: メールファイルではありません")),
             qPrintable(r.err));
    // The .txt file is counted as not a message, not as a failure.
    QVERIFY(r.out.contains(QStringLiteral("1 files in folders are no messages")));
    QCOMPARE(count(QStringLiteral("Message_IdxTbl")), 2);
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), 2);
}

void TestImportCommand::interruptedImportIsCompletedByARerun()
{
    const QString dir = m_folder.filePath(QStringLiteral("many%1").arg(m_storeNumber));
    const int total = 1500;
    for (int i = 0; i < total; ++i)
        QVERIFY(writeFile(dir + QStringLiteral("/cur/%1.M%1P1.host:2,S").arg(1700000000 + i),
                          message("many" + QByteArray::number(i) + "@example.jp",
                                  QStringLiteral("件名 %1").arg(i),
                                  QStringLiteral("本文 %1\n").repeated(5).arg(i))));

    // Killed outright once a hundred messages are through, then stopped
    // politely the same way.
    static const QRegularExpression done(QStringLiteral("(\\d+) msgs \\d"));
    for (int signal : {SIGKILL, SIGINT}) {
        // The count before each round lets each round check only its own additions.
        const int before = count(QStringLiteral("Message_IdxTbl"));
        QProcess cli;
        // --progress writes to standard error, so that channel is the one read.
        cli.setReadChannel(QProcess::StandardError);
        cli.start(kCli, {QStringLiteral("import"), QStringLiteral("--store"), m_store,
                         QStringLiteral("--batch"), QStringLiteral("20"),
                         QStringLiteral("--progress"), dir});
        QVERIFY(cli.waitForStarted());
        QString progress;
        int handled = 0;
        // Reading stops once 100 messages are reported as handled, or after 60 s with no output.
        while (handled < 100 && cli.waitForReadyRead(60000)) {
            progress += QString::fromUtf8(cli.readAllStandardError());
            // The last match in the accumulated text is the latest count.
            for (auto it = done.globalMatch(progress); it.hasNext();)
                handled = it.next().captured(1).toInt();
        }
        // If the import finished before the signal, there is nothing left to interrupt; only the
        // whole-row check applies.
        const bool stoppedOnTheWay = cli.state() == QProcess::Running;
        ::kill(cli.processId(), signal);
        QVERIFY(cli.waitForFinished(60000));

        // Whatever was committed is whole: no index row without its data row.
        const int index = count(QStringLiteral("Message_IdxTbl"));
        // Rows must never exceed the number of messages or shrink below the earlier count.
        QVERIFY(index >= before && index <= total);
        QCOMPARE(count(QStringLiteral("Message_DatTBL")), index);
        if (!stoppedOnTheWay) {
            qInfo("the import ended before signal %d could stop it", signal);
            continue;
        }
        if (signal == SIGKILL) {
            // A hundred were handled: all but the last batch of twenty are kept.
            QVERIFY2(index >= 80, qPrintable(QString::number(index)));
        } else {
            QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
            // After SIGINT the CLI exits normally with code 130 and says it was interrupted.
            QCOMPARE(cli.exitCode(), 130);
            QVERIFY(cli.readAllStandardError().contains("interrupted"));
            // What the summary reports as stored is in the store.
            const QString out = QString::fromUtf8(cli.readAllStandardOutput());
            static const QRegularExpression stored(QStringLiteral("stored  \\S+ (\\d+)"));
            const QRegularExpressionMatch m = stored.match(out);
            QVERIFY2(m.hasMatch(), qPrintable(out));
            // The rows added in this round must equal the stored figure in the summary.
            QCOMPARE(index - before, m.captured(1).toInt());
        }
    }

    // The final plain run must bring both tables to all 1500 messages.
    const Run r = import({dir});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QCOMPARE(count(QStringLiteral("Message_IdxTbl")), total);
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), total);
}

void TestImportCommand::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("withStore");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrText");

    // Usage errors exit with 2, a missing input file with 1, and a store that cannot be opened
    // with 3.
    QTest::newRow("no path") << QStringList() << true << 2 << "usage";
    QTest::newRow("unknown option") << QStringList{"--fast", "x"} << true << 2 << "--fast";
    QTest::newRow("bad batch") << QStringList{"--batch", "0", "x"} << true << 2 << "--batch";
    QTest::newRow("missing path") << QStringList{"/no/such/mail.eml"} << true << 1
                                  << "/no/such/mail.eml: ファイルがありません / no such file";
    // No store from init is added here, since the arguments name their own store.
    QTest::newRow("store not there") << QStringList{"--store", "/no/such/store.fdb", "x.eml"}
                                     << false << 3 << "cannot open the store";
}

void TestImportCommand::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(bool, withStore);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrText);

    QProcess cli;
    QStringList all{QStringLiteral("import")};
    if (withStore)
        all << QStringLiteral("--store") << m_store;
    cli.start(kCli, all + args);
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), exitCode);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(err.contains(stderrText), qPrintable(err));
}

void TestImportCommand::forcedWritesAreLeftAsFound_data()
{
    QTest::addColumn<QString>("writes");
    QTest::addColumn<bool>("markerLeft");
    QTest::addColumn<int>("after");

    // A new store writes synchronously; the import turns that off for its
    // own duration only.
    QTest::newRow("sync") << "sync" << false << 1;
    // Set off by the owner: left so.
    QTest::newRow("async by the owner") << "async" << false << 0;
    // Left off by an import that was killed: put right.
    QTest::newRow("async left by an import") << "async" << true << 1;
}

void TestImportCommand::forcedWritesAreLeftAsFound()
{
    QFETCH(QString, writes);
    QFETCH(bool, markerLeft);
    QFETCH(int, after);

    // gfix sets the write mode with the store's user and password; its result is not checked.
    QProcess::execute(QStringLiteral("gfix"),
                      {QStringLiteral("-write"), writes, QStringLiteral("-user"),
                       QLatin1String(DmLdb::kUserName), QStringLiteral("-password"),
                       QLatin1String(DmLdb::kPassword), m_store});
    // This is the marker beside the store. Writing it by hand simulates one left behind by a
    // killed import.
    const QString marker = m_store + QStringLiteral(".pomkari-import");
    if (markerLeft)
        QVERIFY(writeFile(marker, QByteArray()));
    const QString dir = m_folder.filePath(QStringLiteral("fw%1").arg(m_storeNumber));
    QVERIFY(writeFile(dir + "/a.eml",
                      message("fw@example.jp", QStringLiteral("x"), QStringLiteral("y"))));
    const Run r = import({dir});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), 1);
    // The monitoring table has one row for the store, and its forced-writes flag must equal after.
    QCOMPARE(count(QStringLiteral("MON$DATABASE"),
                   QStringLiteral("where MON$FORCED_WRITES = %1").arg(after)),
             1);
    // In every case the marker is gone once the import ends.
    QVERIFY(!QFileInfo::exists(marker));
}

void TestImportCommand::sameMessageIdKeepsTheLastReadVersion_data()
{
    QTest::addColumn<int>("connections");
    QTest::newRow("one connection") << 1;
    QTest::newRow("two connections") << 2;
    QTest::newRow("five connections") << 5;
}

void TestImportCommand::sameMessageIdKeepsTheLastReadVersion()
{
    // Several storing connections share the work; each message ID keeps
    // the version read last, as with one connection.
    QFETCH(int, connections);
    const QString dir = m_folder.filePath(QStringLiteral("Versions%1").arg(m_storeNumber));
    // 21 IDs: shared out in turn, the versions of one ID would land on
    // different connections.
    const int ids = 21;
    const int versions = 3;
    // Files 0 to 62 use ID i mod 21, so ID k has versions in files k, k+21 and k+42. Names are all
    // the same width, so name order follows i, and the file expected to be read last is k+42.
    for (int i = 0; i < ids * versions; ++i) {
        const QByteArray id = "m" + QByteArray::number(i % ids) + "@example.jp";
        QVERIFY(writeFile(
            dir + QStringLiteral("/cur/17000%1.M%1P1.host:2,S").arg(100 + i),
            message(id, QStringLiteral("v%1").arg(i), QStringLiteral("版 %1 の本文").arg(i))));
    }
    const Run r = import({QStringLiteral("--connections"), QString::number(connections), dir});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // Each ID is stored once, 21 in all, and updated twice, 42 in all.
    QVERIFY2(r.out.contains(QStringLiteral("stored  (新規保存): %1").arg(ids)), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("updated (上書き):   %1").arg(ids * (versions - 1))),
             qPrintable(r.out));
    QCOMPARE(count(QStringLiteral("Message_IdxTbl")), ids);
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), ids);
    QStringList last;
    // The last versions carry subjects v42 to v62, and all 21 rows must hold one of them.
    for (int i = ids * (versions - 1); i < ids * versions; ++i)
        last << QStringLiteral("'v%1'").arg(i);
    QCOMPARE(count(QStringLiteral("Message_IdxTbl"),
                   QStringLiteral("where Message_Subject in (%1)").arg(last.join(','))),
             ids);
}

QTEST_GUILESS_MAIN(TestImportCommand)
#include "tst_importcommand.moc"
