/*
 * Runs the pomkari-cli binary as a child process against a data folder laid out the way the main
 * window leaves it, then checks its exit code, its two output streams and the mail it writes or
 * delivers. Each test first calls saveWorkbench, which fills the folder with settings, a
 * three-line address list with check marks, a body and a saved password, and then calls cli. Dry
 * runs are read back two ways: through the binary's own show command and through
 * SmtpTestServer::inspect. Live runs go to an SmtpTestServer on a local port.
 */
#include "SmtpTestServer.h"
#include "sending/PasswordFile.h"
#include "shell/IniFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one run of the binary left behind: its exit code, and its standard output and error decoded
// as UTF-8.
struct Result
{
    // Stays -1 when the run timed out or did not end normally, so it can never match the 0, 1 or 2
    // the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the binary built at POMKARI_BIN_DIR with the given arguments and blocks until it ends.
Result cli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(POMKARI_BIN_DIR "/pomkari-cli"), args);
    Result r;
    // Waits at most 120000 ms (two minutes). On timeout the process is killed and reaped, and the
    // Result goes back with its defaults: exit code -1 and empty output.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crashed run reports -1, whatever exitCode() holds.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // qFatal ends the whole test program, since nothing can be checked without the file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

} // namespace

/** pomkari-cli send: the saved mailing from the command line, and its dry run. */
class SendCliTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Every file the binary reads lives under this folder in the temporary directory, which is
    // removed with the test object.
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }

    /** A data folder as the window leaves it at close. */
    void saveWorkbench(int port, const QString& body = QString())
    {
        QDir().mkpath(data());
        IniFile ini(data() + QStringLiteral("/pomkari.ini"));
        ini.writeString("Connection", "MyMailAddress", QStringLiteral("\"差出\" <me@example.jp>"));
        ini.writeString("Connection", "FromName", QStringLiteral("差出 太郎"));
        ini.writeString("Connection", "MyMailSubject", QStringLiteral("ご案内～"));
        ini.writeString("Connection", "SMTP_Host", QStringLiteral("127.0.0.1"));
        ini.writeString("Connection", "SMTP_Port", QString::number(port));
        ini.writeString("Connection", "SMTP_User", QStringLiteral("taro"));
        ini.writeInteger("Connection", "Mail_Encode", 0);
        ini.writeBool("ADCondition", "ADRS0", true);
        ini.writeBool("ADCondition", "ADRS1", false);
        ini.writeBool("ADCondition", "ADRS2", true);
        QVERIFY(ini.save());
        // The list starts with a UTF-8 byte-order mark and ends each line with CRLF. The third
        // line keeps its trailing ">U" as written.
        writeFile(data() + QStringLiteral("/$MailAddressList.txt"),
                  "\xEF\xBB\xBF\"田中 一郎\" <ichiro@example.jp>\r\nskip@example.jp\r\n"
                  "<utf@example.jp>>U\r\n");
        // An empty body means the word-processor RTF template. QFile::copy does not overwrite an
        // existing file, so an earlier copy is removed first. Any other body goes to body.txt,
        // which the tests then pass with --template.
        if (body.isEmpty()) {
            QFile::remove(data() + QStringLiteral("/$MailBody.rtf"));
            QVERIFY(QFile::copy(QStringLiteral(POMKARI_TEST_DATA "/sending/wordpad-japanese.rtf"),
                                data() + QStringLiteral("/$MailBody.rtf")));
        } else {
            writeFile(data() + QStringLiteral("/body.txt"), body.toUtf8());
        }
        // Saved under the name the binary reads. sendsThroughTheServer later overwrites it to get
        // a refused login.
        QVERIFY(PasswordFile::save(data() + QStringLiteral("/$SMTPPass_Code"), "pässwörd"));
    }

