/*
 * Connects the main window's Help actions to one help window and to the modal version dialog.
 * Either help command creates the help window on first use and reuses it afterwards. The help
 * window is closed when the main window starts closing and is deleted with this object. The
 * version dialog works on a copy of the settings-location fields and writes its changes back into
 * the shared main state.
 */
#include "shell/ui/HelpCommands.h"

#include "shell/DataFolders.h"
#include "shell/SettingsScope.h"
#include "shell/SystemInfo.h"
#include "shell/ui/AboutBox.h"
#include "shell/ui/FrmPomkari.h"
#include "shell/ui/HelpWindow.h"

#include <QAction>
#include <QCoreApplication>

HelpCommands::HelpCommands(FrmPomkari& window, QObject* parent) : QObject(parent), w(window)
{
    connect(w.action(QStringLiteral("Hcontents")), &QAction::triggered, this,
            &HelpCommands::HcontentsExecute);
    connect(w.action(QStringLiteral("Hkeyword")), &QAction::triggered, this,
            &HelpCommands::HkeywordExecute);
    connect(w.action(QStringLiteral("About")), &QAction::triggered, this,
            &HelpCommands::AboutExecute);
    // The help window has no owner; it goes when the program does.
    connect(&w, &FrmPomkari::closing, this, [this] {
        if (m_help)
            m_help->close();
    });
}

HelpCommands::~HelpCommands()
{
    // m_help is a QPointer, so it reads null here if the window has already been destroyed.
    delete m_help;
}

HelpWindow* HelpCommands::ensureHelpWindow()
{
    if (!m_help)
        m_help = new HelpWindow;
    return m_help;
}

void HelpCommands::HcontentsExecute()
{
    ensureHelpWindow()->showContents();
}

void HelpCommands::HkeywordExecute()
{
    ensureHelpWindow()->showKeywords();
}

void HelpCommands::AboutExecute()
{
    MainState& st = w.st;
    const SettingsScope scope(DataFolders::fromEnvironment(st.ProgramPath),
                              QCoreApplication::applicationFilePath());
    SettingsScope::State state{st.MyAppDataPath, st.IniFilePath, st.common_ConfigFlg};
    AboutBox box(
        {ProgramVersion::current(), SystemInfo::fromSystem().text()}, scope, state, w.prompts(),
        [this](const QString& path) { return w.DeleteFolder(path); }, &w);
    box.exec();
    // The dialog may move the settings location. Its results are copied back before any restart is
    // requested, so the new process is started with the changed state.
    st.MyAppDataPath = state.MyAppDataPath;
    st.IniFilePath = state.IniFilePath;
    st.common_ConfigFlg = state.common_ConfigFlg;
    if (box.restartNeeded())
        w.Restart();
}
