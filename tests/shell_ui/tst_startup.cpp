/*
 * Tests start-up behaviour. parseCommandLine is checked as a plain function against table rows.
 * Single-instance behaviour is checked by launching the real binary as child processes, with the
 * offscreen platform and with HOME and the XDG folders pointed into a temporary home. waitForName
 * polls the local socket until a running copy listens on the instance name. initTestCase must
 * create the data folder before any program starts.
 */
#include "shell/ui/SingleInstance.h"
#include "shell/ui/Startup.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

/** Start-up: the command line, and single instance with real processes. */
class StartupTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    /** Starts the real program with its data folder in a temporary home. */
    std::unique_ptr<QProcess> startProgram()
    {
        // The environment points every settings location into the temporary home, so the launched
        // copies never touch the user's own files.
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
        env.insert("XDG_CONFIG_DIRS", m_home.path() + "/etc");
        process->setProcessEnvironment(env);
        process->setProgram(QStringLiteral(POMKARI_BIN_DIR "/pomkari"));
        process->start();
        return process;
    }

    /** The running copy has come far enough to own the instance name. */
    static bool waitForName()
    {
        // Each probe waits up to 200 ms to connect, and probes repeat for up to 20000 ms. A
        // connection means a copy is listening.
        return QTest::qWaitFor(
            [] {
                QLocalSocket probe;
                probe.connectToServer(SingleInstance::serverName("pomkari"));
                return probe.waitForConnected(200);
            },
            20000);
    }

private slots:
    void initTestCase()
    {
        // The data folder is the per-user folder, so the program folder
        // stays untouched.
        QVERIFY(QDir().mkpath(m_home.path() + "/config/Orvintel/Pomkari"));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("help");
        QTest::addColumn<int>("theme");
        // A theme of -1 means none was given. The numbers 1, 3 and 4 pass through, while 5 and -1
        // fall back to 0. A non-number is ignored, and only the first argument is read, so {"2",
        // "help"} gives theme 2 without help.
        QTest::newRow("none") << QStringList() << false << -1;
        QTest::newRow("/HELP") << QStringList{"/HELP"} << true << -1;
        QTest::newRow("--help") << QStringList{"--help"} << true << -1;
        QTest::newRow("1") << QStringList{"1"} << false << 1;
        QTest::newRow("3") << QStringList{"3"} << false << 3;
        QTest::newRow("4") << QStringList{"4"} << false << 4;
        QTest::newRow("5") << QStringList{"5"} << false << 0;
        QTest::newRow("-1") << QStringList{"-1"} << false << 0;
        QTest::newRow("abc is ignored") << QStringList{"abc"} << false << -1;
        QTest::newRow("only the first counts") << QStringList{"2", "help"} << false << 2;
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, help);
        QFETCH(int, theme);
        const CommandLine c = parseCommandLine(args);
        QCOMPARE(c.help, help);
        QCOMPARE(c.theme, theme);
    }

    void secondStartActivatesTheFirstAndEnds()
    {
        auto first = startProgram();
        QVERIFY(first->waitForStarted());
        QVERIFY(waitForName());

        auto second = startProgram();
        // The second copy finds the first, hands over and exits with code 0 within 10 s, while the
        // first keeps running.
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);

        // SIGTERM closes the window the normal way: the settings are written.
        ::kill(first->processId(), SIGTERM);
        QVERIFY(first->waitForFinished(10000));
        QCOMPARE(first->exitCode(), 0);
        QVERIFY(QFile::exists(m_home.path() + "/config/Orvintel/Pomkari/pomkari.ini"));
    }

    void staleNameFromAKilledCopyDoesNotBlock()
    {
        auto first = startProgram();
        QVERIFY(first->waitForStarted());
        QVERIFY(waitForName());
        // kill() gives the program no chance to clean up, so a stale name remains.
        first->kill(); // leaves its socket file behind
        QVERIFY(first->waitForFinished(5000));

        auto next = startProgram();
        QVERIFY(next->waitForStarted());
        // The next copy must take over the stale name rather than exit as though another copy were
        // running.
        QVERIFY(waitForName());
        QCOMPARE(next->state(), QProcess::Running);
        next->terminate();
        QVERIFY(next->waitForFinished(10000));
    }
};

// No widgets are built in this process, because the windows run inside the child processes.
QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
