#include "reading/pgp/GpgRunner.h"

#include "reading/pgp/GpgMessages.h"
#include "shell/Delay.h"
#include "shell/Prompts.h"

#include <QProcess>
#include <QTimer>

GpgRunner::GpgRunner(Prompts& prompts, QObject* parent) : QObject(parent), m_prompts(prompts) {}

GpgRunner::~GpgRunner()
{
    // A process still waiting for its pass phrase is ended with the runner.
    for (QProcess* process : findChildren<QProcess*>()) {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

void GpgRunner::setTerminateFlag(bool* flag)
{
    m_flag = flag ? flag : &m_ownFlag;
}

int GpgRunner::runningProcesses() const
{
    int n = 0;
    for (const QProcess* process : findChildren<QProcess*>()) {
        if (process->state() != QProcess::NotRunning)
            ++n;
    }
    return n;
}

GpgRunner::Outcome GpgRunner::run(const QString& program, const QStringList& arguments,
                                  bool redirectOutput, const std::function<void()>& completion)
{
    bool* const flag = m_flag;
    *flag = false;
    Outcome outcome = Outcome::Finished;

    // Connections of this wait live on `wait`, so a process that ends after
    // the time-out no longer reaches this command's completion step.
    QObject wait;

    QTimer timer;
    // A coarse timer may fire a little early; the time-out is a promise.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(m_timeoutMs);
    connect(&timer, &QTimer::timeout, &wait, [&] {
        if (*flag)
            return;
        timer.stop();
        outcome = Outcome::TimedOut;
        // Set before the warning: a process ending while it is shown is too late.
        *flag = true;
        m_prompts.information(GpgMessages::TimeOut());
    });

    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    if (redirectOutput) {
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
    } else {
        process->setProcessChannelMode(QProcess::ForwardedChannels);
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });

    auto complete = [&, flag] {
        if (*flag)
            return;
        // The completion step may ask questions; the time-out must not fire meanwhile.
        timer.stop();
        if (completion)
            completion();
        *flag = true;
    };
    connect(process, &QProcess::finished, &wait, complete);
    connect(process, &QProcess::errorOccurred, &wait, [&, complete](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        outcome = Outcome::FailedToStart;
        complete();
    });

    timer.start();
    process->start();
    while (!*flag)
        Delay(m_pollMs);
    timer.stop();
    return outcome;
}
