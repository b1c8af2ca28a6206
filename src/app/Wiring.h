#pragma once

#include <QObject>

class FrmPomkari;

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

private:
    FrmPomkari& m_window;
};
