#pragma once

#include <QObject>

class FrmPomkari;
class ReadingCommands;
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
    SendingCommands* sending() const { return m_sending; }

private:
    FrmPomkari& m_window;
    ReadingCommands* m_reading = nullptr;
    SendingCommands* m_sending = nullptr;
};
