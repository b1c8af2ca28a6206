/*
 * Builds the fixed-size version dialog. A coloured strip holds the icon on the left; on the right,
 * a sunken panel shows the product, version, maker, a note and the system text above the scope and
 * OK buttons. The version, system text and scope caption are filled in each time the dialog is
 * shown. The scope button runs SettingsScope::switchScope() on the caller's state, prompts and
 * folder removal, and closes the dialog when a restart is asked for.
 */
#include "shell/ui/AboutBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 378;
constexpr int kHeight = 309;
// The strip width is also the icon's side, so the icon is a square filling the strip's full width.
constexpr int kStripWidth = 97;

} // namespace

AboutBox::AboutBox(const Inputs& inputs, const SettingsScope& scope, SettingsScope::State& state,
                   Prompts& prompts, SettingsScope::RemoveFolder removeFolder, QWidget* parent)
    : QDialog(parent), m_inputs(inputs), m_scope(scope), m_state(state), m_prompts(prompts),
      m_removeFolder(std::move(removeFolder))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("製品バージョン"));
    setFont(QFont(QStringLiteral("Meiryo UI"), 9));
    // The layouts below must fit this fixed size; the user cannot resize the dialog.
    setFixedSize(kWidth, kHeight);

    // The coloured strip with the program icon.
    auto* strip = new QFrame;
    strip->setObjectName(QStringLiteral("Panel2"));
    strip->setFixedWidth(kStripWidth);
    strip->setAutoFillBackground(true);
    QPalette stripPalette = strip->palette();
    stripPalette.setColor(QPalette::Window, QColor(0x1f, 0x6f, 0x78));
    strip->setPalette(stripPalette);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setFixedSize(kStripWidth, kStripWidth);
    icon->setScaledContents(true);
    icon->setPixmap(QPixmap(QStringLiteral(":/shell/pomkari.png")));
    auto* stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(icon);
    // The stretch keeps the icon at the top of the strip.
    stripLayout->addStretch();

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* product = new QLabel(QStringLiteral("Pomkari"));
    product->setObjectName(QStringLiteral("ProductName"));
    QFont productFont = product->font();
    productFont.setBold(true);
    productFont.setPointSize(12);
    product->setFont(productFont);
    // FormShow() replaces this first text with versionText() before the dialog is first seen.
    m_label2 = new QLabel(QStringLiteral("バージョン 1.0.1.0"));
    m_label2->setObjectName(QStringLiteral("Label2"));
    auto* maker = new QLabel(QStringLiteral("Orvintel"));
    maker->setObjectName(QStringLiteral("Copyright"));
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setPlainText(QStringLiteral("本プログラムはE-Mailメーラー,\nOutlook365,GPG4Winなど\n"
                                      "Windows環境に依存します。"));
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no viewport fill, the note shows the panel's background and reads as plain text rather
    // than an edit box.
    memo->viewport()->setAutoFillBackground(false);
    m_windowsVersion = new QLabel;
    m_windowsVersion->setObjectName(QStringLiteral("stxWindowsVersion"));
    // Fixed size without word wrap: the system text's two lines must fit in 246 by 35 pixels, and
    // anything longer is cut off.
    m_windowsVersion->setFixedSize(246, 35);
    m_windowsVersion->setWordWrap(false);
    m_windowsVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(product);
    panelLayout->addWidget(m_label2);
    panelLayout->addWidget(maker);
    panelLayout->addWidget(memo, 1);
    panelLayout->addWidget(m_windowsVersion);

    m_button1 = new QPushButton;
    m_button1->setObjectName(QStringLiteral("Button1"));
    // Not auto-default, so Enter triggers OK (the default button) rather than the scope switch.
    m_button1->setAutoDefault(false);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    // OK only accepts; the scope switch has already made its changes by the time the dialog
    // closes.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_button1, &QPushButton::clicked, this, &AboutBox::Button1Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_button1);
    buttons->addWidget(ok);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(8, 8, 8, 8);
    right->addWidget(panel, 1);
    right->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(strip);
    // Only the right column stretches; the strip keeps its fixed width.
    layout->addLayout(right, 1);
}

QString AboutBox::versionText(const ProgramVersion& v)
{
    return QStringLiteral("バージョン: %1.%2.%3.%4")
        .arg(v.major)
        .arg(v.minor)
        .arg(v.release)
        .arg(v.build);
}

void AboutBox::showEvent(QShowEvent* event)
{
    // The base class runs first. The texts are then refreshed on every show, so a dialog shown
    // again reflects the current scope.
    QDialog::showEvent(event);
    FormShow();
}

void AboutBox::FormShow()
{
    m_label2->setText(versionText(m_inputs.version));
    m_windowsVersion->setText(m_inputs.systemText);
    // A long product name does not fit the line; the whole text stays at hand.
    m_windowsVersion->setToolTip(m_inputs.systemText);
    RefreshScopeCaption();
}

void AboutBox::RefreshScopeCaption()
{
    // The cached number is what CNum() reports until the next refresh.
    m_CNum = m_scope.CNum();
    m_button1->setText(m_scope.buttonCaption());
}

void AboutBox::Button1Click()
{
    const SettingsScope::Outcome outcome = m_scope.switchScope(m_state, m_prompts, m_removeFolder);
    if (outcome.restart) {
        // The program starts anew on the chosen settings; the dialog goes
        // first so the window can close.
        m_restart = true;
        // accept() closes the dialog; the caller reads restartNeeded() afterwards.
        accept();
        return;
    }
    // A closed question leaves refreshCaption false, so the caption stays as it was.
    if (outcome.refreshCaption)
        RefreshScopeCaption();
}
