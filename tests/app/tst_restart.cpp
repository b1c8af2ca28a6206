/*
 * Runs the pomkari_drive helper as real processes, with HOME and the XDG config folders inside a
 * test folder. One test has the helper choose theme 1 on a copy pointed at a fresh store. That
 * copy restarts, and the restarted copy writes its report and closes; the test then checks the
 * report and the theme saved in the settings. The other test starts with /HELP and checks which
 * message box appeared, who owned it, and that the window still came up.
 */
#include "../store/StoreTestSupport.h"
#include "shell/IniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

/** The program in real processes: the restart after a theme change, and
 *  the start-up help message. */
class RestartTest : public QObject
{
    Q_OBJECT

    StoreTestFolder m_folder;

    // Offscreen, with every settings path under @p home, so no real user settings are read or
    // written.
    QProcessEnvironment environment(const QString& home) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_CONFIG_DIRS", home + "/etc");
        return env;
    }

private slots:
    void themeChangeHandsTheStoreToTheNewCopy()
    {
        const QString home = m_folder.filePath("home");
        const QString data = home + "/config/Orvintel/Pomkari";
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QDir().mkpath(m_folder.filePath("db")));
        // The settings point at the new store with an empty server and theme 0, so a change to "1"
        // can be seen in the file afterwards.
        const QString store = m_folder.createStore("db/store.fdb");
        {
            IniFile ini(data + "/pomkari_drive.ini");
            ini.writeString("MailDB", "Server", QString());
            ini.writeString("MailDB", "DBPath", store);
            ini.writeString("Condition", "Theme", "0");
            QVERIFY(ini.save());
        }
        const QString report = m_folder.filePath("report.txt");

        QProcessEnvironment env = environment(home);
        // Only the first copy sees POMKARI_DRIVE_THEME, because the helper removes it; the
        // restarted copy just reports and closes.
        env.insert("POMKARI_DRIVE_THEME", "1");
        env.insert("POMKARI_DRIVE_REPORT", report);
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(POMKARI_BIN_DIR "/pomkari_drive"), {});
        QVERIFY(first.waitForStarted());
        // The first copy must end on its own after it has started the restarted copy.
        QVERIFY2(first.waitForFinished(60000), "the first copy did not end after the restart");
        QCOMPARE(first.exitCode(), 0);

        // The restarted copy reports what its window shows, then closes.
        QVERIFY2(QTest::qWaitFor([&] { return QFile(report).size() > 0; }, 60000),
                 "the restarted copy never showed its window");
        QFile in(report);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(in.readAll()).split('\n');
        // Report lines: the window title, which ends with the store's file name, then the enabled
        // state of DBConnect and DBSelect as 1 or 0.
        QCOMPARE(lines.value(0), QString("Pomkari -- store.fdb"));
        QCOMPARE(lines.value(1), QString("DBConnect=1"));
        QCOMPARE(lines.value(2), QString("DBSelect=1"));

        // Both copies wrote the chosen theme at their close.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Read again on each poll, since the restarted copy may still be closing when the
                // report appears.
                return IniFile(data + "/pomkari_drive.ini").readString("Condition", "Theme", "") ==
                       "1";
            },
            20000));
    }

    void helpMessageStandsAboveTheSplash()
    {
        const QString home = m_folder.filePath("help-home");
        QVERIFY(QDir().mkpath(home + "/config/Orvintel/Pomkari"));
        const QString report = m_folder.filePath("help-report.txt");
        const QString boxes = m_folder.filePath("help-boxes.txt");
        QProcessEnvironment env = environment(home);
        env.insert("POMKARI_DRIVE_REPORT", report);
        env.insert("POMKARI_DRIVE_BOXES", boxes);
        QProcess program;
        program.setProcessEnvironment(env);
        // POMKARI_DRIVE_BOXES gets one line per message box: owner name, on-top flag and text,
        // with CRLF turned into "|".
        program.start(QStringLiteral(POMKARI_BIN_DIR "/pomkari_drive"), {"/HELP"});
        QVERIFY(program.waitForStarted());
        QVERIFY2(program.waitForFinished(60000), "the program did not go on after the message");
        QFile in(boxes);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // Owned by the splash and on top like it, so it is not hidden under it.
        QCOMPARE(QString::fromUtf8(in.readAll()),
                 QString("FrmSplush\t1\tコマンドライン引数|0:Win/1:ライト/2:ダーク/3:Win10\n"));
        // A non-empty report shows that the window was shown after the message was answered.
        QVERIFY(QFile(report).size() > 0);
    }
};

QTEST_GUILESS_MAIN(RestartTest)
#include "tst_restart.moc"
