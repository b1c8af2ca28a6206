/*
 * Builds and runs a search dialog that collects a received-date range, subject and sender
 * patterns, body keyword lines and an or/and choice, and keeps three history files in the data
 * folder. The constructor lays out the widgets and loads the histories. It opens the dialog at the
 * wide size when body keywords were left from the last use. A caller fills the inputs with
 * fillFromParameters, shows the dialog, then reads outcome() and the getters. Every way of closing
 * goes through done, which runs FormClose once to write the histories back. resizeEvent hides the
 * body column below a scaled width and keeps the arrow button in step with the width.
 */
#include "store/ui/DBSelectFrm.h"

#include "shell/ParameterTable.h"
#include "shell/Prompts.h"
#include "store/ui/HistoryBox.h"
#include "store/ui/HistoryFile.h"

#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const char* const kWildcardNote = "ワイルドカード文字：「*」　/　1文字：「?」が使えます";
const char* const kExpandHint = "本文検索 画面拡張";
const char* const kCollapseHint = "本文検索 画面閉じる";

// Joins the data folder and a history file name, so folder "/data" and "$Subject_KeyStr.Txt" give
// "/data/$Subject_KeyStr.Txt".
QString historyPath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

} // namespace

DBSelectFrm::DBSelectFrm(const QString& dataFolder, int DSelRGIdx, Prompts& prompts,
                         QWidget* parent)
    : QDialog(parent), m_dataFolder(dataFolder), m_prompts(prompts)
{
    setObjectName(QStringLiteral("DBSelectFrm"));
    setWindowTitle(QStringLiteral("DB検索"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Ratio of the screen's logical DPI to 96, which scaled() applies to every width. For example,
    // 144 DPI gives 1.5, so scaled(354) is 531. Heights are not scaled.
    m_scale = logicalDpiX() / 96.0;

    m_from = new QDateEdit;
    m_from->setObjectName(QStringLiteral("DateTimePicker1"));
    m_to = new QDateEdit;
    m_to->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit* e : {m_from, m_to}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
    m_subject = new HistoryBox;
    m_subject->setObjectName(QStringLiteral("ComboBox1"));
    m_sender = new HistoryBox;
    m_sender->setObjectName(QStringLiteral("ComboBox2"));
    m_memo = new QPlainTextEdit;
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* choice = new QGroupBox(QStringLiteral("キーワード接続関数"));
    choice->setObjectName(QStringLiteral("RadioGroup1"));
    m_or = new QRadioButton(QStringLiteral("or 接続"));
    m_and = new QRadioButton(QStringLiteral("and 接続"));
    auto* choiceLayout = new QHBoxLayout(choice);
    choiceLayout->addWidget(m_or);
    choiceLayout->addWidget(m_and);
    m_choice = choice;

    // Buttons are not auto-default, so Enter in a field does not press whichever button last had
    // focus; OK alone is made the default below.
    auto makeButton = [](const char* name, const QString& text) {
        auto* b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    m_clear = makeButton("Button1", QStringLiteral("クリア"));
    m_ok = makeButton("BitBtn1", QStringLiteral("OK"));
    m_cancel = makeButton("BitBtn2", QStringLiteral("Cancel"));
    m_close = makeButton("BitBtn3", QStringLiteral("閉じる"));
    m_expand = makeButton("BitBtn4", QStringLiteral("→"));
    m_expand->setToolTip(QString::fromUtf8(kExpandHint));
    m_ok->setDefault(true);
    m_subject->setStripBlanksOnEnter(true);
    m_sender->setStripBlanksOnEnter(true);
    m_subject->setDefaultButton(m_ok);
    m_sender->setDefaultButton(m_ok);

    // Left: the range and the two patterns; right: the body keywords.
    auto* left = new QWidget;
    left->setObjectName(QStringLiteral("Panel1"));
    left->setFixedWidth(scaled(340));
    auto* grid = new QGridLayout(left);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("■受信日時範囲")), 0, 0, 1, 3);
    grid->addWidget(m_from, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("～")), 1, 1);
    grid->addWidget(m_to, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("■件名 ")), 2, 0, 1, 3);
    grid->addWidget(m_subject, 3, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("■送信者名")), 4, 0, 1, 3);
    grid->addWidget(m_sender, 5, 0, 1, 3);
    auto* note = new QLabel(QString::fromUtf8(kWildcardNote));
    note->setWordWrap(true);
    grid->addWidget(note, 6, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    buttons->addWidget(m_expand);
    grid->addLayout(buttons, 7, 0, 1, 3);

    auto* right = new QVBoxLayout;
    auto* memoHead = new QHBoxLayout;
    m_bodyLabel = new QLabel(QStringLiteral("■本文"));
    m_bodyLabel->setObjectName(QStringLiteral("Label5"));
    memoHead->addWidget(m_bodyLabel);
    memoHead->addStretch();
    memoHead->addWidget(m_clear);
    right->addLayout(memoHead);
    right->addWidget(m_memo, 1);
    right->addWidget(m_choice);

    auto* top = new QHBoxLayout(this);
    // The layout imposes no minimum or maximum of its own on the dialog, so the fixed height, the
    // width limits and the resize calls below decide its size.
    top->setSizeConstraint(QLayout::SetNoConstraint);
    top->addWidget(left);
    top->addLayout(right, 1);

    connect(m_ok, &QPushButton::clicked, this, &DBSelectFrm::BitBtn1Click);
    connect(m_cancel, &QPushButton::clicked, this, &DBSelectFrm::BitBtn2Click);
    connect(m_close, &QPushButton::clicked, this, &DBSelectFrm::BitBtn3Click);
    connect(m_expand, &QPushButton::clicked, this, &DBSelectFrm::BitBtn4Click);
    // Clear empties only the keyword text, and the emptied text is what FormClose later writes to
    // the body keyword file.
    connect(m_clear, &QPushButton::clicked, m_memo, &QPlainTextEdit::clear);

    // FormCreate: the histories, the width, the choice.
    HistoryFile subjects(historyPath(m_dataFolder, SubjectHistoryFile));
    // A history that cannot be read leaves its box empty. Otherwise the first line becomes the
    // edit text, or an empty text if the file has no lines.
    if (subjects.read()) {
        m_subject->setEntries(subjects.lines());
        m_subject->setEditText(subjects.lines().value(0));
    }
    HistoryFile senders(historyPath(m_dataFolder, SenderHistoryFile));
    if (senders.read()) {
        m_sender->setEntries(senders.lines());
        m_sender->setEditText(senders.lines().value(0));
    }
    HistoryFile body(historyPath(m_dataFolder, BodyKeywordFile));
    if (body.read())
        m_memo->setPlainText(body.lines().join(QLatin1Char('\n')));

    // The height is fixed at 280 unscaled pixels; the centring below uses 140, half of it.
    setFixedHeight(280);
    setMinimumWidth(scaled(354));
    setMaximumWidth(QWIDGETSIZE_MAX);
    int width = 0;
    // Keywords left from last time open the dialog wide, with the body column showing. m_widthOrg
    // keeps the narrow basis either way so BitBtn4Click can double and halve it: at scale 1,
    // keywords give width 708 and m_widthOrg 354, and no keywords give width 354 and m_widthOrg
    // 354.
    if (!m_memo->toPlainText().trimmed().isEmpty()) {
        width = scaled(708);
        m_widthOrg = width / 2;
    } else {
        width = scaled(354);
        m_widthOrg = width;
    }
    resize(width, 280);
    (DSelRGIdx == 1 ? m_and : m_or)->setChecked(true);
    if (parent) {
        const QRect p = parent->frameGeometry();
        // Centres the dialog on the parent's frame; 140 is half the fixed height.
        move(p.center() - QPoint(width / 2, 140));
    }
}

