#pragma once

#include "shell/Prompts.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolButton;
struct SendingState;

/**
 * @short The page "Mail 送信": sender settings, header fields and template.
 *
 * The sub-pages "メーラー送信" and "ダイレクト送信" hold the mail-program
 * choice and the SMTP settings with the password; the header above the
 * template holds sender name, sender address and subject; the template
 * editor `MEditor` holds the body with its placeholders. The fields of
 * SendingState follow the controls by the rules each control has.
 */
class MailPage : public QWidget
{
    Q_OBJECT
public:
    MailPage(SendingState& state, Prompts& prompts, const QString& dataPath,
             QWidget* parent = nullptr);

    QTextEdit* editor() const { return m_editor; }
    QTabWidget* subPages() const { return m_subPages; }
    QWidget* header() const { return m_header; }
    QLineEdit* field(const QString& objectName) const;
    QPushButton* button(const QString& objectName) const;
    QButtonGroup* mailerGroup() const { return m_mailer; }
    QButtonGroup* encodeGroup() const { return m_encode; }

    /** Puts the stored settings into the controls. */
    void showSettings();
    /** Reads the choices that are taken from the controls when saving. */
    void collectSettings();

    /** "$MailBody.rtf" in the data folder. */
    QString templateFilePath() const;
    /** Reads the template file into the editor; failures leave the editor as it is. */
    void loadTemplateFile();
    bool saveTemplateFile() const;

    /** The password file "$SMTPPass_Code" in the data folder. */
    QString passwordFilePath() const;
    /** The password for sending: the field's current text. */
    QString password() const;
    void loadPassword();

    /** Replaces the editor's selection with @p text. */
    void insertText(const QString& text);

    /** Runs the desktop's program on a file and waits; false when none started. */
    std::function<bool(const QString& path)> openWithAssociated;

    void TemplateLoadClick();
    void TemplateSaveClick();
    void TemplateClearClick();
    void TemplateEditClick();
    void PasswordSaveClick();
    void PasswordShowClick();
    /** The mail-program choice was clicked: 0 Outlook, 1 Thunderbird. */
    void MailerClick(int index);
    /** The header's height and buttons for the page's width; only while @p open. */
    void TabSheet8Resize(bool open);

    /** The header buttons shown at @p width on @p dpi, given their previous state: 読込, 保存,
     * クリア. */
    static QList<bool> headerButtonsShown(int width, int dpi, const QList<bool>& before);

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    /** The page was resized. */
    void resized();

private:
    QWidget* buildMailerPage();
    QWidget* buildDirectPage();
    QWidget* buildHeader();
    void setAccountEnabled(bool enabled);
    /** The open and save dialog of templates, in the folder last used. */
    Prompts::FileDialog templateDialog() const;
    /** Writes the editor's text to @p path as RTF; @p error says why it could not. */
    bool writeTemplate(const QString& path, QString* error = nullptr) const;
    bool readTemplate(const QString& path, bool reportErrors);

    SendingState& m_state;
    Prompts& m_prompts;
    QString m_dataPath;
    QTabWidget* m_subPages = nullptr;
    QWidget* m_header = nullptr;
    QTextEdit* m_editor = nullptr;
    QButtonGroup* m_mailer = nullptr;
    QButtonGroup* m_encode = nullptr;
    QLabel* m_accountLabel = nullptr;
    QLineEdit* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    QToolButton* m_passwordShow = nullptr;
    bool m_showingSettings = false;
};
