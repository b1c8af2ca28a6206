/*
 * Builds the backup panel's widgets in one column, top to bottom: the four action buttons in
 * pairs, the header and footer options, the delimiter radios in a two-by-two grid, and the masks
 * box. The masks box's height is then tied to the panel's height on every resize. The delimiter
 * choice is read and set through button ids 0 to 3.
 */
#include "workbench/ui/BackupPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The delimiter captions in order; an item's index is its button id in delimiters.
const char* const kDelimiterItems[] = {"アンダーバー", "ハイフン", "スペース", "無し"};
} // namespace

BackupPanel::BackupPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel5"));
    // The masks box takes whatever height is left, so the panel's own
    // minimum must not grow with it.
    setMinimumSize(180, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("【DB File Backup処理】"));
    title->setObjectName(QStringLiteral("Label20"));
    layout->addWidget(title);

    // Buttons two to a row, so the choices and the masks fit the panel.
    auto button = [](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto pair = [layout](QWidget* a, QWidget* b) {
        auto* row = new QHBoxLayout;
        row->addWidget(a);
        row->addWidget(b);
        layout->addLayout(row);
    };
    button5 = button("Button5", "一括選択");
    button1 = button("Button1", "個別選択");
    button16 = button("Button16", "バックアップ実行");
    button7 = button("Button7", "完了");
    pair(button5, button1);
    pair(button16, button7);

    checkBox8 = new QCheckBox(QStringLiteral("ヘッダーに識別表示をつける"));
    checkBox8->setObjectName(QStringLiteral("CheckBox8"));
    layout->addWidget(checkBox8);
    comboBox2 = new QComboBox;
    comboBox2->setObjectName(QStringLiteral("ComboBox2"));
    comboBox2->setEditable(true);
    // With NoInsert, typing does not add items to the drop-down list.
    comboBox2->setInsertPolicy(QComboBox::NoInsert);
    auto* tagRow = new QHBoxLayout;
    tagRow->addWidget(new QLabel(QStringLiteral("識別文字：")));
    tagRow->addWidget(comboBox2, 1);
    layout->addLayout(tagRow);

    checkBox9 = new QCheckBox(QStringLiteral("フッターに日付をつける"));
    checkBox9->setObjectName(QStringLiteral("CheckBox9"));
    layout->addWidget(checkBox9);
    dateTimePicker1 = new QDateEdit;
    dateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    dateTimePicker1->setDisplayFormat(QStringLiteral("yyyyMMdd"));
    dateTimePicker1->setCalendarPopup(true);
    layout->addWidget(dateTimePicker1);

    radioGroup4 = new QGroupBox(QStringLiteral("区切り文字："));
    radioGroup4->setObjectName(QStringLiteral("RadioGroup4"));
    auto* radios = new QGridLayout(radioGroup4);
    radios->setContentsMargins(4, 2, 4, 2);
    radios->setVerticalSpacing(0);
    delimiters = new QButtonGroup(this);
    // Ids go row by row: 0 and 1 fill the first row, 2 and 3 the second.
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(kDelimiterItems[i]));
        r->setObjectName(QStringLiteral("RadioGroup4Item%1").arg(i));
        delimiters->addButton(r, i);
        radios->addWidget(r, i / 2, i % 2);
    }
    // The group keeps the height its four radios need, so a short panel cannot squeeze them.
    radioGroup4->setMinimumHeight(radioGroup4->sizeHint().height());
    layout->addWidget(radioGroup4);

    checkBox1 = new QCheckBox(QStringLiteral("File Mask 有効"));
    checkBox1->setObjectName(QStringLiteral("CheckBox1"));
    layout->addWidget(checkBox1);
    memo3 = new QPlainTextEdit;
    memo3->setObjectName(QStringLiteral("Memo3"));
    layout->addWidget(memo3);
    // The stretch takes up the leftover height, most of all while the masks box is hidden.
    layout->addStretch(1);
}

int BackupPanel::delimiterIndex() const
{
    return delimiters->checkedId();
}

void BackupPanel::setDelimiterIndex(int index)
{
    // A valid id checks that button, and the exclusive group unchecks the others.
    if (QAbstractButton* b = delimiters->button(index)) {
        b->setChecked(true);
        return;
    }
    // No item selected.
    delimiters->setExclusive(false);
    for (QAbstractButton* b : delimiters->buttons())
        b->setChecked(false);
    delimiters->setExclusive(true);
}

void BackupPanel::Panel5Resize()
{
    // Example: at scale 1.25 the threshold is 435, so a 500-pixel panel gives the masks box 65
    // pixels and a 400-pixel one hides it.
    const int threshold = int(348 * m_scale);
    if (height() >= threshold) {
        memo3->setFixedHeight(height() - threshold);
        memo3->show();
    } else {
        memo3->hide();
    }
}

void BackupPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Panel5Resize();
}
