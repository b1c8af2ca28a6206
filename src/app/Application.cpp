#include "app/Application.h"
#include "app/Wiring.h"
#include "shell/ui/Startup.h"

#include "shell/AppSettings.h"
#include "shell/DataFolders.h"
#include "shell/Delay.h"
#include "shell/IniFile.h"
#include "shell/ProgramVersion.h"
#include "shell/ui/DialogPrompts.h"
#include "shell/ui/FrmPomkari.h"
#include "shell/ui/FrmSplush.h"
#include "shell/ui/SingleInstance.h"
#include "shell/ui/Themes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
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

/** Names the copy that restarted this one; the new copy waits for it. */
const char* const kPreviousCopy = "POMKARI_PREVIOUS_PID";
constexpr int kPreviousCopyWaitMs = 20000;

bool processRunning(qint64 pid)
{
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    // An ended process its parent has not yet collected counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

void waitForPreviousCopy()
{
    const QByteArray value = qgetenv(kPreviousCopy);
    qunsetenv(kPreviousCopy);
    const qint64 pid = value.toLongLong();
    QElapsedTimer waited;
    waited.start();
    while (processRunning(pid) && waited.elapsed() < kPreviousCopyWaitMs)
        Delay(50);
}

void startNewCopy()
{
    QProcess next;
    next.setProgram(QCoreApplication::applicationFilePath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kPreviousCopy),
               QString::number(QCoreApplication::applicationPid()));
    next.setProcessEnvironment(env);
    next.startDetached();
}

} // namespace

void prepareProcess()
{
    // A restarted copy keeps the output channels of the first one; when
    // whoever started that one stops reading, a warning must not end it.
    ::signal(SIGPIPE, SIG_IGN);
}

int runPomkari(QApplication& app)
{
    app.setApplicationName(QStringLiteral("Pomkari"));
    app.setOrganizationName(QStringLiteral("Orvintel"));
    app.setApplicationVersion(ProgramVersion::current().toString());
    installQtTranslations(app);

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

    if (commandLine.help) {
        // The splash stays on top; the message belongs to it, so it shows
        // above it.
        prompts.setParent(splash);
        prompts.information(commandLineHelpText());
        prompts.setParent(nullptr);
    }

    // A copy started by a restart lets the old one end first: it still
    // holds the store until its process is gone.
    waitForPreviousCopy();

    FrmPomkari::Options options;
    options.programPath = programPath;
    options.commandLineTheme = commandLine.theme;
    options.dataPath = dataPath;
    options.iniFilePath = iniFilePath;

    FrmPomkari window(options, prompts);
    prompts.setParent(&window);
    auto wiring = std::make_unique<Wiring>(window);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });
    // Message files named at start or by a later start are shown as if
    // dropped on the window.
    QObject::connect(&instance, &SingleInstance::openRequested, wiring.get(), &Wiring::openFiles);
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
                wiring.get(), [&wiring, &commandLine] { wiring->openFiles(commandLine.files); },
                Qt::QueuedConnection);
        code = app.exec();
    }

    if (window.restartRequested()) {
        // Hand the store over: the handlers close the store connection and
        // the list (the semaphore went at the close), and the name is given
        // up, so the new copy neither finds the store in use nor takes
        // itself for a second copy.
        wiring.reset();
        instance.release();
        startNewCopy();
    }
    return code;
}
