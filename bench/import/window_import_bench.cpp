// The window's "メールアーカイブの取り込み" timed: a window with the store
// commands, the command triggered with its questions answered, the time from
// the trigger to the summary. Compare with pomkari-cli import on the same
// archive (window_import_compare.sh runs both).
//
//   window_import_bench STORE.fdb MAILDIR

#include "shell/Prompts.h"
#include "shell/ui/FrmPomkari.h"
#include "store/ui/ArchiveImportCommands.h"
#include "store/ui/StoreCommands.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: window_import_bench STORE.fdb MAILDIR\n";
        return 2;
    }
    QTemporaryDir data;
    FakePrompts prompts;
    FrmPomkari::Options options;
    options.programPath = data.path() + QStringLiteral("/");
    options.dataPath = data.filePath(QStringLiteral("data"));
    options.iniFilePath = options.dataPath + QStringLiteral("/pomkari.ini");
    QDir().mkpath(options.dataPath);
    FrmPomkari window(options, prompts);
    window.settings().server.clear();
    window.settings().dbPath = QFileInfo(args.at(1)).absoluteFilePath();
    window.st.emb_Flg = true;
    window.st.ReconnectFlg = false;
    window.st.common_ConfigFlg = false;
    auto* store = new StoreCommands(window, &window);
    ArchiveImportCommands commands(window, *store);
    window.show();

    prompts.setNextAnswer(Prompts::Answer::Yes);
    prompts.setNextFolder(QFileInfo(args.at(2)).absoluteFilePath());
    QElapsedTimer timer;
    timer.start();
    window.action(QStringLiteral("ArchiveImport"))->trigger();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!prompts.texts(QStringLiteral("information")).isEmpty() ||
            !prompts.texts(QStringLiteral("error")).isEmpty())
            app.quit();
    });
    poll.start();
    app.exec();
    const double seconds = timer.elapsed() / 1000.0;
    const QStringList shown = prompts.texts();
    QTextStream out(stdout);
    out << (shown.isEmpty() ? QString() : shown.last()) << "\n";
    out << QString::asprintf("window: %.2f s from the command to the summary\n", seconds);
    return 0;
}
