/*
 * Tests how message files reach the program from outside. parseCommandLine is checked against a
 * table of arguments while the working folder is the temporary folder. SingleInstance is checked
 * to carry a file list between two instances inside this one process. Wiring::openFiles is checked
 * on an in-process window, including a file that arrives while an intake is busy. Last, the built
 * program is started twice as real processes, to check that the second start hands its file to the
 * first. All fixtures live under one QTemporaryDir, and the real processes get HOME and the XDG
 * folders pointed into it.
 */
#include "app/Wiring.h"
#include "reading/ui/IntakeCommands.h"
#include "shell/Prompts.h"
#include "shell/ui/FrmPomkari.h"
#include "shell/ui/SingleInstance.h"
#include "shell/ui/Startup.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

// One message with CRLF-ended headers and a plain-text body; the tests look for its Subject in
// edit(8) and its Message-ID in edit(1).
const QByteArray kMessage = "Message-ID: <outside@example.jp>\r\n"
                            "Date: Tue, 03 Mar 2026 10:20:30 +0900\r\n"
                            "From: Taro <taro@example.jp>\r\n"
                            "To: Hanako <hanako@example.jp>\r\n"
                            "Subject: opened from outside\r\n"
                            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n"
                            "Hello.\r\n";

void write(const QString& path, const QByteArray& content)
{
    // Parent folders are made first, so fixtures such as "help desk/third.eml" need no setup of
    // their own.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A write failure aborts the whole test run through qFatal, not just the current test.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture");
    f.write(content);
}

} // namespace

