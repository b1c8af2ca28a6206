#pragma once

#include "shell/DataFolders.h"

#include <QString>

#include <functional>

class Prompts;

/**
 * @short The switch between common settings and one user's own settings.
 *
 * When the per-user folder exists the program runs on individual settings
 * and the switch leads to the common ones (CNum 2); otherwise it leads to
 * individual settings (CNum 1). Questions go through Prompts; removing the
 * per-user folder goes through the caller's folder removal, which reports
 * its own failure.
 */
class SettingsScope
{
public:
    /** What the running program works with; the switch updates it. */
    struct State
    {
        QString MyAppDataPath;
        QString IniFilePath;
        bool common_ConfigFlg = true;
    };

    /** What the caller does next. */
    struct Outcome
    {
        /** False when a question was closed without an answer: nothing changed. */
        bool refreshCaption = false;
        /** "プログラムを再起動します" was shown; the program restarts now. */
        bool restart = false;
    };

    using RemoveFolder = std::function<bool(const QString& path)>;

    SettingsScope(const DataFolders& folders, const QString& executablePath);

    /** 2 while the per-user folder exists, else 1. */
    int CNum() const;
    /** The switch button's caption: "共通設定にする" or "個別設定にする". */
    QString buttonCaption() const;

    /** Runs the switch that CNum() offers. */
    Outcome switchScope(State& state, Prompts& prompts, const RemoveFolder& removeFolder) const;

private:
    Outcome toIndividual(State& state, Prompts& prompts) const;
    Outcome toCommon(State& state, Prompts& prompts, const RemoveFolder& removeFolder) const;

    DataFolders m_folders;
    QString m_executable;
};
