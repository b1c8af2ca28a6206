// The wait for GnuPG: completion flag, completion step, the time-out warning
// and processes that never end, driven by stand-in scripts in place of gpg.

#include "GMimeAccess.h"
#include "RecordingGpgView.h"

#include "reading/pgp/GpgDecryptor.h"
#include "reading/pgp/GpgMessages.h"
#include "reading/pgp/GpgRunner.h"
#include "shell/Delay.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

// Checks the runner that starts an external program and waits for it: the completion step, the
// terminate flag, the single time-out prompt, and ending processes still running when the runner
// is destroyed. Each slot writes a small shell script into the shared folder m_tmp and passes it
// to a GpgRunner built on a FakePrompts. It then compares the outcome, the prompts shown and what
// the script left on disk. The last three slots hand the runner to a GpgDecryptor whose
// ParameterTable names the script as GPGPath, so the decrypt command and the inline read go
// through the same waits. All slots share m_tmp, so each script needs its own file name.
class TestGpgRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void argumentsReachTheProgram();
    void neverEndingProcessTimesOutOnce();
    void lateEndChangesNothing();
    void sharedCompletionFlag();
    void programThatCannotStart();
    void decryptorRunsTheDescribedCommand();
    void decryptCommandWithHangingGpg();
    void readWithHangingGpg();

private:
    QString script(const QString& name, const QByteArray& body);
    QTemporaryDir m_tmp;
};

// Prepends a /bin/sh line and appends a newline, so a body needs no header; returns an empty path
// if the file cannot be opened or written.
QString TestGpgRunner::script(const QString& name, const QByteArray& body)
{
    const QString path = m_tmp.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("#!/bin/sh\n" + body + "\n") < 0)
        return QString();
    f.close();
    // Without ExeOwner the runner could not execute the script; the permissions are set after
    // close.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

void TestGpgRunner::initTestCase()
{
    // Every script and output file lives in this folder, so all later slots depend on it.
    QVERIFY(m_tmp.isValid());
}

void TestGpgRunner::argumentsReachTheProgram()
{
    const QString out = m_tmp.filePath("args.txt");
    // The script writes each argument on its own line. The arguments hold a space, quotes and a
    // semicolon, so an exact line-by-line match shows each one arrived as a separate argument,
    // unchanged.
    const QString echo = script("echo-args", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                 out.toUtf8() + "'");
    FakePrompts prompts;
    GpgRunner runner(prompts);
    int completions = 0;
    // Starts true so the later check proves the completion step ran while the flag was cleared.
    bool flagInCompletion = true;
    const QStringList args{"--output", "/x/Dcr_a b.txt", "--quiet", "--decrypt", "/x/a \"b\"; ls"};
    const auto outcome = runner.run(echo, args, true, [&] {
        ++completions;
        flagInCompletion = runner.terminateState();
    });
    QCOMPARE(outcome, GpgRunner::Outcome::Finished);
    QCOMPARE(completions, 1);
    QVERIFY(!flagInCompletion); // the flag is set after the completion step
    QVERIFY(runner.terminateState());
    QVERIFY(prompts.shown().isEmpty());
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts), args);
}

void TestGpgRunner::neverEndingProcessTimesOutOnce()
{
    const QString pidFile = m_tmp.filePath("pid");
    // The script records its own pid, then exec replaces the shell with sleep, so the recorded pid
    // is the process that keeps running.
    const QString hang = script("hang", "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60");
    FakePrompts prompts;
    qint64 pid = 0;
    {
        GpgRunner runner(prompts);
        runner.setTimeoutMs(300);
        bool completed = false;
        QElapsedTimer clock;
        clock.start();
        const auto outcome = runner.run(hang, {}, false, [&] { completed = true; });
        const qint64 waited = clock.elapsed();
        QCOMPARE(outcome, GpgRunner::Outcome::TimedOut);
        // At least about the 300 ms time-out and far below the 60 s sleep, so run returned on the
        // timer and not on the process ending.
        QVERIFY2(waited >= 290 && waited < 5000, qPrintable(QString::number(waited)));
        QVERIFY(!completed);
        QVERIFY(runner.terminateState());
        QCOMPARE(prompts.texts(), QStringList{GpgMessages::TimeOut()});
        // A timed-out process is still counted as running.
        QCOMPARE(runner.runningProcesses(), 1);

        // The timer is off: waiting longer shows nothing more.
        Delay(700);
        QCOMPARE(prompts.texts().size(), 1);
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        pid = f.readAll().trimmed().toLongLong();
        QVERIFY(pid > 0);
        // Signal 0 only probes for the process; a result of 0 means it is still alive inside the
        // scope.
        QCOMPARE(::kill(pid_t(pid), 0), 0);
    }
    // The runner ends what it left running.
    QCOMPARE(::kill(pid_t(pid), 0), -1);
}

