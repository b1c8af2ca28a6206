/*
 * Builds the Mail page: a tab widget with the mail-program and SMTP sub-pages on the left and, on
 * the right, a header of template buttons and sender fields above the rich-text template editor.
 * Line edits copy their text into the shared SendingState as the user types. showSettings fills
 * the controls from that state with m_showingSettings raised, so those handlers write nothing
 * back; collectSettings reads the radio choices and tab index back. The template goes to and from
 * files through TemplateRtf, and the password through PasswordFile, both in the data folder.
 * TabSheet8Resize and headerButtonsShown hide template buttons as the header narrows.
 */
#include "sending/ui/MailPage.h"

#include "sending/PasswordFile.h"
#include "sending/RecipientLine.h"
#include "sending/SendingState.h"
#include "sending/TemplateRtf.h"
#include "shell/Delay.h"
#include "shell/Prompts.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Pairs of caption and pattern joined by '|', given to the template dialogs as their filter.
const char* const kTemplateFilter =
    "リッチテキストファイル (*.rtf)|*.rtf|テキストファイル (*.txt)|*.txt|全てのファイル(*.*)|*.*";
// Name of the template file inside the data folder; templateFilePath joins the two.
const char* const kTemplateFile = "$MailBody.rtf";

/** The field takes the control's text only when it is not blank. */
void followUnlessBlank(QLineEdit* edit, QString& field, const bool& showing,
                       const std::function<void()>& whenBlank = {})
{
    // field and showing are captured by reference, so each change writes straight into the
    // SendingState member and reads m_showingSettings as it is at that moment. The edit itself is
    // the context object, so the connection goes away with the edit.
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [&field, &showing, whenBlank](const QString& text) {
                         // While showSettings is filling the controls, each setText emits
                         // textChanged; this return keeps that from writing back into the state or
                         // running whenBlank.
                         if (showing)
                             return;
                         // Blank text (empty after trimBlanks) leaves the field at its last
                         // non-blank value, so clearing a host name keeps the old one stored. Only
                         // in that case does whenBlank run, if one was given.
                         if (!trimBlanks(text).isEmpty())
                             field = text;
                         else if (whenBlank)
                             whenBlank();
                     });
}

} // namespace

MailPage::MailPage(SendingState& state, Prompts& prompts, const QString& dataPath, QWidget* parent)
    : QWidget(parent), m_state(state), m_prompts(prompts), m_dataPath(dataPath)
{
    setObjectName(QStringLiteral("MailPage"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    // Tab index 0 is the mailer page and 1 the direct page; Mail_Tabindx is mapped onto these
    // indexes in showSettings and read back in collectSettings.
    m_subPages = new QTabWidget;
    m_subPages->setObjectName(QStringLiteral("PageControl2"));
    m_subPages->addTab(buildMailerPage(), QStringLiteral("メーラー送信"));
    m_subPages->addTab(buildDirectPage(), QStringLiteral("ダイレクト送信"));
    m_subPages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto* right = new QWidget;
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(buildHeader());
    auto* bodyRow = new QHBoxLayout;
    auto* bodyLabel = new QLabel(QStringLiteral("メッセージ："));
    bodyLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_editor = new QTextEdit;
    m_editor->setObjectName(QStringLiteral("MEditor"));
    m_editor->setAcceptRichText(true);
    // No wrapping, with both scroll bars always shown, so each long template line stays on one
    // line.
    m_editor->setLineWrapMode(QTextEdit::NoWrap);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Meiryo UI"));
    font.setPointSize(9);
    // The font is set on the document as well as on the widget, so new text that brings no font of
    // its own uses it.
    m_editor->document()->setDefaultFont(font);
    m_editor->setFont(font);
    bodyRow->addWidget(bodyLabel);
    bodyRow->addWidget(m_editor, 1);
    // Stretch 1 gives the editor all the column height left under the header.
    column->addLayout(bodyRow, 1);

    // The tab widget keeps its preferred width, while the right column gets stretch 1 and takes
    // all extra width.
    layout->addWidget(m_subPages);
    layout->addWidget(right, 1);
}

// Looks a line edit up by object name among all descendants and returns null when no child has
// that name, so callers depend on the names set in the build methods.
QLineEdit* MailPage::field(const QString& objectName) const
{
    return findChild<QLineEdit*>(objectName);
}

QPushButton* MailPage::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

QWidget* MailPage::buildMailerPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("MailerPage"));
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("送信メーラー"));
    group->setObjectName(QStringLiteral("MailerGroup"));
    group->setToolTip(QStringLiteral("環境で動作している送信メーラーを選択してください。"));
    auto* radios = new QVBoxLayout(group);
    // Button ids 0 and 1 are the values MailerIndx holds: 0 Outlook, 1 Thunderbird.
    m_mailer = new QButtonGroup(this);
    int id = 0;
    for (const char* caption : {"Outlook365(Classic)", "Thunderbird"}) {
        auto* radio = new QRadioButton(QString::fromUtf8(caption));
        radio->setObjectName(id == 0 ? QStringLiteral("MailerOutlook")
                                     : QStringLiteral("MailerThunderbird"));
        m_mailer->addButton(radio, id++);
        radios->addWidget(radio);
    }
    // idClicked comes only from clicks, not from setChecked, so the prompts in MailerClick do not
    // appear while showSettings fills the page.
    connect(m_mailer, &QButtonGroup::idClicked, this, &MailPage::MailerClick);
    layout->addWidget(group);

    m_accountLabel = new QLabel(QStringLiteral("Exchanger Account Name:"));
    m_account = new QLineEdit;
    m_account->setObjectName(QStringLiteral("ExchangerAccountEdit"));
    layout->addWidget(m_accountLabel);
    layout->addWidget(m_account);
    // Clearing the account field switches the choice to Thunderbird and greys the account out, but
    // ExchangerAccountStr keeps its last non-blank value. The setChecked call does not emit
    // idClicked, so MailerIndx changes only when collectSettings runs.
    followUnlessBlank(m_account, m_state.ExchangerAccountStr, m_showingSettings, [this] {
        // No account: the mail goes through Thunderbird.
        m_mailer->button(1)->setChecked(true);
        setAccountEnabled(false);
    });

    auto* send = new QPushButton(QStringLiteral("メーラーから送信 "));
    send->setObjectName(QStringLiteral("MailerSend"));
    send->setEnabled(false);
    layout->addWidget(send);
    layout->addStretch(1);
    return page;
}