DBSelectFrm::~DBSelectFrm() = default;

void DBSelectFrm::fillFromParameters(const ParameterTable& parameters, const QDate& today)
{
    m_from->setDate(parameters.dateValue(QStringLiteral("FromDate"), today.addMonths(-1)));
    m_to->setDate(parameters.dateValue(QStringLiteral("ToDate"), today));
    const QString subject = parameters.value(QStringLiteral("Subject"));
    // The table's DummyData placeholder is shown as an empty pattern rather than as text.
    m_subject->setEditText(subject == ParameterTable::DummyData ? QString() : subject);
    const QString sender = parameters.value(QStringLiteral("SenderName"));
    m_sender->setEditText(sender == ParameterTable::DummyData ? QString() : sender);

    // These shown values, after the DummyData substitution, are what BitBtn2Click puts back, so
    // this must run before the user edits.
    old_FromDate = m_from->date();
    old_ToDate = m_to->date();
    old_SubStr = m_subject->currentText();
    old_SndNameStr = m_sender->currentText();
}

void DBSelectFrm::writeParameters(ParameterTable& parameters) const
{
    // Dates are stored as text in the same yyyy/MM/dd form the edits display.
    const QString format = QStringLiteral("yyyy/MM/dd");
    parameters.setValue(QStringLiteral("FromDate"), m_from->date().toString(format));
    parameters.setValue(QStringLiteral("ToDate"), m_to->date().toString(format));
    parameters.setValue(QStringLiteral("Subject"), m_subject->currentText());
    parameters.setValue(QStringLiteral("SenderName"), m_sender->currentText());
}

int DBSelectFrm::DSelRGIdx() const
{
    // Only the "and" button maps to 1. The constructor checks one of the pair, so 0 means "or".
    return m_and->isChecked() ? 1 : 0;
}

QDate DBSelectFrm::fromDate() const
{
    return m_from->date();
}

