#include "cli/CommandOptions.h"
#include "cli/Commands.h"

#include "store/StoreCreator.h"
#include "store/StoreSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int cli::runCreateStore(const QStringList& arguments)
{
    CommandOptions options(
        QStringLiteral("create-store"),
        QStringLiteral("使い方 / usage: pomkari-cli create-store [PATH | --store PATH]\n"
                       "  空の DB ファイルを作成 (PATH がなければ設定ファイルの DB)\n"
                       "  creates an empty store file (without PATH: the store\n"
                       "  file named in the settings file)\n"));
    if (const int status = options.parse(arguments); status >= 0)
        return status;
    const QStringList args = options.positional();
    const QString storeOption = options.store();
    if (args.size() > 1 || (!args.isEmpty() && !storeOption.isEmpty()))
        return options.usageError(QStringLiteral("PATH は 1 つだけ / give one PATH"));
    QString path = args.isEmpty() ? storeOption : args.first();
    if (path.isEmpty()) // the settings file's store
        path = StoreSettings::fromSettingsFile(QCoreApplication::applicationDirPath()).path;
    if (path.isEmpty())
        return options.usageError(QStringLiteral(
            "設定ファイルに DB がありません / no PATH given and no store configured"));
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