void TestGpgRunner::lateEndChangesNothing()
{
    // The 0.4 s sleep outlives the 100 ms time-out, so the process ends on its own after run has
    // already returned TimedOut.
    const QString slow = script("slow", "sleep 0.4");
    FakePrompts prompts;
    GpgRunner runner(prompts);
    runner.setTimeoutMs(100);
    int completions = 0;
    QCOMPARE(runner.run(slow, {}, true, [&] { ++completions; }), GpgRunner::Outcome::TimedOut);
    // Waits until the late end is noticed. The short Delay afterwards gives any queued completion
    // step a chance to run; the checks show none does and no second prompt appears.
    QTRY_COMPARE_WITH_TIMEOUT(runner.runningProcesses(), 0, 5000);
    Delay(50);
    QCOMPARE(completions, 0);
    QCOMPARE(prompts.texts().size(), 1);

    // The next wait is not disturbed by the one before.
    const QString quick = script("quick", "exit 0");
    // After the late end, a quick exit still gives Finished with exactly one completion and no new
    // prompt.
    QCOMPARE(runner.run(quick, {}, true, [&] { ++completions; }), GpgRunner::Outcome::Finished);
    QCOMPARE(completions, 1);
    QCOMPARE(prompts.texts().size(), 1);
}

void TestGpgRunner::sharedCompletionFlag()
{
    const QString quick = script("quick2", "exit 3");
    FakePrompts prompts;
    GpgRunner runner(prompts);
    // Starts true. The completion step sees false, and the flag is true again after run, so the
    // runner writes through this pointer. Exit code 3 shows that a non-zero exit still reaches the
    // completion step.
    bool TerminateState = true;
    runner.setTerminateFlag(&TerminateState);
    bool seenCleared = false;
    runner.run(quick, {}, true, [&] { seenCleared = !TerminateState; });
    QVERIFY(seenCleared);
    QVERIFY(TerminateState);
}

void TestGpgRunner::programThatCannotStart()
{
    // An empty file without execute permission, so the start fails at once.
    const QString notExecutable = m_tmp.filePath("not-executable");
    QFile f(notExecutable);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    FakePrompts prompts;
    GpgRunner runner(prompts);
    // A 10 s time-out checked against a 5 s bound shows the failure is reported without waiting
    // for the timer; the completion step still runs.
    runner.setTimeoutMs(10000);
    bool completed = false;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runner.run(notExecutable, {}, true, [&] { completed = true; }),
             GpgRunner::Outcome::FailedToStart);
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(completed);
    QVERIFY(prompts.shown().isEmpty());
}