QDate DBSelectFrm::toDate() const
{
    return m_to->date();
}

void DBSelectFrm::setDateRange(const QDate& from, const QDate& to)
{
    m_from->setDate(from);
    m_to->setDate(to);
}

QString DBSelectFrm::subjectPattern() const
{
    return m_subject->currentText();
}

QString DBSelectFrm::senderPattern() const
{
    return m_sender->currentText();
}

QStringList DBSelectFrm::bodyLines() const
{
    // Empty text yields no lines rather than one empty line. For example, "a\n\nb\n" splits into
    // a, empty, b, empty; dropping the trailing item leaves a, empty, b, so inner blank lines are
    // kept.
    const QString text = m_memo->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // A line break ends the line before it; it does not begin another
    // (empty) keyword line, which would match every body.
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

void DBSelectFrm::BitBtn1Click()
{
    // A lower date after the upper one shows a message and resets the range to the month up to
    // today. The dialog still closes through accept, with BadRange, so callers must check
    // outcome() rather than the exec result.
    if (m_from->date() > m_to->date()) {
        m_prompts.information(QStringLiteral("日付範囲がとれません\r\n再度設定してください"));
        const QDate today = QDate::currentDate();
        m_to->setDate(today);
        m_from->setDate(today.addMonths(-1));
        m_outcome = Outcome::BadRange;
    } else {
        m_outcome = Outcome::Filter;
    }
    accept();
}

void DBSelectFrm::BitBtn2Click()
{
    // Puts back the values captured by fillFromParameters. The body text and the or/and choice are
    // not restored, and FormClose still writes the current histories.
    m_from->setDate(old_FromDate);
    m_to->setDate(old_ToDate);
    m_subject->setEditText(old_SubStr);
    m_sender->setEditText(old_SndNameStr);
    m_outcome = Outcome::Cancelled;
    reject();
}

void DBSelectFrm::BitBtn3Click()
{
    // Closes without filtering and without restoring anything, so edited values stay in the
    // widgets.
    m_outcome = Outcome::Closed;
    reject();
}

void DBSelectFrm::BitBtn4Click()
{
    // The arrow's text carries the state. Expanding doubles m_widthOrg; collapsing halves it but
    // never goes below the minimum width. At scale 1 with m_widthOrg 354, expanding gives 708 and
    // collapsing gives max(177, 354) = 354. The resize event then sets the arrow again through
    // updateExpandButton.
    if (m_expand->text() == QStringLiteral("→")) {
        resize(m_widthOrg * 2, height());
        m_expand->setText(QStringLiteral("←"));
        m_expand->setToolTip(QString::fromUtf8(kCollapseHint));
    } else {
        resize(qMax(m_widthOrg / 2, minimumWidth()), height());
        m_expand->setText(QStringLiteral("→"));
        m_expand->setToolTip(QString::fromUtf8(kExpandHint));
    }
}

void DBSelectFrm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Below 480 scaled pixels the whole body column is hidden. Above it, the memo gets the width
    // beyond 408 scaled pixels, for example 300 at width 708 and scale 1, clamped at 0.
    const bool narrow = width() < scaled(480);
    m_clear->setVisible(!narrow);
    m_bodyLabel->setVisible(!narrow);
    m_memo->setVisible(!narrow);
    m_choice->setVisible(!narrow);
    if (!narrow)
        m_memo->setFixedWidth(qMax(0, width() - scaled(408)));
    updateExpandButton();
}

void DBSelectFrm::updateExpandButton()
{
    // The arrow points back once the dialog is wider than m_widthOrg plus one pixel. An m_widthOrg
    // of 50 or less, including the 0 it holds before the constructor sets it, always shows the
    // expand arrow.
    if (m_widthOrg > 50 && m_widthOrg + 1 < width()) {
        m_expand->setText(QStringLiteral("←"));
        m_expand->setToolTip(QString::fromUtf8(kCollapseHint));
    } else {
        m_expand->setText(QStringLiteral("→"));
        m_expand->setToolTip(QString::fromUtf8(kExpandHint));
    }
}

// Reached by accept, reject and the window's close box alike, so the histories are written before
// the base class closes the dialog.
void DBSelectFrm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void DBSelectFrm::FormClose()
{
    // done can be reached more than once for one dialog; the flag keeps the files from being
    // rewritten.
    if (m_closedOnce)
        return;
    m_closedOnce = true;
    // Each file on its own: a failure in one does not stop the others and
    // is not reported. A file is written back in the encoding it was read in.
    HistoryFile subjects(historyPath(m_dataFolder, SubjectHistoryFile));
    subjects.read();
    subjects.write(m_subject->entries());
    HistoryFile senders(historyPath(m_dataFolder, SenderHistoryFile));
    senders.read();
    senders.write(m_sender->entries());
    HistoryFile body(historyPath(m_dataFolder, BodyKeywordFile));
    body.read();
    body.write(bodyLines());
}
