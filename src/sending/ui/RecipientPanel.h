#pragma once

#include "shell/Prompts.h"

#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
struct SendingState;

/**
 * @short The recipient list of the sending workbench with its buttons.
 *
 * Entries are text lines with a check mark each, in the check-list
 * `CheckListBox1`; new ones are typed into `Edit12`. The header panel
 * `Panel10` holds the buttons, of which six give way one by one as the
 * panel narrows. Check marks move with their entries when Up or Down
 * exchanges two of them.
 */
class RecipientPanel : public QWidget
{
    Q_OBJECT
public:
    struct Entry
    {
        QString text;
        bool checked = false;
    };

    RecipientPanel(SendingState& state, Prompts& prompts, const QString& dataPath,
                   QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    QLineEdit* entryField() const { return m_entry; }
    QPushButton* button(const QString& objectName) const;

    QList<Entry> entries() const;
    void setEntries(const QList<Entry>& entries);
    /** Caption of the select-all toggle: "全解除" or "全選択". */
    QString toggleCaption() const;
    void setToggleCaption(const QString& caption);

    /** Path of "$MailAddressList.txt". */
    QString listFilePath() const;
    /**
     * Reads the list file; a missing file gives an empty list. The check
     * marks come from @p checksFor, told how many entries the file gave.
     */
    void loadAtStart(const std::function<QList<bool>(int count)>& checksFor);
    /** Writes the list file; false when it could not be written. */
    bool saveListFile() const;

    /** Runs the desktop's program on a file and waits; false when none started. */
    std::function<bool(const QString& path)> openWithAssociated;
    /** The print command that is disabled while the list has the focus. */
    QAction* printAction = nullptr;

    // Button handlers, also run by tests.
    void AddClick();
    void DelClick();
    void UpClick();
    void DownClick();
    void LoadClick();
    void SaveClick();
    void ToggleClick();
    void EditClick();
    void ClearClick();
    /** Hides the buttons that do not fit the header's width. */
    void Panel10Resize();

    /** The buttons shown at @p width on a screen of @p dpi: Del, Up, Down, 読込, 保存, クリア. */
    static QList<bool> buttonsShown(int width, int dpi);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void entryChanged(const QString& text);
    void listClicked();
    int firstSelected() const;
    void exchange(int a, int b);
    /** The open and save dialog of list files, in the folder last used. */
    Prompts::FileDialog listDialog() const;
    void appendEntry(const Entry& entry);
    bool hasEntry(const QString& text) const;
    QStringList entryLines() const;
    void replaceWithLines(const QStringList& lines);
    void removeEmptyEntries();

    SendingState& m_state;
    Prompts& m_prompts;
    QString m_dataPath;
    QWidget* m_header = nullptr;
    QListWidget* m_list = nullptr;
    QLineEdit* m_entry = nullptr;
    QList<QPushButton*> m_narrowButtons;
    bool m_printWasEnabled = true;
};
