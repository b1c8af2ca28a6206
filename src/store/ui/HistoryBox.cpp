/*
 * Keeps an editable combo box's items as a history, newest first and capped at MaxEntries, and
 * ties the box's key, mouse and focus events to a dialog button's default state. Enter and a
 * double click on the line edit go through applyEnter, and losing the focus to anything but the
 * popup goes through applyLeave. Both of these reach addEntry, which inserts at index 0 and drops
 * one later equal entry. m_rememberedIndex is set on every activation from the list, and it is
 * what an empty Enter deletes. Keys, clicks and focus-in clear the button's default flag; an Enter
 * the box handles sets it again.
 */
#include "store/ui/HistoryBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

HistoryBox::HistoryBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    // NoInsert stops Qt from adding typed text by itself, so the list is changed only by addEntry
    // and removeItem.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(MaxEntries);
    // Presses and double clicks land on the line edit rather than on the box, so the filter is
    // what sees them.
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this](int index) { m_rememberedIndex = index; });
}

QStringList HistoryBox::entries() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void HistoryBox::setEntries(const QStringList& entries)
{
    const QString text = currentText();
    clear();
    // Only the first MaxEntries are taken, and the typed text is put back because clear() empties
    // it.
    addItems(entries.mid(0, MaxEntries));
    setEditText(text);
}

void HistoryBox::addEntry(const QString& text)
{
    insertItem(0, text);
    // Starting at 1 skips the copy just inserted, and the loop removes only the first equal entry:
    // [x, y, z] with z added becomes [z, x, y].
    for (int i = 1; i < count(); ++i) {
        if (itemText(i) == text) {
            removeItem(i);
            break;
        }
    }
    // With 21 items, the one at index 20 is removed.
    while (count() > MaxEntries)
        removeItem(MaxEntries);
}

void HistoryBox::applyEnter()
{
    QString text = currentText();
    // With stripping on, " a b " becomes "ab".
    if (m_stripBlanks && text.contains(QLatin1Char(' ')))
        text = text.trimmed().remove(QLatin1Char(' '));
    if (text.isEmpty()) {
        // The remembered index may be stale after removals or setEntries, so it is range-checked
        // before use.
        if (m_rememberedIndex >= 0 && m_rememberedIndex < count())
            removeItem(m_rememberedIndex);
        setCurrentIndex(-1);
        setEditText(QString());
        return;
    }
    addEntry(text);
    setCurrentIndex(0);
    setEditText(itemText(0));
}

void HistoryBox::applyLeave()
{
    const QString text = currentText();
    if (text.isEmpty())
        return;
    addEntry(text);
    setEditText(text);
}

void HistoryBox::setOkDefault(bool isDefault)
{
    if (m_defaultButton)
        m_defaultButton->setDefault(isDefault);
}

void HistoryBox::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !isEditable()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    if (enter) {
        // With OK the default button, Enter belongs to the dialog.
        if (m_defaultButton && m_defaultButton->isDefault()) {
            event->ignore();
            return;
        }
        applyEnter();
        setOkDefault(true);
        event->accept();
        return;
    }
    setOkDefault(false);
    QComboBox::keyPressEvent(event);
}

void HistoryBox::focusInEvent(QFocusEvent* event)
{
    setOkDefault(false);
    QComboBox::focusInEvent(event);
}

void HistoryBox::focusOutEvent(QFocusEvent* event)
{
    // Opening the drop-down list takes the focus for a moment; that is not
    // leaving the box.
    if (event->reason() != Qt::PopupFocusReason)
        applyLeave();
    QComboBox::focusOutEvent(event);
}

void HistoryBox::mousePressEvent(QMouseEvent* event)
{
    setOkDefault(false);
    QComboBox::mousePressEvent(event);
}

bool HistoryBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            setOkDefault(false);
            break;
        case QEvent::MouseButtonDblClick:
            applyEnter();
            break;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}
