// Makes the pictures of the manual from the real window: the program's
// windows are built as at start-up, driven through their commands on a
// sample message, and each is grabbed into a PNG file. Run it through
// scripts/screenshots, which gives it the offscreen platform and a
// throwaway home.

#include "app/Wiring.h"
#include "shell/Delay.h"
#include "shell/ProgramVersion.h"
#include "shell/Prompts.h"
#include "shell/SystemInfo.h"
#include "shell/ui/AboutBox.h"
#include "shell/ui/FrmPomkari.h"
#include "shell/ui/HelpWindow.h"
#include "store/StoreCreator.h"
#include "workbench/ui/FileBrowser.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextStream>

#include <cstdio>

namespace {

// Waits through `Delay` before grabbing, so the picture is taken only after the previous commands
// have had time to show. A failed write prints the path on stderr and returns false. A successful
// one prints the path on stdout.
bool save(QWidget& widget, const QString& folder, const QString& name)
{
    Delay(300);
    const QString path = QDir(folder).filePath(name);
    if (!widget.grab().save(path)) {
        QTextStream(stderr) << "screenshots: cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << path << "\n";
    return true;
}

} // namespace

// Exactly three arguments are required; `arguments()` also counts the program name, hence 4. Exit
// 2 means wrong usage, 1 a setup failure or any picture that could not be written.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        QTextStream(stderr) << "usage: pomkari-screenshots OUTPUT-FOLDER SAMPLE.eml WORK-FOLDER\n";
        return 2;
    }
    const QString out = args.at(1);
    // The sample is made absolute before it is handed to `openFiles`, so its path does not depend
    // on the current folder.
    const QString sample = QFileInfo(args.at(2)).absoluteFilePath();
    const QString work = args.at(3);
    QDir().mkpath(out);

    // A data folder with its own empty store, as a first start has.
    const QString data = QDir(work).filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QString store = QDir(data).filePath(QStringLiteral("Pomkari.fdb"));
    QString error;
    // The store is created only when it is missing, so a second run on the same work folder reuses
    // it.
    if (!QFile::exists(store) && !StoreCreator::createStore(store, &error)) {
        QTextStream(stderr) << "screenshots: " << error << "\n";
        return 1;
    }
    {
        // The settings file is rewritten on each run with an empty `Server` and `DBPath` set to
        // the store.
        QFile ini(QDir(data).filePath(QStringLiteral("pomkari.ini")));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        ini.write("[MailDB]\nServer=\nDBPath=" + store.toUtf8() + "\n");
    }

    // `FakePrompts` keeps whatever the program would have asked or said. Those texts are reported
    // at the end.
    FakePrompts prompts;
    FrmPomkari::Options options;
    options.programPath = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    options.dataPath = data;
    options.iniFilePath = QDir(data).filePath(QStringLiteral("pomkari.ini"));
    FrmPomkari window(options, prompts);
    // `Wiring` must exist before any action is triggered, because its handlers are what connect to
    // the window's actions by name.
    Wiring wiring(window);
    window.resize(1000, 700);
    window.show();

    // Saving with `&& ok` after `save()` evaluates the save first, so every picture is still
    // attempted after an earlier one failed.
    bool ok = save(window, out, QStringLiteral("main.png"));

    wiring.openFiles({sample});
    window.pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
    ok = save(window, out, QStringLiteral("message.png")) && ok;
    // `DispTAB1` and `DBConnect` are toggles. They are triggered only while unchecked, so they end
    // up switched on, never off.
    if (!window.action(QStringLiteral("DispTAB1"))->isChecked())
        window.action(QStringLiteral("DispTAB1"))->trigger();
    window.pageControl()->setCurrentIndex(FrmPomkari::TabSheet1);
    ok = save(window, out, QStringLiteral("bibliographic.png")) && ok;

    // Stored, then listed.
    window.action(QStringLiteral("DBUpdate"))->trigger();
    Delay(300);
    if (!window.action(QStringLiteral("DBConnect"))->isChecked())
        window.action(QStringLiteral("DBConnect"))->trigger();
    Delay(300);
    ok = save(window, out, QStringLiteral("list.png")) && ok;

    // The sending workbench with a small list and template.
    window.action(QStringLiteral("MLSender"))->trigger();
    // Each recipient line is entered and added through the button as a user would. The field is
    // cleared afterwards so it shows empty in the picture.
    if (auto* entry = window.findChild<QLineEdit*>(QStringLiteral("Edit12"))) {
        auto* add = window.findChild<QPushButton*>(QStringLiteral("RecipientAdd"));
        for (const char* line :
             {"\"山田 太郎\" <yamada@example.jp>", "\"鈴木 花子\" <suzuki@example.jp>>U"}) {
            entry->setText(QString::fromUtf8(line));
            if (add)
                add->click();
        }
        entry->clear();
    }
    // The template holds the `[$ToName]` and `[$FrmName]` placeholders, so the picture shows them
    // unexpanded.
    if (auto* editor = window.findChild<QTextEdit*>(QStringLiteral("MEditor")))
        editor->setPlainText(QStringLiteral("[$ToName] 様\n\nいつもお世話になっております。\n"
                                            "[$FrmName] です。\n"));
    ok = save(window, out, QStringLiteral("sending.png")) && ok;
    // Triggering `MLSender` a second time closes the sending workbench again. `DBBackup` is closed
    // the same way after its picture.
    window.action(QStringLiteral("MLSender"))->trigger();

    // The file workbench of the backup, on a folder of sample stores with
    // every file picked.
    window.resize(1000, 800);
    window.action(QStringLiteral("DBBackup"))->trigger();
    // The sample stores go in a `DB` folder under the home folder. `QFile::copy` does not
    // overwrite, so files left from an earlier run stay as they are.
    const QString stores = QDir(QDir::homePath()).filePath(QStringLiteral("DB"));
    QDir().mkpath(stores);
    for (const char* name : {"Pomkari.fdb", "Pomkari_2025.fdb"})
        QFile::copy(store, QDir(stores).filePath(QString::fromLatin1(name)));
    if (auto* browser = window.findChild<FileBrowser*>()) {
        browser->setRoot(stores);
        // `ListOnOff` and `FileSetA` are looked up with null checks, so a missing action skips
        // that step instead of failing.
        if (auto* list = window.action(QStringLiteral("ListOnOff")))
            list->trigger();
        if (auto* all = window.action(QStringLiteral("FileSetA")))
            all->trigger();
        // The picture shows the folder as a user would name it, not the
        // throwaway home it was made in.
        QComboBox* box = browser->pathBox();
        box->setItemText(box->currentIndex(), QStringLiteral("~/DB"));
    }
    // `CheckBox8` is clicked only when unchecked, so it ends checked.
    if (auto* header = window.findChild<QCheckBox*>(QStringLiteral("CheckBox8")))
        if (!header->isChecked())
            header->click();
    ok = save(window, out, QStringLiteral("backup.png")) && ok;
    window.action(QStringLiteral("DBBackup"))->trigger();
    // The window is returned to 1000×700 after the taller backup picture.
    window.resize(1000, 700);

    {
        // The scope and state built here exist only for the About box. The callback passed to it
        // always returns false.
        const SettingsScope scope(
            DataFolders(QDir(work).filePath(QStringLiteral("user")), QString(), data),
            QCoreApplication::applicationFilePath());
        SettingsScope::State state{data, options.iniFilePath, true};
        AboutBox box({ProgramVersion::current(), SystemInfo::fromSystem().text()}, scope, state,
                     prompts, [](const QString&) { return false; });
        box.show();
        ok = save(box, out, QStringLiteral("about.png")) && ok;
    }
    {
        HelpWindow help;
        help.resize(900, 560);
        help.showKeywords();
        // The search text is committed through an input method event as typed text, and the Return
        // key then runs the search before the picture is taken.
        QInputMethodEvent input;
        input.setCommitString(QStringLiteral("検索"));
        QApplication::sendEvent(help.searchBox(), &input);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(help.searchBox(), &enter);
        ok = save(help, out, QStringLiteral("help.png")) && ok;
    }

    // Everything the program said through the prompts is printed on stderr, so an unexpected
    // message is visible. It does not change the exit status.
    for (const QString& text : prompts.texts())
        QTextStream(stderr) << "screenshots: the program said: " << text << "\n";
    window.close();
    return ok ? 0 : 1;
}
