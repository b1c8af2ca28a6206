#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class Prompts;

/**
 * @short Runs GnuPG hidden and waits for it, with the time-out warning.
 *
 * A wait clears the completion flag `TerminateState`, arms the time-out and
 * starts the process; then it loops on Delay() of the poll interval (10 ms)
 * until the flag is set. The process's end sets the flag after running the
 * command's completion step. When the time-out (75 s) passes first, the
 * warning is shown once and the flag is set, which ends the wait; the
 * process is left running (its pass-phrase window may still be answered)
 * and its later end changes nothing. A process that cannot be started ends
 * the wait at once, as a process that wrote no output.
 *
 * The flag can be shared with the program's other runners through
 * setTerminateFlag(); one flag serves them all, so only one wait at a time
 * is meaningful.
 */
class GpgRunner : public QObject
{
    Q_OBJECT
public:
    enum class Outcome
    {
        Finished,      ///< the process ended and the completion step ran
        FailedToStart, ///< the program could not be started; the completion step ran
        TimedOut       ///< the warning was shown; no completion step
    };

    static constexpr int DefaultTimeoutMs = 75000;
    static constexpr int DefaultPollIntervalMs = 10;

    explicit GpgRunner(Prompts& prompts, QObject* parent = nullptr);
    ~GpgRunner() override;

    /** Uses @p flag (for example the main window's `TerminateState`) as the completion flag. */
    void setTerminateFlag(bool* flag);
    bool terminateState() const { return *m_flag; }

    /** The time-out of a wait, normally 75 000 ms. */
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    /** The Delay() of each round of the wait, normally 10 ms. */
    void setPollIntervalMs(int ms) { m_pollMs = ms; }

    /**
     * Starts @p program with @p arguments (no shell; standard input empty)
     * and waits as described above. @p completion runs when the process
     * ends, before the flag is set. With @p redirectOutput the console
     * output is taken away from the terminal and dropped; without it, it
     * goes where the program's own output goes.
     */
    Outcome run(const QString& program, const QStringList& arguments, bool redirectOutput,
                const std::function<void()>& completion);

    /** Processes left running after a time-out; they are ended when the runner goes. */
    int runningProcesses() const;

private:
    Prompts& m_prompts;
    bool m_ownFlag = false;
    bool* m_flag = &m_ownFlag;
    int m_timeoutMs = DefaultTimeoutMs;
    int m_pollMs = DefaultPollIntervalMs;
};