/** Message files handed to the program from outside: its command line and a later start. */
class OpenFileTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The data folder the started program uses under the fake config home that startProgram sets;
    // programShowsFilesFromOutside watches its mail_dat subfolder.
    QString dataFolder() const { return m_dir.path() + "/home/config/Orvintel/Pomkari"; }

    // Starts the built program offscreen, without waiting for it. The working folder is the
    // temporary folder, so a relative argument such as "mail/second.eml" resolves inside it.
    // Callers wait with waitForStarted.
    std::unique_ptr<QProcess> startProgram(const QStringList& args)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", m_dir.path() + "/home");
        env.insert("XDG_CONFIG_HOME", m_dir.path() + "/home/config");
        env.insert("XDG_CONFIG_DIRS", m_dir.path() + "/home/etc");
        process->setProcessEnvironment(env);
        process->setProgram(QStringLiteral(POMKARI_BIN_DIR "/pomkari"));
        process->setArguments(args);
        process->setWorkingDirectory(m_dir.path());
        process->start();
        return process;
    }

    /** A window of this process with its data in a folder of its own. */
    FrmPomkari::Options windowOptions(const QString& folder) const
    {
        FrmPomkari::Options options;
        options.programPath = m_dir.path() + "/program/";
        // Each in-process test passes its own folder name ("inprocess", "inprocess2"), so two
        // windows never share data or settings.
        options.dataPath = m_dir.path() + "/" + folder;
        options.iniFilePath = options.dataPath + "/pomkari.ini";
        return options;
    }

    static bool waitForName()
    {
        // Polls until a local socket connects under the single-instance server name, which shows
        // that the first copy is listening. Each probe waits up to 200 ms, and the whole wait up
        // to 20 s.
        return QTest::qWaitFor(
            [] {
                QLocalSocket probe;
                probe.connectToServer(SingleInstance::serverName("pomkari"));
                return probe.waitForConnected(200);
            },
            20000);
    }

    static void stop(QProcess& process)
    {
        ::kill(process.processId(), SIGTERM);
        QVERIFY(process.waitForFinished(10000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(dataFolder()));
        write(m_dir.filePath("mail/first.eml"), kMessage);
        write(m_dir.filePath("mail/second.eml"), kMessage);
        // The folder name has a space and contains "help"; the commandLine row "a path with help
        // in it is a file" relies on this.
        write(m_dir.filePath("help desk/third.eml"), kMessage);
    }

    void commandLine_data()
    {
        // Columns: the arguments, the absolute files expected, the help flag, and the theme, where
        // -1 means none was given. For example, {"2", first} yields theme 2 and the one file.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("help");
        QTest::addColumn<int>("theme");
        const QString first = m_dir.filePath("mail/first.eml");
        const QString third = m_dir.filePath("help desk/third.eml");
        QTest::newRow("a file") << QStringList{first} << QStringList{first} << false << -1;
        QTest::newRow("relative to the working folder")
            << QStringList{"mail/first.eml"} << QStringList{first} << false << -1;
        QTest::newRow("a path with help in it is a file")
            << QStringList{third} << QStringList{third} << false << -1;
        QTest::newRow("theme and file")
            << QStringList{"2", first} << QStringList{first} << false << 2;
        // A missing file and a folder both leave the file list empty rather than failing the
        // parse.
        QTest::newRow("missing file is ignored")
            << QStringList{m_dir.filePath("mail/none.eml")} << QStringList{} << false << -1;
        QTest::newRow("a folder is no file")
            << QStringList{m_dir.filePath("mail")} << QStringList{} << false << -1;
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, files);
        QFETCH(bool, help);
        QFETCH(int, theme);
        const QString previous = QDir::currentPath();
        // Relative paths are resolved against the current folder, so it is switched for the parse
        // only. It is restored before the comparisons, so a failing QCOMPARE cannot leave it
        // changed.
        QDir::setCurrent(m_dir.path());
        const CommandLine c = parseCommandLine(args);
        QDir::setCurrent(previous);
        QCOMPARE(c.files, files);
        QCOMPARE(c.help, help);
        QCOMPARE(c.theme, theme);
    }

    /** A request over the channel arrives whole, with odd paths intact. */
    void channelCarriesFiles()
    {
        // The name differs from "pomkari", which waitForName probes, so this server does not clash
        // with the started program.
        const QString exe = "pomkari-channel-test";
        SingleInstance first;
        QCOMPARE(first.start(exe), SingleInstance::Outcome::First);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        QSignalSpy opened(&first, &SingleInstance::openRequested);

        const QStringList files{m_dir.filePath("help desk/third.eml"),
                                m_dir.filePath("mail/line\nbreak %41.eml")};
        // The second copy runs in another process in real life; here its
        // blocking calls need the first copy's event loop to run meanwhile.
        SingleInstance::Outcome outcome = SingleInstance::Outcome::Failed;
        // The second instance runs from a queued call, so its blocking start can proceed while
        // qWaitFor runs the first instance's event loop.
        QTimer::singleShot(0, [&] {
            SingleInstance other;
            outcome = other.start(exe, files);
        });
        // Exactly one openRequested means that both files came in a single request.
        QVERIFY(QTest::qWaitFor([&] { return opened.count() == 1; }, 10000));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(opened.first().first().toStringList(), files);
    }

    void openFilesShowsTheMessage()
    {
        FakePrompts prompts;
        FrmPomkari window(windowOptions("inprocess"), prompts);
        Wiring wiring(window);
        wiring.openFiles({m_dir.filePath("mail/first.eml")});
        QCOMPARE(window.edit(8)->text(), QString("opened from outside"));
        QCOMPARE(window.edit(1)->text(), QString("<outside@example.jp>"));
        // FakePrompts records every prompt text, so an empty list means the message was shown
        // without a question.
        QVERIFY(prompts.texts().isEmpty());
    }

    /** A file that arrives while an intake runs is shown after it, not lost. */
    void fileDuringAnIntakeWaitsForIt()
    {
        FakePrompts prompts;
        FrmPomkari window(windowOptions("inprocess2"), prompts);
        Wiring wiring(window);
        write(m_dir.filePath("late/late.eml"),
              QByteArray(kMessage).replace("opened from outside", "arrived late"));
        // The handler acts only on the first progressChanged. isBusy confirms that the late file
        // really arrives in the middle of an intake.
        bool sent = false;
        connect(wiring.intake(), &IntakeCommands::progressChanged, this, [&] {
            if (!sent) {
                sent = true;
                QVERIFY(wiring.intake()->isBusy());
                wiring.openFiles({m_dir.filePath("late/late.eml")});
            }
        });
        // Two files: the intake asks whether to store them without asking.
        prompts.setNextAnswer(Prompts::Answer::No);
        prompts.setNextAnswer(Prompts::Answer::No);
        prompts.setNextAnswer(Prompts::Answer::No);
        wiring.openFiles({m_dir.filePath("mail/first.eml"), m_dir.filePath("mail/second.eml")});
        // The late file was sent during the openFiles call above; it must then appear within 5 s
        // after the running intake.
        QVERIFY(sent);
        QVERIFY(QTest::qWaitFor([&] { return window.edit(8)->text() == "arrived late"; }, 5000));
    }

    /** pomkari FILE as the first start, and again while it runs. */
    void programShowsFilesFromOutside()
    {
        // A copy of each opened file appears in mail_dat, and that copy is the sign the program
        // handled it.
        const QString mailDat = dataFolder() + "/mail_dat/";
        auto first = startProgram({m_dir.filePath("mail/first.eml")});
        QVERIFY(first->waitForStarted());
        QVERIFY(waitForName());
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(mailDat + "first.eml"); }, 20000));

        // A second start with a relative path must end at once with code 0, having handed the file
        // to the first copy, which keeps running.
        auto second = startProgram({"mail/second.eml"});
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(mailDat + "second.eml"); }, 20000));
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
    }
};

QTEST_MAIN(OpenFileTest)
#include "tst_openfile.moc"
