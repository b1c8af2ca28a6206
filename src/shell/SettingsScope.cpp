/*
 * Carries out the switch between common and per-user settings. CNum() reads whether the per-user
 * folder exists, and switchScope() picks toCommon() or toIndividual() from that. Each path may ask
 * one question through Prompts and then rewrites the caller's State, so later saves go to the new
 * folder. A question closed without an answer returns a default Outcome and changes nothing. Every
 * other path returns refreshCaption true, so the button can be relabelled.
 */
#include "shell/SettingsScope.h"

#include "shell/Prompts.h"

#include <QDir>
#include <QFileInfo>

SettingsScope::SettingsScope(const DataFolders& folders, const QString& executablePath)
    : m_folders(folders), m_executable(executablePath)
{
}

int SettingsScope::CNum() const
{
    // Only the per-user folder counts; whether the common folder exists does not change the
    // number.
    return m_folders.perUserExists() ? 2 : 1;
}

QString SettingsScope::buttonCaption() const
{
    return CNum() == 2 ? QStringLiteral("共通設定にする") : QStringLiteral("個別設定にする");
}

SettingsScope::Outcome SettingsScope::switchScope(State& state, Prompts& prompts,
                                                  const RemoveFolder& removeFolder) const
{
    return CNum() == 2 ? toCommon(state, prompts, removeFolder) : toIndividual(state, prompts);
}

SettingsScope::Outcome SettingsScope::toIndividual(State& state, Prompts& prompts) const
{
    // Without a common folder, or when the answer is No, the new folder is filled from the initial
    // folder.
    QString source = m_folders.initialFolder();
    if (m_folders.commonExists()) {
        switch (prompts.confirm(
            QStringLiteral("共通設定からコピーしますか？「No」のときは初期設定になります"),
            false)) {
        case Prompts::Answer::Yes:
            source = m_folders.commonFolder();
            break;
        case Prompts::Answer::No:
            break;
        // Any answer other than Yes or No means the question was closed. The default Outcome has
        // refreshCaption false and nothing is touched.
        default:
            return {};
        }
    }

    const QString target = m_folders.perUserFolder();
    if (target.isEmpty())
        return {true, false};
    // Checked before mkpath, so a failed copy removes only a folder that this call made.
    const bool existed = QFileInfo(target).isDir();
    if (!QDir().mkpath(target))
        return {true, false};
    if (!CopyFolderFiles(source, target)) {
        // Nothing to copy: take away the folder just made, or the next start
        // would find it and run on empty settings while this run saves into
        // the old folder.
        if (!existed)
            QDir(target).removeRecursively();
        return {true, false};
    }
    // State moves only after the copy succeeded. Every failure above still returns refreshCaption
    // true, with the state left on the old folder.
    state.MyAppDataPath = target;
    state.IniFilePath = DataFolders::settingsFilePath(target, m_executable);
    return {true, false};
}

SettingsScope::Outcome SettingsScope::toCommon(State& state, Prompts& prompts,
                                               const RemoveFolder& removeFolder) const
{
    if (m_folders.commonExists()) {
        switch (prompts.confirm(QStringLiteral("現在の設定を共通設定にコピーしますか？「No」のと"
                                               "きは、すでにある共通設定になります"),
                                true)) {
        case Prompts::Answer::Yes:
            // The current per-user files overwrite the common ones before the per-user folder is
            // removed below.
            CopyFolderFilesOverwrite(m_folders.perUserFolder(), m_folders.commonFolder());
            state.common_ConfigFlg = true;
            break;
        case Prompts::Answer::No:
            state.common_ConfigFlg = false;
            break;
        default:
            return {};
        }
    }

    // When the caller's removal reports failure, the state keeps pointing at the per-user folder.
    if (removeFolder(m_folders.perUserFolder())) {
        const QString folder =
            m_folders.commonExists() ? m_folders.commonFolder() : m_folders.initialFolder();
        state.MyAppDataPath = folder;
        state.IniFilePath = DataFolders::settingsFilePath(folder, m_executable);
    }

    Outcome outcome{true, false};
    // Without a common folder no question is asked, so the flag keeps whatever value the state
    // already had (true by default). In that case no restart follows.
    if (!state.common_ConfigFlg) {
        prompts.information(QStringLiteral("プログラムを再起動します"));
        outcome.restart = true;
    }
    return outcome;
}