QWidget* MailPage::buildDirectPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("DirectPage"));
    auto* form = new QFormLayout(page);
    // Each SMTP edit follows its SendingState string by the non-blank rule; the edit is found
    // again later by its object name through field().
    auto line = [&](const char* name, const char* caption, QString& field) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        form->addRow(QString::fromUtf8(caption), edit);
        followUnlessBlank(edit, field, m_showingSettings);
        return edit;
    };
    line("SmtpHostEdit", "SMTP Host :", m_state.SMTP_HostStr);
    line("SmtpPortEdit", "SMTP Port :", m_state.SMTP_PortStr);
    line("SmtpUserEdit", "User Account :", m_state.SMTP_UserStr);

    auto* passwordRow = new QHBoxLayout;
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("PasswordEdit"));
    // The password starts masked and PasswordShowClick toggles it; its text is not tied to
    // SendingState, and password() reads the field directly.
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordShow = new QToolButton;
    m_passwordShow->setObjectName(QStringLiteral("PasswordShow"));
    m_passwordShow->setIcon(QIcon::fromTheme(QStringLiteral("view-reveal-symbolic")));
    m_passwordShow->setToolTip(QStringLiteral("パスワードの表示・非表示"));
    auto* save = new QPushButton(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("PasswordSave"));
    save->setAutoDefault(false);
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_passwordShow);
    passwordRow->addWidget(save);
    form->addRow(QStringLiteral("Password："), passwordRow);
    connect(m_passwordShow, &QToolButton::clicked, this, &MailPage::PasswordShowClick);
    connect(save, &QPushButton::clicked, this, &MailPage::PasswordSaveClick);

    auto* group = new QGroupBox(QStringLiteral("Encoding"));
    group->setObjectName(QStringLiteral("EncodeGroup"));
    auto* radios = new QHBoxLayout(group);
    // Ids 0 (ISO-2022-JP) and 1 (UTF-8) are the values Mail_Encode holds; the choice is read back
    // only in collectSettings.
    m_encode = new QButtonGroup(this);
    int id = 0;
    for (const char* caption : {"iso 2022 jp", "utf 8"}) {
        auto* radio = new QRadioButton(QString::fromUtf8(caption));
        radio->setObjectName(id == 0 ? QStringLiteral("EncodeJis") : QStringLiteral("EncodeUtf8"));
        m_encode->addButton(radio, id++);
        radios->addWidget(radio);
    }
    form->addRow(group);

    auto* send = new QPushButton(QStringLiteral("SMTP 送信"));
    send->setObjectName(QStringLiteral("SmtpSend"));
    send->setEnabled(false);
    form->addRow(send);
    return page;
}

