/*
 * Builds the recipient list panel: a header row of buttons, an entry line for one recipient, and a
 * checkable list whose item text is the recipient line and whose check mark marks it for sending.
 * Typing in the entry and clicking in the list enable Add, Up and Down, and focus on the list
 * enables Del and greys out printAction. The event filter also runs the width rule that hides
 * header buttons. Lists are read and written as lines through SideFiles, either in the data folder
 * or in a chosen file. The toggle button's caption records whether the next toggle checks or
 * unchecks every row.
 */
#include "sending/ui/RecipientPanel.h"

#include "sending/RecipientLine.h"
#include "sending/SendingState.h"
#include "shell/Delay.h"
#include "shell/Prompts.h"
#include "shell/SideFiles.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shown when SideFiles::readLines fails for a chosen list file.
const char* const kNotUtf8 = "utf-8文字コードセットで保存してください";
// The toggle caption is also its state: with 全選択 the next click checks every row, and with 全解除 it
// unchecks them.
const char* const kCheckAll = "全選択";
const char* const kUncheckAll = "全解除";

// A header button, by object name, and the width at 96 dpi below which it is hidden.
struct NarrowRule
{
    const char* name;
    int below;
};

// Hidden one by one while the header is narrower than these (at 96 dpi).
const NarrowRule kNarrowRules[] = {
    {"RecipientDel", 560},  {"RecipientUp", 530},   {"RecipientDown", 460},
    {"RecipientLoad", 400}, {"RecipientSave", 350}, {"RecipientClear", 300},
};

} // namespace

RecipientPanel::RecipientPanel(SendingState& state, Prompts& prompts, const QString& dataPath,
                               QWidget* parent)
    : QWidget(parent), m_state(state), m_prompts(prompts), m_dataPath(dataPath)
{
    setObjectName(QStringLiteral("RecipientPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("Panel10"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    // The header may get narrower than its buttons; the width rule then
    // hides them.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    m_header->setMinimumWidth(0);
    // An ignored horizontal policy lets the header take whatever width the layout gives it; the
    // resize filter then hides buttons to suit that width.
    m_header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* title = new QLabel(QStringLiteral("【宛先リスト】"));
    row->addWidget(title);
    auto addButton = [&](const char* name, const char* caption, void (RecipientPanel::*slot)()) {
        auto* b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setMinimumWidth(0);
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    QPushButton* add = addButton("RecipientAdd", "追加", &RecipientPanel::AddClick);
    QPushButton* del = addButton("RecipientDel", "Del", &RecipientPanel::DelClick);
    QPushButton* up = addButton("RecipientUp", "Up", &RecipientPanel::UpClick);
    QPushButton* down = addButton("RecipientDown", "Down", &RecipientPanel::DownClick);
    QPushButton* load = addButton("RecipientLoad", "読込", &RecipientPanel::LoadClick);
    QPushButton* save = addButton("RecipientSave", "保存", &RecipientPanel::SaveClick);
    // The toggle starts as 全解除, which loadAtStart keeps only when every loaded entry is checked.
    QPushButton* toggle = addButton("RecipientToggle", kUncheckAll, &RecipientPanel::ToggleClick);
    toggle->setToolTip(QStringLiteral("全選択および選択解除をおこないます"));
    addButton("RecipientEdit", "規定のアプリで編集", &RecipientPanel::EditClick);
    QPushButton* clear = addButton("RecipientClear", "クリア", &RecipientPanel::ClearClick);
    row->addStretch(1);
    // Add, Del, Up and Down start disabled; entryChanged, list focus and listClicked enable them.
    for (QPushButton* b : {add, del, up, down})
        b->setEnabled(false);
    // The order must match kNarrowRules, because Panel10Resize pairs buttons and rules by index.
    m_narrowButtons = {del, up, down, load, save, clear};
    // Header resize events reach eventFilter, which runs Panel10Resize for the new width.
    m_header->installEventFilter(this);

    m_entry = new QLineEdit;
    m_entry->setObjectName(QStringLiteral("Edit12"));
    m_entry->setToolTip(
        QStringLiteral("”宛先名\" <メールアドレス>\r\n(オプションのシンボル)\u3000\r\n"
                       "  >J : ISO-2022-JP\u3000Encode\r\n  >U : UTF-8 Encode"));
    connect(m_entry, &QLineEdit::textChanged, this, &RecipientPanel::entryChanged);
    // Return in the entry runs the same checks as the Add button, whether or not Add is enabled.
    connect(m_entry, &QLineEdit::returnPressed, this, &RecipientPanel::AddClick);

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("CheckListBox1"));
    // Several rows may be selected, but Del, Up, Down and listClicked act only on the first
    // selected row.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this, &RecipientPanel::listClicked);

    layout->addWidget(m_header);
    layout->addWidget(m_entry);
    layout->addWidget(m_list, 1);
}

QPushButton* RecipientPanel::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

QList<RecipientPanel::Entry> RecipientPanel::entries() const
{
    QList<Entry> out;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        out.append({item->text(), item->checkState() == Qt::Checked});
    }
    return out;
}

// Replaces the whole list, taking each check mark from its entry.
void RecipientPanel::setEntries(const QList<Entry>& entries)
{
    m_list->clear();
    for (const Entry& e : entries)
        appendEntry(e);
}

void RecipientPanel::appendEntry(const Entry& entry)
{
    auto* item = new QListWidgetItem(entry.text, m_list);
    // The checkable flag is what makes the check box appear and lets the user change it.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(entry.checked ? Qt::Checked : Qt::Unchecked);
}

bool RecipientPanel::hasEntry(const QString& text) const
{
    // The comparison is exact and case-sensitive, so the same address with other spacing or case
    // counts as new.
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->text() == text)
            return true;
    }
    return false;
}

