#pragma once

#include <QProcessEnvironment>
#include <QString>

/**
 * @short Where the program keeps its settings and side files.
 *
 * Three candidate folders, in order of preference:
 * - the per-user folder, `$XDG_CONFIG_HOME` (default `~/.config`) + "/Orvintel/Pomkari";
 * - the common folder, the first entry of `$XDG_CONFIG_DIRS` (default
 *   `/etc/xdg`) + "/Orvintel/Pomkari";
 * - the initial settings folder, the program folder + "config".
 *
 * The data folder is the first of them that exists, or the initial settings
 * folder when neither of the first two does (whether it exists or not).
 * Nothing is created here. Paths carry no trailing separator.
 */
class DataFolders
{
public:
    /** Company and product folders below the per-user and common roots. */
    static const QString ProductSubfolder;

    DataFolders() = default;
    /** Explicit folders, for tests; an empty path counts as unavailable. */
    DataFolders(const QString& perUser, const QString& common, const QString& initial);

    /**
     * The folders of this machine: from @p env (the process environment by
     * default) and the folder of the executable @p programFolder.
     */
    static DataFolders
    fromEnvironment(const QString& programFolder,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

    QString perUserFolder() const { return m_perUser; }
    QString commonFolder() const { return m_common; }
    QString initialFolder() const { return m_initial; }

    bool perUserExists() const;
    bool commonExists() const;

    /** The data folder by the rule above. */
    QString locate() const;

    /** The settings file's name: the executable's name with ".ini" for its extension. */
    static QString settingsFileName(const QString& executablePath);
    /** @p dataFolder + "/" + settingsFileName(@p executablePath). */
    static QString settingsFilePath(const QString& dataFolder, const QString& executablePath);

private:
    QString m_perUser;
    QString m_common;
    QString m_initial;
};

/**
 * Copies every file directly in @p source into @p destination, leaving files
 * that already exist there untouched; subfolders are not copied. Returns true
 * when the source held at least one file.
 */
bool CopyFolderFiles(const QString& source, const QString& destination);

/** As CopyFolderFiles(), but files already in @p destination are replaced. */
bool CopyFolderFilesOverwrite(const QString& source, const QString& destination);
