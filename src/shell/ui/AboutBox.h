#pragma once

#include "shell/ProgramVersion.h"
#include "shell/SettingsScope.h"

#include <QDialog>

class Prompts;
class QLabel;
class QPlainTextEdit;
class QPushButton;

/**
 * @short The version dialog "製品バージョン".
 *
 * Shows the program's version and the operating system, and carries the
 * button that switches between common and individual settings. The switch
 * updates the caller's state; when it asks for a restart, restartNeeded()
 * is true after the dialog has closed.
 */
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    struct Inputs
    {
        ProgramVersion version;
        /** The system text, already in one of its formats. */
        QString systemText;
    };

    AboutBox(const Inputs& inputs, const SettingsScope& scope, SettingsScope::State& state,
             Prompts& prompts, SettingsScope::RemoveFolder removeFolder, QWidget* parent = nullptr);

    /** The version label's text for @p version: "バージョン: %d.%d.%d.%d". */
    static QString versionText(const ProgramVersion& version);

    /** Scope state: 1 = no per-user folder, 2 = the per-user folder exists. */
    int CNum() const { return m_CNum; }

    /** The switch asked for the program to restart. */
    bool restartNeeded() const { return m_restart; }

    /** Decides CNum and the scope button's caption. */
    void RefreshScopeCaption();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Button1Click();

    Inputs m_inputs;
    const SettingsScope& m_scope;
    SettingsScope::State& m_state;
    Prompts& m_prompts;
    SettingsScope::RemoveFolder m_removeFolder;
    int m_CNum = 1;
    bool m_restart = false;

    QLabel* m_label2 = nullptr;
    QLabel* m_windowsVersion = nullptr;
    QPushButton* m_button1 = nullptr;
};