void TestGpgRunner::decryptorRunsTheDescribedCommand()
{
    // A stand-in that records its arguments and "decrypts" by copying.
    const QString record = m_tmp.filePath("gpg-args.txt");
    // Writes its arguments, then copies argument 5 to argument 2, matching the input and output
    // positions the decryptor is expected to pass.
    const QString gpg =
        script("record-gpg", "printf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\ncp \"$5\" \"$2\"");
    QTemporaryDir data;
    const QString mailDat = data.filePath("mail dat");
    ParameterTable table;
    // The surrounding spaces must not stop the script from being found, since the command
    // completes.
    table.setValue("GPGPath", " " + gpg + " ");
    FakePrompts prompts;
    GpgRunner runner(prompts);
    GpgDecryptor decryptor(table, prompts, runner, mailDat);
    GMimeAccess mime;
    // The name holds a space. The expected paths join mailDat with the name, and with Dcr_ plus
    // the name with .txt in place of .asc.
    mime.readAttachments["my encrypted.asc"] = "-----BEGIN PGP MESSAGE-----\n\nsecret\n";
    RecordingGpgView view;

    const auto result = decryptor.DecryptGpgA1({true, true, "my encrypted.asc"}, mime, view);
    QCOMPARE(result.outcome, GpgDecryptor::CommandOutcome::Completed);
    QFile f(record);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts),
             (QStringList{"--output", mailDat + "/Dcr_my encrypted.txt", "--quiet", "--decrypt",
                          mailDat + "/my encrypted.asc"}));
    // The view receives the copied text without its trailing newline.
    QCOMPARE(view.text, QString("-----BEGIN PGP MESSAGE-----\n\nsecret"));
    QCOMPARE(prompts.texts(), QStringList{GpgMessages::Completed()});
}

void TestGpgRunner::decryptCommandWithHangingGpg()
{
    const QString hang = script("hang-gpg", "exec sleep 60");
    QTemporaryDir data;
    const QString mailDat = data.filePath("mail_dat");
    ParameterTable table;
    table.setValue("GPGPath", hang);
    FakePrompts prompts;
    GpgRunner runner(prompts);
    runner.setTimeoutMs(300);
    GpgDecryptor decryptor(table, prompts, runner, mailDat);
    GMimeAccess mime;
    mime.readAttachments["encrypted.asc"] = "-----BEGIN PGP MESSAGE-----\n\nhQEMA\n=x\n"
                                            "-----END PGP MESSAGE-----\n";
    RecordingGpgView view;

    const auto result = decryptor.DecryptGpgA1({true, true, "encrypted.asc"}, mime, view);
    QCOMPARE(result.outcome, GpgDecryptor::CommandOutcome::TimedOut);
    // The time-out prompt comes before the completed prompt, and only one status text is shown.
    QCOMPARE(prompts.texts(), (QStringList{GpgMessages::TimeOut(), GpgMessages::Completed()}));
    QCOMPARE(view.statusTexts, QStringList{GpgMessages::WaitingDecrypt()});
    // The default of true makes this fail if the action was never set.
    QCOMPARE(view.actions.value("SavetoDisk", true), false);
    // The working copy stays in the working folder.
    QVERIFY(QFile::exists(result.files.MLItemFileStr));
    // Nothing decrypted is loaded back into the message.
    QVERIFY(mime.loaded.isEmpty());
}

void TestGpgRunner::readWithHangingGpg()
{
    const QString hang = script("hang-gpg2", "exec sleep 60");
    QTemporaryDir data;
    ParameterTable table;
    table.setValue("GPGPath", hang);
    FakePrompts prompts;
    GpgRunner runner(prompts);
    runner.setTimeoutMs(200);
    GpgDecryptor decryptor(table, prompts, runner, data.filePath("mail_dat"));
    QStringList status;
    decryptor.setReadStatusSink([&](const QString& s) { status << s; });

    // On a time-out, the read still goes on with empty text, and the status sink sees only the
    // Waiting message.
    const auto result = decryptor.decryptInlinePart(
        {"-----BEGIN PGP MESSAGE-----", "", "hQEMA", "-----END PGP MESSAGE-----"}, false, "in.eml");
    QCOMPARE(result.outcome, GpgDecryptor::ReadResult::Outcome::TimedOut);
    QVERIFY(result.readGoesOn());
    QVERIFY(result.text.isEmpty());
    QCOMPARE(prompts.texts(), (QStringList{GpgMessages::TimeOut(), GpgMessages::Completed()}));
    QCOMPARE(status, QStringList{GpgMessages::Waiting()});
    // The working file is kept after the time-out.
    QVERIFY(QFile::exists(result.files.MLItemFileStr));
}

QTEST_GUILESS_MAIN(TestGpgRunner)
#include "tst_gpgrunner.moc"