QWidget* MailPage::buildHeader()
{
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("MailHeader"));
    // An ignored horizontal policy together with SetNoConstraint lets the header shrink below the
    // width of its buttons, and TabSheet8Resize then hides buttons instead of the layout holding
    // the header wide.
    m_header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(m_header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    auto* buttons = new QHBoxLayout;
    auto addButton = [&](const char* name, const char* caption, void (MailPage::*slot)()) {
        auto* b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        // A minimum width of 0 lets the buttons be squeezed rather than setting a floor on the
        // header width.
        b->setMinimumWidth(0);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
    };
    // The stretch comes first, so the buttons sit at the right end of the row.
    buttons->addStretch(1);
    addButton("TemplateLoad", "読込", &MailPage::TemplateLoadClick);
    addButton("TemplateSave", "保存", &MailPage::TemplateSaveClick);
    addButton("TemplateClear", "クリア", &MailPage::TemplateClearClick);
    addButton("TemplateEdit", "規定のアプリで編集", &MailPage::TemplateEditClick);

    auto* form = new QFormLayout;
    form->setVerticalSpacing(1);
    auto line = [&](const char* name, const char* caption) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        form->addRow(QString::fromUtf8(caption), edit);
        return edit;
    };
    QLineEdit* fromName = line("FromNameEdit", "送信者名 :");
    QLineEdit* address = line("MyMailAddressEdit", "送信元アドレス：");
    QLineEdit* subject = line("SubjectEdit", "件名：");
    // Only the sender name keeps its last non-blank value; the address and subject handlers below
    // copy every change into the state, blank text included.
    followUnlessBlank(fromName, m_state.Msg_FromNameStr, m_showingSettings);
    connect(address, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_showingSettings)
            m_state.My_MailAddressStr = text;
    });
    connect(subject, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_showingSettings)
            m_state.My_MailSubjectStr = text;
    });
    layout->addLayout(buttons);
    layout->addLayout(form);
    return m_header;
}

void MailPage::setAccountEnabled(bool enabled)
{
    m_accountLabel->setEnabled(enabled);
    m_account->setEnabled(enabled);
}

// The flag stays raised for the whole fill; otherwise each setText would run the copy handlers,
// and an empty account would switch the choice to Thunderbird.
void MailPage::showSettings()
{
    m_showingSettings = true;
    field(QStringLiteral("FromNameEdit"))->setText(m_state.Msg_FromNameStr);
    field(QStringLiteral("MyMailAddressEdit"))->setText(m_state.My_MailAddressStr);
    field(QStringLiteral("SubjectEdit"))->setText(m_state.My_MailSubjectStr);
    field(QStringLiteral("SmtpHostEdit"))->setText(m_state.SMTP_HostStr);
    field(QStringLiteral("SmtpPortEdit"))->setText(m_state.SMTP_PortStr);
    field(QStringLiteral("SmtpUserEdit"))->setText(m_state.SMTP_UserStr);
    m_account->setText(m_state.ExchangerAccountStr);
    // Any stored value other than 1 picks the first button, so an unset or out-of-range MailerIndx
    // shows Outlook; Mail_Encode and Mail_Tabindx are mapped the same way.
    if (QAbstractButton* b = m_mailer->button(m_state.MailerIndx == 1 ? 1 : 0))
        b->setChecked(true);
    if (QAbstractButton* b = m_encode->button(m_state.Mail_Encode == 1 ? 1 : 0))
        b->setChecked(true);
    m_subPages->setCurrentIndex(m_state.Mail_Tabindx == 1 ? 1 : 0);
    // The account is enabled only for Outlook (index 0). setChecked above does not emit idClicked,
    // so MailerClick and its prompts do not run here.
    setAccountEnabled(m_state.MailerIndx == 0);
    m_showingSettings = false;
}

void MailPage::collectSettings()
{
    // checkedId is -1 when no button is checked, and qMax turns that into 0; the tab index is
    // stored as it is.
    m_state.MailerIndx = qMax(0, m_mailer->checkedId());
    m_state.Mail_Encode = qMax(0, m_encode->checkedId());
    m_state.Mail_Tabindx = m_subPages->currentIndex();
}

