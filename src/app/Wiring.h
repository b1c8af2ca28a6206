#pragma once

#include <QObject>

class FrmPomkari;
class ReadingCommands;
class WorkbenchCommands;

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
    WorkbenchCommands* workbench() const { return m_workbench; }

private:
    FrmPomkari& m_window;
    ReadingCommands* m_reading = nullptr;
    WorkbenchCommands* m_workbench = nullptr;
};
