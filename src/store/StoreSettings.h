#pragma once

#include <QString>

class ParameterTable;

/**
 * @short The store the settings file names, for programs without the window.
 *
 * pomkari-cli finds the data folder by the program's rule (per-user folder,
 * else common folder, else the program folder's "config"), opens the main
 * program's settings file there and reads [MailDB] Server (default
 * "localhost") and DBPath. A --store PATH option replaces both: that file,
 * embedded.
 */
struct StoreSettings
{
    QString dataFolder;
    QString settingsFile;
    QString host;
    QString path;

    /** The settings of the program installed in @p programFolder. */
    static StoreSettings fromSettingsFile(const QString& programFolder);

    /**
     * The settings of this installation; a non-empty @p storeOption (the
     * --store value) replaces the store by that file, embedded.
     */
    static StoreSettings forCommandLine(const QString& storeOption);

    /** Reads the parameter rows the readers use (MailAccount1..10 and the
     *  rest of section Condition) from the settings file into @p parameters. */
    void readParameters(ParameterTable& parameters) const;
};