QStringList RecipientPanel::entryLines() const
{
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i)
        lines << m_list->item(i)->text();
    return lines;
}

QString RecipientPanel::toggleCaption() const
{
    return button(QStringLiteral("RecipientToggle"))->text();
}

void RecipientPanel::setToggleCaption(const QString& caption)
{
    button(QStringLiteral("RecipientToggle"))->setText(caption);
}

QString RecipientPanel::listFilePath() const
{
    return QDir(m_dataPath).filePath(SideFiles::MailAddressList);
}

// checksFor receives the number of lines and returns their check marks, and missing marks count as
// unchecked. An empty data path or an unreadable file gives an empty list.
void RecipientPanel::loadAtStart(const std::function<QList<bool>(int count)>& checksFor)
{
    QStringList lines;
    if (m_dataPath.isEmpty() || !SideFiles::readLines(listFilePath(), &lines))
        lines.clear();
    const QList<bool> checks = checksFor(static_cast<int>(lines.size()));
    QList<Entry> list;
    for (int i = 0; i < lines.size(); ++i)
        list.append({lines[i], checks.value(i, false)});
    setEntries(list);
    // The caption becomes 全選択 when any line is unchecked; for example three lines with checks
    // {true, false} give 2 < 3. When every line is checked, the caption stays as it was.
    if (checks.size() < lines.size() || checks.mid(0, lines.size()).contains(false))
        setToggleCaption(QString::fromUtf8(kCheckAll));
    // An empty list always ends with 全解除.
    if (lines.isEmpty())
        setToggleCaption(QString::fromUtf8(kUncheckAll));
}

bool RecipientPanel::saveListFile() const
{
    // False without a data path; write errors are not shown.
    if (m_dataPath.isEmpty())
        return false;
    return SideFiles::writeLines(listFilePath(), entryLines());
}

// ---------------------------------------------------------------- events

bool RecipientPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::Resize)
        Panel10Resize();
    if (watched == m_list && event->type() == QEvent::FocusIn) {
        // Del is enabled the first time the list gets focus, and nothing here disables it again.
        button(QStringLiteral("RecipientDel"))->setEnabled(true);
        if (printAction) {
            // The print action's state is remembered at focus-in and restored at focus-out, so
            // printing that was already disabled stays disabled.
            m_printWasEnabled = printAction->isEnabled();
            printAction->setEnabled(false);
        }
    }
    if (watched == m_list && event->type() == QEvent::FocusOut && printAction)
        printAction->setEnabled(m_printWasEnabled);
    // Events are only observed; the base call passes them on.
    return QWidget::eventFilter(watched, event);
}

// Each rule yields one flag in table order. At 96 dpi a width of 450 hides Del, Up and Down and
// shows Load, Save and Clear; at 192 dpi every threshold doubles.
QList<bool> RecipientPanel::buttonsShown(int width, int dpi)
{
    QList<bool> shown;
    for (const NarrowRule& rule : kNarrowRules)
        shown.append(width >= rule.below * dpi / 96);
    return shown;
}

