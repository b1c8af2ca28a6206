#pragma once

#include <QObject>
#include <QPointer>

class FrmPomkari;
#include "shell/ui/HelpWindow.h"

/**
 * @short The Help menu: contents, keyword index and the version dialog.
 *
 * Hcontents and Hkeyword open the manual shipped with the program in one
 * help window of its own (no owner, so it stays open beside the main
 * window); About shows the version dialog.
 */
class HelpCommands : public QObject
{
    Q_OBJECT
public:
    explicit HelpCommands(FrmPomkari& window, QObject* parent = nullptr);
    ~HelpCommands() override;

    void HcontentsExecute();
    void HkeywordExecute();
    void AboutExecute();

    /** The help window, once one of the help commands has opened it. */
    HelpWindow* helpWindow() const { return m_help; }

private:
    HelpWindow* ensureHelpWindow();

    FrmPomkari& w;
    QPointer<HelpWindow> m_help;
};