void MailPage::MailerClick(int index)
{
    // Thunderbird needs no Exchanger account, so for index 1 the account control is only greyed
    // out.
    if (index == 1) {
        setAccountEnabled(false);
        return;
    }
    const QString address = m_state.My_MailAddressStr;
    if (!address.contains(QLatin1String("outlook.jp"), Qt::CaseInsensitive) &&
        !address.contains(QLatin1String("outlook.com"), Qt::CaseInsensitive))
        m_prompts.information(QStringLiteral("送信元アドレスにはOutlookのメールアドレス（outlook."
                                             "jp または outlook.com）を設定してください"));
    setAccountEnabled(true);
    if (trimBlanks(m_account->text()).isEmpty())
        m_prompts.information(QStringLiteral("Exchanger Account Name:を入力してください"));
}

// ---------------------------------------------------------------- template

QString MailPage::templateFilePath() const
{
    // m_dataPath is used as it is here; loadTemplateFile and saveTemplateFile check for an empty
    // data path before they call this.
    return QDir(m_dataPath).filePath(QString::fromUtf8(kTemplateFile));
}

Prompts::FileDialog MailPage::templateDialog() const
{
    Prompts::FileDialog dialog;
    // Opens in the folder last used for a template or recipient list (LData_Path, which
    // RecipientPanel also sets), else in the data folder.
    dialog.initialDir = m_state.LData_Path.isEmpty() ? m_dataPath : m_state.LData_Path;
    dialog.defaultExt = QStringLiteral("rtf");
    dialog.filter = QString::fromUtf8(kTemplateFilter);
    return dialog;
}

// Returns true only when the editor content was replaced. reportErrors is set for the user's own
// load and cleared for the silent reads at start and after outside editing.
bool MailPage::readTemplate(const QString& path, bool reportErrors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (reportErrors)
            m_prompts.error(file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    // RTF content goes to TemplateRtf::read, which gives the result; anything else is taken as
    // UTF-8 plain text.
    if (TemplateRtf::isRtf(bytes))
        return TemplateRtf::read(bytes, m_editor->document());
    QByteArray text = bytes;
    // A UTF-8 byte order mark is dropped so that it does not appear as a character at the start of
    // the text.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    // The whole buffer is decoded at once; hasError then tells whether any byte sequence was not
    // valid UTF-8, as in a Shift-JIS file.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(text);
    if (utf8.hasError()) {
        // Never take a file in garbled; the editor keeps its text.
        if (reportErrors)
            m_prompts.error(QStringLiteral("utf-8文字コードセットで保存してください"));
        return false;
    }
    m_editor->setPlainText(decoded);
    return true;
}

void MailPage::loadTemplateFile()
{
    // A missing file or an empty data path leaves the editor untouched, and no error is shown.
    if (!m_dataPath.isEmpty() && QFileInfo::exists(templateFilePath()))
        readTemplate(templateFilePath(), false);
}

bool MailPage::writeTemplate(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file at that path in place.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(TemplateRtf::write(*m_editor->document()));
        if (file.commit())
            return true;
    }
    // A failed open and a failed commit both report their reason through errorString.
    if (error)
        *error = file.errorString();
    return false;
}

bool MailPage::saveTemplateFile() const
{
    // False without a data path; errors are not shown to the user.
    return !m_dataPath.isEmpty() && writeTemplate(templateFilePath());
}

void MailPage::TemplateLoadClick()
{
    QPushButton* load = button(QStringLiteral("TemplateLoad"));
    // The load button stays disabled while the dialog is open and is enabled again whatever the
    // outcome.
    load->setEnabled(false);
    Prompts::FileDialog dialog = templateDialog();
    const QStringList files = m_prompts.openFileNames(dialog);
    if (!files.isEmpty()) {
        // Only the first chosen file is read. Its folder becomes the start folder of the next
        // template or list dialog, even when reading fails.
        m_state.LData_Path = QFileInfo(files.first()).absolutePath();
        readTemplate(files.first(), true);
    }
    load->setEnabled(true);
}

void MailPage::TemplateSaveClick()
{
    Prompts::FileDialog dialog = templateDialog();
    // An empty name means the dialog was cancelled, and nothing changes.
    const QString file = m_prompts.saveFileName(dialog);
    if (file.isEmpty())
        return;
    m_state.LData_Path = QFileInfo(file).absolutePath();
    QString error;
    if (!writeTemplate(file, &error))
        m_prompts.error(error);
}

void MailPage::TemplateClearClick()
{
    // Only a Yes answer clears the editor.
    if (m_prompts.confirm(QStringLiteral("メッセージの内容を削除します。\r\n処理を行いますか？"),
                          false) == Prompts::Answer::Yes)
        m_editor->clear();
}

