/*
 * Runs the built pomkari-cli binary as a child process and checks the conventions its commands
 * share: help, version, usage errors with exit status 2, failures with status 1, and how "--" and
 * "-" are read. The helper cli() points HOME and the XDG config variables into a temporary folder,
 * starts the program and waits for it. It returns the exit code and the decoded stdout and stderr
 * in a Run. Each data-driven slot has a _data slot that QTest calls first to fill its rows, and
 * every check only compares fields of a Run.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// POMKARI_BIN_DIR is a string-literal macro from the build; adjacent literals join into the
// binary's full path.
const QString kCli = QStringLiteral(POMKARI_BIN_DIR "/pomkari-cli");

// The defaults, -1 and empty streams, are what cli() returns when the process does not finish in
// time, so a hung run fails any comparison against 0, 1 or 2.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Each call uses a fresh QProcess. An empty workDir keeps the test's own working directory, and
// home is expected to be an existing folder, here the fixture's QTemporaryDir.
Run cli(const QStringList& args, const QString& home, const QString& workDir = QString())
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No settings file anywhere: nothing may reach a real store.
    env.insert("HOME", home);
    // XDG_CONFIG_DIRS is redirected as well, so the system-wide config folders are not searched
    // either.
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CONFIG_DIRS", home + "/etc");
    p.setProcessEnvironment(env);
    p.start(kCli, args);
    // After 30 seconds the default Run is returned, and the QProcess destructor kills the
    // still-running child.
    if (!p.waitForFinished(30000))
        return {};
    // A crash counts as -1 rather than whatever exitCode() reports, so it never passes for success
    // or for a usage error.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

/** What every pomkari-cli command shares: options, help, version, exit statuses. */
class CliConventionsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // One row per command; a command is covered only once its name is listed here.
    void helpOfEveryCommand_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* c :
             {"show", "store", "create-store", "search", "export", "import", "index", "tnef"})
            QTest::newRow(c) << QString(c);
    }

    /** --help and -h print the command's usage on stdout and succeed, wherever they stand. */
    void helpOfEveryCommand()
    {
        QFETCH(QString, command);
        // The third form puts --help after a stray argument, so help must be recognised anywhere
        // on the line, not only right after the command.
        for (const QStringList& args : {QStringList{command, "--help"}, QStringList{command, "-h"},
                                        QStringList{command, "x", "--help"}}) {
            const Run r = cli(args, m_home.path());
            QCOMPARE(r.exitCode, 0);
            // The usage text must name the command, e.g. "pomkari-cli search" for the search row.
            QVERIFY2(r.out.contains("pomkari-cli " + command), qPrintable(r.out));
            QVERIFY(r.err.isEmpty());
        }
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // The expected message is empty, which any stderr contains; usageErrors skips its one-line
        // and "usage" checks for this row.
        QTest::newRow("no command") << QStringList{} << "";
        QTest::newRow("unknown command")
            << QStringList{"frobnicate"} << "unknown command: frobnicate";
        QTest::newRow("unknown option")
            << QStringList{"search", "--fast"} << "unknown option: --fast";
        QTest::newRow("unknown short option") << QStringList{"index", "-x"} << "unknown option: -x";
        QTest::newRow("missing value") << QStringList{"search", "--from"} << "--from";
        QTest::newRow("bad date") << QStringList{"search", "--to", "2024/02/30"}
                                  << "not a date: 2024/02/30";
        QTest::newRow("missing store path") << QStringList{"index", "--store"} << "--store";
        QTest::newRow("empty store path")
            << QStringList{"index", "--store="} << "--store needs a path";
        // A dash word after --store is not taken as its value, so "-x" gives the path error
        // instead of becoming the path.
        QTest::newRow("option after --store")
            << QStringList{"index", "--store", "-x"} << "--store needs a path";
        QTest::newRow("option as --store=")
            << QStringList{"index", "--store=--bogus"} << "--store needs a path";
        QTest::newRow("unknown option among files")
            << QStringList{"store", "a.eml", "-x", "b.eml"} << "unknown option: -x";
        // A repeated --store is refused; the expected text only checks that the option is named.
        QTest::newRow("two stores")
            << QStringList{"index", "--store", "a", "--store", "b"} << "--store";
        QTest::newRow("show without file") << QStringList{"show"} << "FILE";
        QTest::newRow("show has no store")
            << QStringList{"show", "--store", "a", "f.eml"} << "--store";
        QTest::newRow("tnef with one") << QStringList{"tnef", "x"} << "DIR";
        QTest::newRow("store without file") << QStringList{"store"} << "FILE";
        QTest::newRow("export without id")
            << QStringList{"export", "--date", "2024/01/01 10:00:00"} << "--id is needed";
        QTest::newRow("export bad date")
            << QStringList{"export", "--id", "x", "--date", "15.01.2024"}
            << "not a date: 15.01.2024";
        QTest::newRow("index extra")
            << QStringList{"index", "extra"} << "unexpected argument: extra";
        QTest::newRow("import bad batch")
            << QStringList{"import", "--batch", "zero", "x"} << "--batch";
        QTest::newRow("import no path") << QStringList{"import"} << "no PATH";
        QTest::newRow("create-store two paths") << QStringList{"create-store", "a", "b"} << "PATH";
    }

    /** One clear line on stderr, exit status 2, nothing on stdout. */
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = cli(args, m_home.path());
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Empty args is the no-command row, whose stderr may run over several lines, so only the
        // status and the empty stdout are checked for it.
        if (!args.isEmpty()) {
            // Exactly one newline means the message and the hint containing "usage" share one
            // line.
            QCOMPARE(r.err.count('\n'), 1);
            QVERIFY2(r.err.contains("usage"), qPrintable(r.err));
        }
    }

    /** --help and -h win over a bad option or a missing value beside them. */
    void helpBeforeBadOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown option") << QStringList{"search", "--fast", "--help"};
        QTest::newRow("store without path") << QStringList{"index", "--store", "-h"};
        // Two -h flags compacted into one word still count as help.
        QTest::newRow("compacted") << QStringList{"tnef", "-hh"};
    }

    void helpBeforeBadOptions()
    {
        QFETCH(QStringList, args);
        const Run r = cli(args, m_home.path());
        QCOMPARE(r.exitCode, 0);
        // args.first() is the command name, so the usage shown must be that command's own.
        QVERIFY2(r.out.contains("usage: pomkari-cli " + args.first()), qPrintable(r.out));
        QVERIFY(r.err.isEmpty());
    }

    /**
     * "--" ends the options: what follows is a file name even when it starts
     * with a dash or reads "--help"; "-" alone is a file name anywhere.
     */
    void argumentsAfterDoubleDash()
    {
        // Every run below uses this folder as its working directory, so the relative file names
        // resolve here.
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QFile message(work.filePath("-odd.eml"));
        QVERIFY(message.open(QIODevice::WriteOnly));
        message.write("From: a@example.com\r\nTo: b@example.com\r\nSubject: dash\r\n"
                      "Date: Mon, 15 Jan 2024 09:05:07 +0900\r\nMessage-ID: <dash@example.com>"
                      "\r\n\r\nbody\r\n");
        message.close();

        const Run shown = cli({"show", "--", "-odd.eml"}, m_home.path(), work.path());
        QCOMPARE(shown.exitCode, 0);
        QVERIFY2(shown.out.contains("dash@example.com"), qPrintable(shown.out + shown.err));

        // Without "--" the same name reads as an unknown option and is refused with status 2.
        const Run refused = cli({"show", "-odd.eml"}, m_home.path(), work.path());
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains("unknown option"), qPrintable(refused.err));

        // Taken for files that are not there: a failure, never the usage.
        for (const QStringList& args :
             {QStringList{"show", "--", "--help"}, QStringList{"show", "-"}}) {
            const Run r = cli(args, m_home.path(), work.path());
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(args.last()), qPrintable(r.err));
            QVERIFY(r.out.isEmpty());
        }
        // Nothing may be created beside the message, so neither "--help" after "--" nor a bare "-"
        // makes a new file.
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"-odd.eml"});
    }

    void version()
    {
        for (const QString& option : {QStringLiteral("--version"), QStringLiteral("-v")}) {
            const Run r = cli({option}, m_home.path());
            QCOMPARE(r.exitCode, 0);
            // POMKARI_PROJECT_VERSION is a build macro; stdout must be exactly this one line.
            QCOMPARE(r.out, QString("pomkari-cli " POMKARI_PROJECT_VERSION "\n"));
        }
    }

    /** --store=PATH is the same option; a store that is not there is a failure, not a usage error.
     */
    void storeOptionForms()
    {
        // The path lies in subfolders of the home folder that are never created.
        const QString missing = m_home.filePath("no/such/store.fdb");
        for (const QStringList& args : {QStringList{"index", "--store", missing},
                                        QStringList{"index", "--store=" + missing}}) {
            const Run r = cli(args, m_home.path());
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(missing), qPrintable(r.err));
        }
    }
};

// Runs the class without a GUI application object; the moc include supplies the Q_OBJECT code for
// a class defined in a .cpp file.
QTEST_GUILESS_MAIN(CliConventionsTest)
#include "tst_cliconventions.moc"
