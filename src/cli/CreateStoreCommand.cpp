/*
 * Creates an empty store file for `pomkari-cli create-store`. The path comes from a positional
 * argument, from `--store`, or, when neither is given, from the settings file in the program's
 * folder. It prints the absolute path on success and exits with 0, 1 on a failed creation, or 2 on
 * a usage problem.
 */
#include "cli/Commands.h"

#include "store/StoreCreator.h"
#include "store/StoreSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {

const char* const kUsage = "使い方 / usage: pomkari-cli create-store [PATH | --store PATH]\n"
                           "  空の DB ファイルを作成します / creates an empty store file\n"
                           "  (without PATH: the store file named in the settings file)\n";

} // namespace

int cli::runCreateStore(const QStringList& arguments)
{
    // Help is checked before anything else, so `--help` or `-h` before a `--` prints the usage and
    // exits 0, even beside arguments that would otherwise be a usage error.
    if (wantsHelp(arguments)) {
        QTextStream(stdout) << kUsage;
        return 0;
    }
    QStringList args = arguments;
    QString optionError;
    const QString storeOption = takeStoreOption(args, &optionError);
    QString unknown;
    // An unknown option reported by operands is recorded only when the `--store` handling left no
    // error of its own, so only the first problem is printed.
    const QStringList paths = operands(args, &unknown);
    if (optionError.isEmpty() && !unknown.isEmpty())
        optionError = QStringLiteral("unknown option: ") + unknown;
    // A positional path wins over `--store`. Giving both is still rejected below.
    QString path = paths.isEmpty() ? storeOption : paths.first();
    // The settings file is read only when neither a path nor `--store` was given and no option
    // error came up.
    if (path.isEmpty() && paths.isEmpty() && optionError.isEmpty()) // the settings file's store
        path = StoreSettings::fromSettingsFile(QCoreApplication::applicationDirPath()).path;
    // Exit 2 for a bad option, more than one path, no path resolved at all, or a path together
    // with `--store`. For example, `create-store a.fdb --store b.fdb` ends here.
    if (!optionError.isEmpty() || paths.size() > 1 || path.isEmpty() ||
        (!paths.isEmpty() && !storeOption.isEmpty())) {
        QTextStream err(stderr);
        if (!optionError.isEmpty())
            err << "pomkari-cli create-store: " << optionError << "\n";
        err << kUsage;
        return 2;
    }
    // The path is made absolute before creation, so the line printed on stdout names the file
    // independently of the current folder.
    path = QFileInfo(path).absoluteFilePath();
    QString error;
    if (!StoreCreator::createStore(path, &error)) {
        QTextStream(stderr) << "pomkari-cli: DB を作成できません / cannot create the store: "
                            << error << "\n";
        return 1;
    }
    QTextStream(stdout) << path << "\n";
    return 0;
}