void MailPage::TemplateEditClick()
{
    QPushButton* edit = button(QStringLiteral("TemplateEdit"));
    QPushButton* load = button(QStringLiteral("TemplateLoad"));
    // Edit and load stay disabled until the outside edit is over, so the template cannot be loaded
    // again in between.
    edit->setEnabled(false);
    load->setEnabled(false);
    // The editor's current text is written to the template file first, so the outside program
    // opens what is on screen; the result of the save is not checked.
    saveTemplateFile();
    Delay(500);
    // An unset openWithAssociated counts as a program that did not start.
    if (openWithAssociated && openWithAssociated(templateFilePath()))
        Delay(500);
    else
        m_prompts.information(QStringLiteral("プログラムが起動できませんでした"));
    // Whether or not a program started, the file is read back without error prompts, so edits made
    // outside replace the editor text; a file that fails to read leaves the editor as it was.
    if (QFileInfo::exists(templateFilePath()))
        readTemplate(templateFilePath(), false);
    edit->setEnabled(true);
    load->setEnabled(true);
}

void MailPage::insertText(const QString& text)
{
    // Inserts at the editor cursor, replacing any selection.
    m_editor->textCursor().insertText(text);
}

QList<bool> MailPage::headerButtonsShown(int width, int dpi, const QList<bool>& before)
{
    // Thresholds are for 96 dpi and scale with it: at 144 dpi, 260 becomes 390.
    auto scaled = [dpi](int value) { return value * dpi / 96; };
    if (width >= scaled(260))
        return {true, true, true};
    if (width >= scaled(220))
        return {false, true, true};
    if (width >= scaled(180))
        return {false, false, true};
    // Between the scaled 140 and 180 the previous visibility is returned, so the state stays as it
    // was inside that band. At 96 dpi a width of 200 gives only クリア, and a width of 150 returns
    // before unchanged.
    if (width >= scaled(140))
        return before;
    return {false, false, false};
}

void MailPage::TabSheet8Resize(bool open)
{
    // Nothing is done unless open; the header height is fixed at 98 pixels scaled by dpi.
    if (!open)
        return;
    const int dpi = m_header->logicalDpiX();
    m_header->setFixedHeight(98 * dpi / 96);
    // Only the first three template buttons take part; 規定のアプリで編集 is never hidden here.
    QList<QPushButton*> buttons = {button(QStringLiteral("TemplateLoad")),
                                   button(QStringLiteral("TemplateSave")),
                                   button(QStringLiteral("TemplateClear"))};
    QList<bool> before;
    // isHidden reflects an explicit hide, so before holds what the last call set, which
    // headerButtonsShown keeps inside its middle band.
    for (QPushButton* b : buttons)
        before << !b->isHidden();
    const QList<bool> shown = headerButtonsShown(m_header->width(), dpi, before);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setVisible(shown[i]);
}

void MailPage::resizeEvent(QResizeEvent* event)
{
    // The base handling runs first, so listeners of resized see the new size when they apply their
    // width rules.
    QWidget::resizeEvent(event);
    emit resized();
}

// ---------------------------------------------------------------- password

QString MailPage::passwordFilePath() const
{
    return QDir(m_dataPath).filePath(PasswordFile::FileName);
}

QString MailPage::password() const
{
    return m_password->text();
}

void MailPage::loadPassword()
{
    if (m_dataPath.isEmpty())
        return;
    // The field gets whatever PasswordFile::load returns for that file, replacing the current
    // text.
    m_password->setText(PasswordFile::load(passwordFilePath()));
}

void MailPage::PasswordSaveClick()
{
    QPushButton* save = button(QStringLiteral("PasswordSave"));
    save->setEnabled(false);
    // An empty password is not saved and gives no message; only a failed save shows an error.
    if (!m_password->text().isEmpty() &&
        !PasswordFile::save(passwordFilePath(), m_password->text()))
        m_prompts.error(QStringLiteral("パスワードを保存できませんでした"));
    save->setEnabled(true);
}

void MailPage::PasswordShowClick()
{
    const bool masked = m_password->echoMode() == QLineEdit::Password;
    // Each click flips between masked and plain text, and the icon shows what the next click will
    // do.
    m_password->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
    m_passwordShow->setIcon(QIcon::fromTheme(masked ? QStringLiteral("view-conceal-symbolic")
                                                    : QStringLiteral("view-reveal-symbolic")));
}
