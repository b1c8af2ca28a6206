#pragma once

#include <QObject>
#include <QStringList>

class FrmPomkari;
class IntakeCommands;
class ReadingCommands;
class WorkbenchCommands;
class SendingCommands;

/**
 * @short Hands each subsystem's command handlers the main window.
 *
 * The window only builds the frame and the command actions; the handler
 * objects made here connect themselves to the actions by name. Tests that
 * drive the whole program make one of these beside their window.
 */
class Wiring : public QObject
{
    Q_OBJECT
public:
    explicit Wiring(FrmPomkari& window);
    ~Wiring() override;

    ReadingCommands* reading() const { return m_reading; }
    IntakeCommands* intake() const { return m_intake; }
    WorkbenchCommands* workbench() const { return m_workbench; }
    SendingCommands* sending() const { return m_sending; }

    /**
     * Shows message files given from outside, as a drop of them would;
     * while an intake runs they wait for its end.
     */
    void openFiles(const QStringList& files);

private:
    FrmPomkari& m_window;
    ReadingCommands* m_reading = nullptr;
    IntakeCommands* m_intake = nullptr;
    WorkbenchCommands* m_workbench = nullptr;
    SendingCommands* m_sending = nullptr;
    QStringList m_pendingFiles;
};
