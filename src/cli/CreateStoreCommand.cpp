#include "cli/Commands.h"

#include "store/StoreCreator.h"
#include "store/StoreSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int cli::runCreateStore(const QStringList& arguments)
{
    QStringList args = arguments;
    QString optionError;
    const QString storeOption = takeStoreOption(args, &optionError);
    QString path = args.isEmpty() ? storeOption : args.first();
    if (path.isEmpty() && args.isEmpty() && optionError.isEmpty()) // the settings file's store
        path = StoreSettings::fromSettingsFile(QCoreApplication::applicationDirPath()).path;
    if (!optionError.isEmpty() || args.size() > 1 || path.isEmpty() ||
        (!args.isEmpty() && !storeOption.isEmpty())) {
        QTextStream(stderr) << "使い方 / usage: pomkari-cli create-store [PATH | --store PATH]\n"
                               "  (without PATH: the store file named in the settings file)\n";
        return 2;
    }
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