void RecipientPanel::Panel10Resize()
{
    const QList<bool> shown = buttonsShown(m_header->width(), m_header->logicalDpiX());
    // shown has one flag per rule, so m_narrowButtons must have the same length as kNarrowRules.
    for (int i = 0; i < m_narrowButtons.size(); ++i)
        m_narrowButtons[i]->setVisible(shown[i]);
}

void RecipientPanel::entryChanged(const QString& text)
{
    // Emptying the entry clears the list selection and leaves the buttons as they are.
    if (text.isEmpty()) {
        m_list->clearSelection();
        return;
    }
    // Add is enabled only for text that is not already in the list; for listed text the button is
    // left as it was.
    if (hasEntry(trimBlanks(text)))
        return;
    button(QStringLiteral("RecipientAdd"))->setEnabled(true);
}

void RecipientPanel::listClicked()
{
    // Only the first selected row counts, and a click that leaves no selection does nothing.
    const int row = firstSelected();
    if (row < 0)
        return;
    // Copying the text into the entry runs entryChanged, which does not enable Add, because the
    // text is already listed.
    m_entry->setText(m_list->item(row)->text());
    button(QStringLiteral("RecipientUp"))->setEnabled(row > 0);
    button(QStringLiteral("RecipientDown"))->setEnabled(row < m_list->count() - 1);
}

// Returns -1 when no row is selected.
int RecipientPanel::firstSelected() const
{
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->isSelected())
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------- buttons

void RecipientPanel::AddClick()
{
    const QString text = trimBlanks(m_entry->text());
    // Text that is empty after trimBlanks, a lone ideographic space (U+3000), or text already
    // listed is ignored. New entries go to the end, unchecked.
    if (text.isEmpty() || text == QString(QChar(0x3000)) || hasEntry(text))
        return;
    appendEntry({text, false});
}

void RecipientPanel::DelClick()
{
    if (m_list->count() == 0)
        return;
    // With no selection, row 0 is the one removed.
    const int row = qMax(0, firstSelected());
    // The row that equals the sender's own address (My_MailAddressStr) is kept, and the user is
    // told.
    if (m_list->item(row)->text() == m_state.My_MailAddressStr) {
        m_prompts.information(QStringLiteral("My MailAddressは削除できません"));
        return;
    }
    delete m_list->takeItem(row);
}

// The rows swap their text and check state in place instead of moving items; the selection and the
// current row then move to b.
void RecipientPanel::exchange(int a, int b)
{
    QListWidgetItem* first = m_list->item(a);
    QListWidgetItem* second = m_list->item(b);
    // Text and check mark travel together, so a checked recipient stays checked.
    const QString text = first->text();
    const Qt::CheckState check = first->checkState();
    first->setText(second->text());
    first->setCheckState(second->checkState());
    second->setText(text);
    second->setCheckState(check);
    m_list->clearSelection();
    m_list->setCurrentRow(b);
    second->setSelected(true);
}

void RecipientPanel::UpClick()
{
    if (m_list->count() == 0)
        return;
    // Row 2 moves to 1 and Up stays enabled (2 > 1), while row 1 moves to 0 and Up is disabled.
    // With no selection row 0 is used, nothing moves, and Up is disabled.
    const int row = qMax(0, firstSelected());
    if (row > 0)
        exchange(row, row - 1);
    button(QStringLiteral("RecipientUp"))->setEnabled(row > 1);
    button(QStringLiteral("RecipientDown"))->setEnabled(true);
}

void RecipientPanel::DownClick()
{
    if (m_list->count() == 0)
        return;
    // With four rows, row 2 moves to 3 and Down is disabled (2 < 2 fails), while row 1 moves to 2
    // and Down stays enabled.
    const int row = qMax(0, firstSelected());
    if (row < m_list->count() - 1)
        exchange(row, row + 1);
    button(QStringLiteral("RecipientDown"))->setEnabled(row < m_list->count() - 2);
    button(QStringLiteral("RecipientUp"))->setEnabled(true);
}

