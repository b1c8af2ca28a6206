#pragma once

#include <QComboBox>
#include <QPointer>
#include <QStringList>

#include <QPushButton>

/**
 * @short A combo box that keeps what was typed, most recent first.
 *
 * At most 20 entries. Enter and a double click put the text at the top of
 * the list (an empty text deletes the entry last picked from the list);
 * leaving the box puts a non-empty text at the top. A later entry equal to
 * the new one (letter case significant) is dropped, and so is the 21st.
 *
 * The box cooperates with its dialog's OK button: entering the box,
 * clicking it or typing in it makes OK no longer the default button; Enter
 * handled by the box makes it the default again, so a second Enter presses
 * OK.
 */
class HistoryBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int MaxEntries = 20;

    explicit HistoryBox(QWidget* parent = nullptr);

    /** Enter removes every blank " " from a text that contains one (and trims it). */
    void setStripBlanksOnEnter(bool strip) { m_stripBlanks = strip; }
    /** The dialog's OK button, whose default state the box switches. */
    void setDefaultButton(QPushButton* button) { m_defaultButton = button; }

    QStringList entries() const;
    void setEntries(const QStringList& entries);

    /** The index last picked from the list (-1 before any pick). */
    int rememberedIndex() const { return m_rememberedIndex; }

    /** The Enter rule (without the key and default-button handling). */
    void applyEnter();
    /** The rule of leaving the box. */
    void applyLeave();
    /** Puts @p text at the top, drops a later equal entry and the 21st. */
    void addEntry(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOkDefault(bool isDefault);

    QPointer<QPushButton> m_defaultButton;
    int m_rememberedIndex = -1;
    bool m_stripBlanks = false;
};
