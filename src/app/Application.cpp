#include "app/Application.h"
#include "app/Wiring.h"
#include "shell/ui/Startup.h"

#include "shell/AppSettings.h"
#include "shell/DataFolders.h"
#include "shell/Delay.h"
#include "shell/IniFile.h"
#include "shell/ui/DialogPrompts.h"
#include "shell/ui/FrmPomkari.h"
#include "shell/ui/FrmSplush.h"
#include "shell/ui/SingleInstance.h"
#include "shell/ui/Themes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

/** SIGTERM and SIGINT close the main window the normal way, so the
 *  settings are written as on any close. */
void closeOnSignals(FrmPomkari& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        window.close();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int runPomkari(QApplication& app)
{
    app.setApplicationName(QStringLiteral("Pomkari"));
    app.setOrganizationName(QStringLiteral("Orvintel"));
    app.setApplicationVersion(QStringLiteral(POMKARI_VERSION));

    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const CommandLine commandLine = parseCommandLine(app.arguments().mid(1));
    SingleInstance instance;
    switch (instance.start(executable, commandLine.files)) {
    case SingleInstance::Outcome::OtherActivated:
        return 0;
    case SingleInstance::Outcome::Failed:
        QMessageBox::critical(nullptr, QStringLiteral("Pomkari"),
                              QStringLiteral("プログラムを起動できません。"));
        return 1;
    case SingleInstance::Outcome::First:
        break;
    }

    const QString programPath = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    DialogPrompts prompts;

    const QString dataPath = DataFolders::fromEnvironment(programPath).locate();
    const QString iniFilePath =
        DataFolders::settingsFilePath(dataPath, QCoreApplication::applicationFilePath());
    Themes::apply(AppSettings::readTheme(IniFile(iniFilePath)));

    auto* splash = new FrmSplush(programPath);
    splash->show();
    if (!splash->loadPicture())
        prompts.error(QStringLiteral("画像を読み込めません: ") + splash->picturePath());
    QCoreApplication::processEvents();

    if (commandLine.help)
        prompts.information(commandLineHelpText());

    FrmPomkari::Options options;
    options.programPath = programPath;
    options.commandLineTheme = commandLine.theme;
    options.dataPath = dataPath;
    options.iniFilePath = iniFilePath;

    FrmPomkari window(options, prompts);
    prompts.setParent(&window);
    Wiring wiring(window);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });
    // Message files named at start or by a later start are shown as if
    // dropped on the window.
    QObject::connect(&instance, &SingleInstance::openRequested, &wiring, &Wiring::openFiles);
    closeOnSignals(window);
    // A desktop logout closes the window like the user would.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.close(); });

    Delay(1000);
    delete splash;

    // A signal may have closed the window during the pause already.
    int code = 0;
    if (!window.isClosed()) {
        window.show();
        if (!commandLine.files.isEmpty())
            QMetaObject::invokeMethod(
                &wiring, [&wiring, &commandLine] { wiring.openFiles(commandLine.files); },
                Qt::QueuedConnection);
        code = app.exec();
    }

    if (window.restartRequested()) {
        // Give the name up first, so the new copy does not take itself for
        // a second one.
        instance.release();
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    }
    return code;
}