private slots:
    void dryRunWritesTheMailing()
    {
        saveWorkbench(25);
        const QString attachment = m_dir.filePath(QStringLiteral("添付.txt"));
        writeFile(attachment, "attached");
        const QString out = m_dir.filePath(QStringLiteral("out"));
        // The template (written by a word processor) holds a euro sign,
        // which ISO-2022-JP cannot carry: the run says so, and goes on as told.
        const Result r = cli({"send", "--data", data(), "--attach", attachment, "--dry-run", out,
                              "--garbled", "send"});
        // QVERIFY2 prints the binary's standard error when the exit code is not 0.
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The euro sign is reported per recipient on standard error, yet with --garbled send the
        // run still exits 0.
        QVERIFY(r.err.contains(QStringLiteral("田中 一郎 <ichiro@example.jp>: €")));
        QVERIFY(r.out.contains(QStringLiteral("メール送信中(1/3) TO:田中 一郎")));
        QVERIFY(r.out.contains(QStringLiteral("メール送信中(3/3) TO:utf@example.jp")));
        // Files are numbered in sending order and named with the bare address: list rows 1 and 3,
        // then the sender's copy. The unchecked row leaves no gap in the numbering.
        const QStringList files = QDir(out).entryList({"*.eml"}, QDir::Files, QDir::Name);
        QCOMPARE(files, (QStringList{"001_ichiro@example.jp.eml", "002_utf@example.jp.eml",
                                     "003_me@example.jp.eml"}));

        // Our own reader reads them back.
        const Result shown = cli({"show", QDir(out).filePath(files[0])});
        QCOMPARE(shown.exitCode, 0);
        // show prints one JSON record. Its Edit4, Edit5, Edit7 and Edit8 fields hold the sender
        // name, sender address, recipient and subject compared below.
        const QJsonObject record = QJsonDocument::fromJson(shown.out.toUtf8()).object();
        QCOMPARE(record["Edit4"].toString(), QStringLiteral("差出 太郎"));
        QCOMPARE(record["Edit5"].toString(), QStringLiteral("me@example.jp"));
        QCOMPARE(record["Edit7"].toString(), QStringLiteral("ichiro@example.jp"));
        // The subject went out as JIS 0x2141; our reader, like Windows,
        // reads that back as the full-width tilde.
        QCOMPARE(record["Edit8"].toString(), QStringLiteral("ご案内～"));
        QCOMPARE(record["Attachments"].toArray().size(), 1);

        // And so does Python's email package: body and charsets.
        const QJsonObject first = SmtpTestServer::inspect(QDir(out).filePath(files[0]));
        // The first recipient's text goes as ISO-2022-JP (Mail_Encode 0). The sender's copy in
        // files[2] is expected as UTF-8 and is addressed with the sender's own name.
        QCOMPARE(first["parts"][0]["charset"].toString(), QStringLiteral("iso-2022-jp"));
        QVERIFY(first["parts"][0]["text"].toString().startsWith(
            QStringLiteral("田中 一郎 様\r\nお世話になっております。")));
        QCOMPARE(first["parts"][1]["filename"].toString(), QStringLiteral("添付.txt"));
        const QJsonObject copy = SmtpTestServer::inspect(QDir(out).filePath(files[2]));
        QCOMPARE(copy["parts"][0]["charset"].toString(), QStringLiteral("utf-8"));
        QVERIFY(copy["parts"][0]["text"].toString().startsWith(QStringLiteral("差出 太郎 様")));
    }

    void sendsThroughTheServer()
    {
        SmtpTestServer server;
        // The server accepts only the login taro with the password that saveWorkbench stores.
        QVERIFY2(server.start({"--auth", "taro", "pässwörd"}), qPrintable(server.errors()));
        saveWorkbench(server.port(), QStringLiteral("[$ToName] 様\n本文"));
        // --interval 0 drops the pause between recipients, and --template makes body.txt replace
        // the RTF body.
        const Result r = cli({"send", "--data", data(), "--template",
                              data() + QStringLiteral("/body.txt"), "--interval", "0"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(server.messages().size(), 3);
        // "[$ToName] 様\n本文" arrives with the list name stripped of its quotes and the line break
        // turned into CRLF.
        QCOMPARE(SmtpTestServer::inspect(server.messages()[0])["parts"][0]["text"].toString(),
                 QStringLiteral("田中 一郎 様\r\n本文"));

        // A refused login fails the run.
        PasswordFile::save(data() + QStringLiteral("/$SMTPPass_Code"), "wrong");
        // With the wrong password saved, the run ends with code 1 and report (1). The server still
        // holds only the 3 messages of the first run.
        const Result refused = cli({"send", "--data", data(), "--template",
                                    data() + QStringLiteral("/body.txt"), "--interval", "0"});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(refused.err.contains(QStringLiteral("送信できませんでした（1）")));
        QCOMPARE(server.messages().size(), 3);
    }

    void garbledTextStopsUnlessToldOtherwise_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("written");
        // The empty mode passes no --garbled option at all, and the run stops before writing any
        // file. "utf8" and "send" both let all three files be written.
        QTest::newRow("default stops") << "" << 1 << 0;
        QTest::newRow("utf8") << "utf8" << 0 << 3;
        QTest::newRow("send") << "send" << 0 << 3;
    }

    void garbledTextStopsUnlessToldOtherwise()
    {
        QFETCH(QString, mode);
        QFETCH(int, exitCode);
        QFETCH(int, written);
        saveWorkbench(25, QStringLiteral("[$ToName] 😀"));
        // Each row gets its own out folder, so one row's files are not counted by the next.
        const QString out = m_dir.filePath(QStringLiteral("garbled-") + mode);
        QStringList args{"send",      "--data", data(), "--template", data() + "/body.txt",
                         "--dry-run", out};
        if (!mode.isEmpty())
            args << "--garbled" << mode;
        const Result r = cli(args);
        QCOMPARE(r.exitCode, exitCode);
        // The emoji is reported for the first recipient in every mode, including the one that
        // stops.
        QVERIFY(r.err.contains(QStringLiteral("田中 一郎 <ichiro@example.jp>: 😀")));
        QCOMPARE(QDir(out).entryList({"*.eml"}, QDir::Files).size(), written);
    }

    void badArgumentsAndMissingFiles()
    {
        // Code 2 for arguments that do not parse, such as a non-numeric --interval or an unknown
        // option. Code 1, with a message on standard error, for a data folder that does not exist.
        QCOMPARE(cli({"send", "--interval", "x"}).exitCode, 2);
        QCOMPARE(cli({"send", "--bogus"}).exitCode, 2);
        const Result r = cli({"send", "--data", m_dir.filePath("nothing-here")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SendCliTest)
#include "tst_sendcli.moc"
