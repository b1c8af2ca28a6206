#pragma once

#include <QDate>
#include <QDialog>
#include <QStringList>

class HistoryBox;
class ParameterTable;
class Prompts;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

/**
 * @short The search dialog "DB検索": date range, subject and sender
 * patterns, body keywords joined by "or" or "and".
 *
 * The dialog only collects the inputs and keeps its history files; the
 * command that opens it applies the filter after an OK.
 */
class DBSelectFrm : public QDialog
{
    Q_OBJECT
public:
    /** How the dialog was closed. */
    enum class Outcome
    {
        None,      ///< still open, or closed by the window's own close box
        Filter,    ///< OK with a usable date range: apply the inputs
        BadRange,  ///< OK with the lower date after the upper one: nothing applied
        Cancelled, ///< Cancel: the shown values were put back
        Closed,    ///< the close button: no filter, the edited values kept
    };

    static inline const QString SubjectHistoryFile = QStringLiteral("$Subject_KeyStr.Txt");
    static inline const QString SenderHistoryFile = QStringLiteral("$Sender_KeyStr.Txt");
    static inline const QString BodyKeywordFile = QStringLiteral("$MsgBody_KeyStr.Txt");

    /**
     * Creates the dialog: loads the three history files from @p dataFolder,
     * sizes it by whether keywords were left, selects @p DSelRGIdx.
     */
    DBSelectFrm(const QString& dataFolder, int DSelRGIdx, Prompts& prompts,
                QWidget* parent = nullptr);
    ~DBSelectFrm() override;

    /** Fills the inputs from FromDate, ToDate, Subject and SenderName, and
     *  keeps them as the values Cancel puts back. */
    void fillFromParameters(const ParameterTable& parameters, const QDate& today);
    /** Writes the inputs back to the four parameters. */
    void writeParameters(ParameterTable& parameters) const;

    Outcome outcome() const { return m_outcome; }
    /** The "or"/"and" choice: 0 or, 1 and. */
    int DSelRGIdx() const;

    QDate fromDate() const;
    QDate toDate() const;
    void setDateRange(const QDate& from, const QDate& to);
    QString subjectPattern() const;
    QString senderPattern() const;
    /** The keyword lines of Memo1, blank lines included. */
    QStringList bodyLines() const;
    bool andJoin() const { return DSelRGIdx() == 1; }

    int Width_org() const { return m_widthOrg; }
    /** Screen scale: pixels per logical inch / 96. */
    double scale() const { return m_scale; }

    HistoryBox* subjectBox() const { return m_subject; }
    HistoryBox* senderBox() const { return m_sender; }
    QPlainTextEdit* memo() const { return m_memo; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* expandButton() const { return m_expand; }
    QPushButton* clearButton() const { return m_clear; }
    QWidget* choiceGroup() const { return m_choice; }
    QLabel* bodyLabel() const { return m_bodyLabel; }

    /** OK (BitBtn1), Cancel (BitBtn2), close (BitBtn3), expand (BitBtn4). */
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void FormClose();
    void updateExpandButton();
    int scaled(int value) const { return static_cast<int>(value * m_scale); }

    QString m_dataFolder;
    Prompts& m_prompts;
    double m_scale = 1.0;
    int m_widthOrg = 0;
    Outcome m_outcome = Outcome::None;
    bool m_closedOnce = false;

    QDate old_FromDate;
    QDate old_ToDate;
    QString old_SubStr;
    QString old_SndNameStr;

    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    HistoryBox* m_subject = nullptr;
    HistoryBox* m_sender = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QWidget* m_choice = nullptr;
    QRadioButton* m_or = nullptr;
    QRadioButton* m_and = nullptr;
    QLabel* m_bodyLabel = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_expand = nullptr;
};
