#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/**
 * @short Every question, message box and file dialog the program shows.
 *
 * Commands never open a dialog themselves: they ask a Prompts object. The
 * program uses DialogPrompts (real dialogs); tests use FakePrompts, which
 * answers from a queue and records what was shown.
 */
class Prompts
{
public:
    enum class Answer
    {
        Yes,
        No,
        Cancel
    };

    /** Options and results of an open or save file dialog. */
    struct FileDialog
    {
        QString title;
        /** Filter list in "caption|pattern|caption|pattern" form. */
        QString filter;
        /** 1-based index of the selected filter entry; updated on return. */
        int filterIndex = 1;
        QString initialDir;
        QString defaultExt;
        QString fileName;
        bool multiSelect = false;
        /** Save dialogs ask before an existing file is replaced. */
        bool confirmOverwrite = true;
    };

    virtual ~Prompts() = default;

    /** A plain message with an OK button. */
    virtual void information(const QString& text) = 0;
    /** An error box with an OK button. */
    virtual void error(const QString& text) = 0;
    /** A Yes/No question; @p defaultYes picks the default button.
     *  Closing the box without choosing answers Cancel. */
    virtual Answer confirm(const QString& text, bool defaultYes) = 0;
    /** A Yes/No/Cancel question with Cancel as the default. The base asks
     *  confirm() (closing the box answers Cancel). */
    virtual Answer confirmOrCancel(const QString& text) { return confirm(text, false); }
    /** Open dialog: the chosen files, empty when cancelled. */
    virtual QStringList openFileNames(FileDialog& options) = 0;
    /** Save dialog: the chosen file, empty when cancelled. */
    virtual QString saveFileName(FileDialog& options) = 0;
    /** Folder picker: the chosen folder, empty when cancelled. */
    virtual QString pickFolder(const QString& title, const QString& startDir) = 0;
};

/**
 * @short Prompts for tests: answers come from queues, what was shown is kept.
 *
 * With an empty answer queue a question takes its default button; with an
 * empty file queue a dialog is cancelled.
 */
class FakePrompts : public Prompts
{
public:
    struct Shown
    {
        QString kind; // "information", "error", "confirm", "open", "save", "folder"
        QString text;
    };

    void setNextAnswer(Answer answer) { m_answers.append(answer); }
    void setNextFileName(const QString& name) { m_files.append(QStringList{name}); }
    void setNextFileNames(const QStringList& names) { m_files.append(names); }
    void setNextFolder(const QString& folder) { m_folders.append(folder); }

    const QList<Shown>& shown() const { return m_shown; }
    /** Texts shown, of one kind or of every kind when @p kind is empty. */
    QStringList texts(const QString& kind = QString()) const;
    void clear() { m_shown.clear(); }

    /** The last file dialog's options as the command set them. */
    const FileDialog& lastDialog() const { return m_lastDialog; }

    void information(const QString& text) override;
    void error(const QString& text) override;
    Answer confirm(const QString& text, bool defaultYes) override;
    QStringList openFileNames(FileDialog& options) override;
    QString saveFileName(FileDialog& options) override;
    QString pickFolder(const QString& title, const QString& startDir) override;

private:
    QList<Answer> m_answers;
    QList<QStringList> m_files;
    QStringList m_folders;
    QList<Shown> m_shown;
    FileDialog m_lastDialog;
};
