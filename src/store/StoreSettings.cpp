#include "store/StoreSettings.h"

#include "shell/DataFolders.h"
#include "shell/IniFile.h"
#include "shell/ParameterTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

StoreSettings StoreSettings::fromSettingsFile(const QString& programFolder)
{
    StoreSettings s;
    s.dataFolder = DataFolders::fromEnvironment(programFolder).locate();
    s.settingsFile = DataFolders::settingsFilePath(
        s.dataFolder, QDir(programFolder).filePath(QStringLiteral("pomkari")));
    const IniFile ini(s.settingsFile);
    s.host = ini.readString(QStringLiteral("MailDB"), QStringLiteral("Server"),
                            QStringLiteral("localhost"));
    s.path = ini.readString(QStringLiteral("MailDB"), QStringLiteral("DBPath"), QString());
    return s;
}

void StoreSettings::readParameters(ParameterTable& parameters) const
{
    const IniFile ini(settingsFile);
    const QString section = QStringLiteral("Condition");
    for (const QString& key : ParameterTable::designedKeys()) {
        if (ini.hasKey(section, key))
            parameters.setValue(key, ini.readString(section, key, QString()));
    }
}

StoreSettings StoreSettings::forCommandLine(const QString& storeOption)
{
    StoreSettings settings = fromSettingsFile(QCoreApplication::applicationDirPath());
    if (!storeOption.isEmpty()) {
        settings.host.clear();
        settings.path = QFileInfo(storeOption).absoluteFilePath();
    }
    return settings;
}