Prompts::FileDialog RecipientPanel::listDialog() const
{
    Prompts::FileDialog dialog;
    // Starts in the folder last used for a list or template, else in the data folder.
    dialog.initialDir = m_state.LData_Path.isEmpty() ? m_dataPath : m_state.LData_Path;
    dialog.defaultExt = QStringLiteral("txt");
    dialog.filter = QStringLiteral("Txtファイル(*.txt)|*.txt|");
    return dialog;
}

void RecipientPanel::removeEmptyEntries()
{
    // Walks backward so that removing a row does not shift rows that are still to be checked.
    for (int i = m_list->count() - 1; i >= 0; --i) {
        if (trimBlanks(m_list->item(i)->text()).isEmpty())
            delete m_list->takeItem(i);
    }
}

void RecipientPanel::replaceWithLines(const QStringList& lines)
{
    QList<Entry> list;
    for (const QString& line : lines)
        list.append({line, false});
    setEntries(list);
}

void RecipientPanel::LoadClick()
{
    QPushButton* load = button(QStringLiteral("RecipientLoad"));
    load->setEnabled(false);
    Prompts::FileDialog dialog = listDialog();
    const QStringList files = m_prompts.openFileNames(dialog);
    if (!files.isEmpty()) {
        // Only the first chosen file is read, and its folder is remembered even when reading
        // fails.
        m_state.LData_Path = QFileInfo(files.first()).absolutePath();
        QStringList lines;
        // After a failed read the current list is kept, but blank rows are still removed and the
        // caption is reset.
        if (SideFiles::readLines(files.first(), &lines))
            replaceWithLines(lines);
        else
            m_prompts.error(QString::fromUtf8(kNotUtf8));
        removeEmptyEntries();
        // 全選択 fits a freshly loaded list, whose entries are all unchecked.
        setToggleCaption(QString::fromUtf8(kCheckAll));
    }
    load->setEnabled(true);
}

void RecipientPanel::SaveClick()
{
    Prompts::FileDialog dialog = listDialog();
    const QString file = m_prompts.saveFileName(dialog);
    if (file.isEmpty())
        return;
    m_state.LData_Path = QFileInfo(file).absolutePath();
    QString error;
    // Writes each row's text in list order; check marks are not saved.
    if (!SideFiles::writeLines(file, entryLines(), &error))
        m_prompts.error(error);
}

void RecipientPanel::ToggleClick()
{
    if (m_list->count() == 0)
        return;
    m_list->clearSelection();
    // The caption picks the direction: under 全解除 every row is unchecked and the caption turns to
    // 全選択, and the other way round.
    const bool uncheck = toggleCaption() == QString::fromUtf8(kUncheckAll);
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(uncheck ? Qt::Unchecked : Qt::Checked);
    setToggleCaption(QString::fromUtf8(uncheck ? kCheckAll : kUncheckAll));
}

void RecipientPanel::EditClick()
{
    QPushButton* edit = button(QStringLiteral("RecipientEdit"));
    QPushButton* load = button(QStringLiteral("RecipientLoad"));
    edit->setEnabled(false);
    load->setEnabled(false);
    // The list goes to the data folder's file first, so the outside program sees the current rows;
    // the result of the save is not checked.
    saveListFile();
    Delay(500);
    // An unset openWithAssociated counts as a program that did not start.
    const bool started = openWithAssociated && openWithAssociated(listFilePath());
    if (!started)
        m_prompts.information(QStringLiteral("プログラムが起動できませんでした"));
    else
        Delay(500);
    QStringList lines;
    // Whether or not a program started, the file is read back: every row returns unchecked, blank
    // lines are kept, and a failed read leaves the list as it was.
    if (SideFiles::readLines(listFilePath(), &lines))
        replaceWithLines(lines);
    m_list->clearSelection();
    setToggleCaption(QString::fromUtf8(kCheckAll));
    edit->setEnabled(true);
    load->setEnabled(true);
}

void RecipientPanel::ClearClick()
{
    const auto answer = m_prompts.confirm(
        QStringLiteral("※（My MailAddress）を除く全てのリストを削除します。\r\n処理を行いますか？"),
        false);
    // Any answer but Yes leaves the list unchanged.
    if (answer != Prompts::Answer::Yes)
        return;
    m_list->clear();
    // The sender's own address, when set, is put back as the only entry, unchecked, whether or not
    // it was in the list before.
    if (!m_state.My_MailAddressStr.isEmpty())
        setEntries({{m_state.My_MailAddressStr, false}});
}
