#include "shell/ui/Startup.h"

#include "shell/ui/Themes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

QStringList messageFiles(const QStringList& arguments)
{
    QStringList files;
    for (const QString& argument : arguments) {
        bool number = false;
        (void)argument.toInt(&number, 10);
        const QFileInfo info(argument);
        if (!number && info.isFile())
            files.append(info.absoluteFilePath());
    }
    return files;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    if (arguments.isEmpty())
        return result;
    result.files = messageFiles(arguments);
    const QString first = arguments.first();
    // A file whose path happens to contain "help" is still a file.
    if (!result.files.isEmpty() && result.files.first() == QFileInfo(first).absoluteFilePath())
        return result;
    if (first.contains(QLatin1String("help"), Qt::CaseInsensitive)) {
        result.help = true;
        return result;
    }
    bool ok = false;
    const int number = first.toInt(&ok, 10);
    if (ok)
        result.theme = (number < 0 || number >= Themes::Count) ? 0 : number;
    return result;
}

QString commandLineHelpText()
{
    return QStringLiteral("コマンドライン引数\r\n0:Win/1:ライト/2:ダーク/3:Win10");
}

bool installQtTranslations(QCoreApplication& app)
{
    // The program speaks Japanese on every desktop; so do Qt's own texts.
    auto* translator = new QTranslator(&app);
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    if (!translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // Dates and names in the standard dialogs follow the same language.
    QLocale::setDefault(japanese);
    return QCoreApplication::installTranslator(translator);
}
