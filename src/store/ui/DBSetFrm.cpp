/*
 * Runs a settings dialog for where the mail store lives: a host name, a store file picked from a
 * history, and a check of the system services file for the gds_db entry. The constructor remembers
 * the store's current host and path; Cancel and a refused semaphore fall back to these. OK
 * reconnects the store through DmLdb when the edits differ from it and may offer a structure
 * upgrade. In embedded mode it then moves the folder semaphore. The Hooks let the opening window
 * follow along with caption and command changes. Every close passes through done, which writes the
 * file history once.
 */
#include "store/ui/DBSetFrm.h"

#include "shell/Delay.h"
#include "shell/Prompts.h"
#include "shell/SideFiles.h"
#include "shell/ui/MainState.h"
#include "store/DmLdb.h"
#include "store/ui/HistoryBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

DBSetFrm::DBSetFrm(DmLdb& store, MainState& state, Prompts& prompts, const Hooks& hooks,
                   QWidget* parent)
    : QDialog(parent), m_store(store), st(state), m_prompts(prompts), m_hooks(hooks)
{
    setObjectName(QStringLiteral("DBSetFrm"));
    setWindowTitle(QStringLiteral("DB設定"));
    // The height is fixed at 210; the centring below uses 105, half of it.
    setFixedHeight(210);
    setMinimumWidth(460);
    setMaximumWidth(QWIDGETSIZE_MAX);

    m_serviceLabel = new QLabel;
    m_serviceLabel->setObjectName(QStringLiteral("Label4"));
    m_register = new QPushButton(QStringLiteral("登録"));
    m_register->setObjectName(QStringLiteral("Button1"));
    auto* label5 =
        new QLabel(QStringLiteral("組込版DBのときは、サービスポートの登録は必要ありません"));
    label5->setObjectName(QStringLiteral("Label5"));
    m_host = new QLineEdit;
    m_host->setObjectName(QStringLiteral("Edit1"));
    m_file = new HistoryBox;
    m_file->setObjectName(QStringLiteral("ComboBox1"));
    m_browse = new QPushButton(QStringLiteral("…"));
    m_browse->setObjectName(QStringLiteral("SpeedButton1"));
    auto* label6 =
        new QLabel(QStringLiteral("組込版DBのときは、ホスト名はブランクにする(Localhost は不可)"));
    label6->setObjectName(QStringLiteral("Label6"));
    m_ok = new QPushButton(QStringLiteral("OK"));
    m_ok->setObjectName(QStringLiteral("BitBtn3"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("BitBtn2"));
    m_close = new QPushButton(QStringLiteral("閉じる"));
    m_close->setObjectName(QStringLiteral("BitBtn1"));
    // No button is auto-default. OK is the default, and eventFilter turns that on and off while
    // the host field is in use.
    for (QPushButton* b : {m_register, m_browse, m_ok, m_cancel, m_close})
        b->setAutoDefault(false);
    m_ok->setDefault(true);
    m_file->setDefaultButton(m_ok);

    // The notes: red in the desktop's own look, else a colour of the style
    // that stands out the same way.
    QPalette notePalette = label5->palette();
    QColor noteColor = Qt::red;
    // StyleNum 0 keeps red, 2 takes the style's Highlight colour, and any other value takes its
    // Link colour.
    if (st.StyleNum == 2)
        noteColor = palette().color(QPalette::Highlight);
    else if (st.StyleNum != 0)
        noteColor = palette().color(QPalette::Link);
    notePalette.setColor(QPalette::WindowText, noteColor);
    label5->setPalette(notePalette);
    label6->setPalette(notePalette);

    auto* grid = new QGridLayout(this);
    auto* serviceRow = new QHBoxLayout;
    serviceRow->addWidget(new QLabel(QStringLiteral("サービス・ポート：")));
    serviceRow->addWidget(m_serviceLabel, 1);
    serviceRow->addWidget(m_register);
    grid->addLayout(serviceRow, 0, 0, 1, 3);
    grid->addWidget(label5, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("ホスト名：")), 2, 0);
    grid->addWidget(m_host, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Pomkari LDB：")), 3, 0);
    grid->addWidget(m_file, 3, 1);
    grid->addWidget(m_browse, 3, 2);
    grid->addWidget(label6, 4, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    grid->addLayout(buttons, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    connect(m_register, &QPushButton::clicked, this, &DBSetFrm::Button1Click);
    connect(m_browse, &QPushButton::clicked, this, &DBSetFrm::SpeedButton1Click);
    connect(m_ok, &QPushButton::clicked, this, &DBSetFrm::BitBtn3Click);
    connect(m_cancel, &QPushButton::clicked, this, &DBSetFrm::BitBtn2Click);
    connect(m_close, &QPushButton::clicked, this, &DBSetFrm::BitBtn1Click);
    // The dialog receives the host field's events in eventFilter, which decides what Enter does
    // there.
    m_host->installEventFilter(this);

    // Creation.
    m_oldHost = m_store.host();
    m_oldPath = m_store.path();
    m_host->setText(m_oldHost);
    QStringList history;
    SideFiles::readLines(QDir(st.MyAppDataPath).filePath(HistoryFileName), &history);
    m_file->setEntries(history);
    m_file->setEditText(history.value(0));
    // The history's first entry stays in the edit only when it matches the current store path.
    // Otherwise the current path replaces it, so the field starts on the open location.
    if (m_file->currentText() != m_oldPath)
        m_file->setEditText(m_oldPath);

    if (parent) {
        const QRect p = parent->frameGeometry();
        move(p.center() - QPoint(width() / 2, 105));
    }
}

DBSetFrm::~DBSetFrm() = default;

QString DBSetFrm::folderOf(const QString& path)
{
    // An empty path gives an empty folder, which callers treat as no folder. Otherwise the result
    // is the file's absolute directory, so "db/mail.fdb" under "/work" gives "/work/db".
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

void DBSetFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The services check runs on every show, after the base handling, so a file changed since the
    // last show is read again.
    checkServices();
}

bool DBSetFrm::servicesHasEntry(bool* readable) const
{
    // A file that cannot be opened yields false and, through readable, that it was unreadable. A
    // match is any line containing gds_db in any letter case, comment lines included.
    QFile file(m_servicesPath);
    const bool ok = file.open(QIODevice::ReadOnly);
    if (readable)
        *readable = ok;
    if (!ok)
        return false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        if (line.contains(QLatin1String("gds_db"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void DBSetFrm::checkServices()
{
    // Without a services file, the label stays empty and the register button keeps its current
    // visibility.
    if (!QFileInfo::exists(m_servicesPath))
        return;
    if (servicesHasEntry()) {
        m_serviceLabel->setText(QStringLiteral("gds_db(3050) 登録されています"));
        m_register->hide();
    } else {
        m_serviceLabel->setText(QStringLiteral("登録ボタンをクリックしてください"));
        m_register->show();
    }
}

void DBSetFrm::Button1Click()
{
    // A file that already holds the entry only gets its label updated, so pressing again appends
    // no duplicate.
    if (!QFileInfo::exists(m_servicesPath))
        return;
    if (servicesHasEntry()) {
        m_serviceLabel->setText(QStringLiteral("gds_db(3050) 登録済み"));
        return;
    }
    QFile file(m_servicesPath);
    bool written = false;
    // Opening for ReadWrite fails where the file is not writable, which leads to the message
    // below.
    if (file.open(QIODevice::ReadWrite)) {
        // A last line without its line break would otherwise run into ours.
        QByteArray entry;
        if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n")
            entry += '\n';
        entry += ServiceEntry.toUtf8() + '\n';
        // Appends at the end. For example, a 100-byte file whose last byte is not a newline gets a
        // newline, then ServiceEntry and a newline, written from offset 100. Success needs the
        // whole entry written and flushed.
        written = file.seek(file.size()) && file.write(entry) == entry.size() && file.flush();
        file.close();
    }
    if (!written) {
        m_prompts.information(
            QStringLiteral("この操作はプログラムを管理モードで起動後実行してください"));
        return;
    }
    // The file is read again, so the button hides only once the entry can actually be found.
    if (servicesHasEntry()) {
        m_serviceLabel->setText(QStringLiteral("gds_db(3050) 登録済み"));
        m_register->hide();
    }
}

void DBSetFrm::SpeedButton1Click()
{
    Prompts::FileDialog dialog;
    dialog.filter = QStringLiteral("Firebird DBファイル (*.fdb)|*.fdb|InterBase DBファイル "
                                   "(*.gdb)|*.gdb|全てのファイル (*.*)|*.*");
    dialog.defaultExt = QStringLiteral("exe");
    // The picker opens in the folder of the path typed so far, or with no initial folder when the
    // field is empty; only the first chosen file is used.
    dialog.initialDir = folderOf(m_file->currentText());
    const QStringList files = m_prompts.openFileNames(dialog);
    if (!files.isEmpty())
        m_file->setEditText(files.first());
}

void DBSetFrm::reconnect()
{
    // The store is closed and the commands disabled first, so nothing uses the connection while
    // its location changes. The caption follows the new location before the open is attempted.
    m_store.close();
    m_hooks.setCommandsEnabled(false);
    const QString host = m_host->text() != m_store.host() ? m_host->text() : m_store.host();
    const QString path =
        m_file->currentText() != m_store.path() ? m_file->currentText() : m_store.path();
    m_store.setStoreLocation(host, path);
    m_store.ApplyStoreLocation();
    m_hooks.setCaption(m_store.caption());

    // One guarded block: open, check the structure, offer the upgrade.
    bool ok = m_store.open();
    // After a successful open the commands come back on. A store whose format cannot be determined
    // counts as a failure, and a format that needs an upgrade leads to the question.
    if (ok) {
        m_hooks.setCommandsEnabled(true);
        const std::optional<DmLdb::StoreFormat> format = m_store.storeFormat();
        if (!format) {
            ok = false;
        } else if (DmLdb::needsUpgrade(*format)) {
            QString name = m_store.path();
            QSqlQuery query(m_store.database());
            // The name shown is the one the server reports from its monitoring table. It falls
            // back to the store path when the query fails or returns no row.
            if (query.exec(QStringLiteral("select MON$DATABASE_NAME from MON$DATABASE")) &&
                query.next())
                name = query.value(0).toString().trimmed();
            const QString question = QStringLiteral("【データベース名】：\r\n") + name +
                                     QStringLiteral("\r\n") +
                                     QStringLiteral("Firebird 5.0 バージョンに更新しますか?");
            // On Yes, the commands stay off during the upgrade and the store is reopened. A failed
            // reopen leaves them off and marks the reconnect failed. On No, the open store is kept
            // as it is.
            if (m_prompts.confirm(question, true) == Prompts::Answer::Yes) {
                m_hooks.setCommandsEnabled(false);
                m_store.UpgradeStoreFormat(); // ConvertFB5: the same gfix run
                m_prompts.information(QStringLiteral("更新完了しました"));
                if (m_store.open())
                    m_hooks.setCommandsEnabled(true);
                else
                    ok = false;
            }
        }
    }
    // Any failure shows the plain program caption in place of the store's.
    if (!ok)
        m_hooks.setCaption(QStringLiteral("Pomkari"));
}

void DBSetFrm::BitBtn3Click()
{
    // The edits are compared with the store, not with the values at creation. Edits typed back to
    // the current location count as no change and skip reconnecting.
    const bool changed =
        m_host->text() != m_store.host() || m_file->currentText() != m_store.path();
    if (changed) {
        reconnect();
        // If reconnect left the store closed, one more open is tried. If that fails, the dialog
        // still accepts, with caption "Mail DB" and commands off, and the semaphore is not moved.
        if (!m_store.isOpen()) {
            if (m_store.open()) {
                Delay(300);
                m_hooks.setCommandsEnabled(true);
            } else {
                m_hooks.setCaption(QStringLiteral("Mail DB"));
                m_hooks.setCommandsEnabled(false);
                m_prompts.information(QStringLiteral("Mail LDBに接続できません"));
                accept();
                return;
            }
        }
    }
    // Embedded mode only. With no change, the old and new folders are the same, so the semaphore
    // is released and taken again there.
    if (st.emb_Flg)
        moveSemaphore();
    accept();
}

void DBSetFrm::moveSemaphore()
{
    // An empty path has no folder: an empty old path releases nothing, and an empty new path
    // leaves Semafore_Flg false.
    const QString oldFolder = folderOf(m_oldPath);
    if (!oldFolder.isEmpty())
        m_hooks.releaseSemaphore(oldFolder);
    const QString newFolder = folderOf(m_store.path());
    st.Semafore_Flg = !newFolder.isEmpty() && m_hooks.acquireSemaphore(newFolder);
    if (st.Semafore_Flg)
        return;
    // When the new folder's semaphore is refused, the store location, both edits and the semaphore
    // return to the old folder. Semafore_Flg records whether retaking it worked.
    m_prompts.information(QStringLiteral("他のアクセスがあります、設定をもどします"));
    // The connection and the caption stay on the new store; the old choice
    // is what the settings file receives and what the next start opens.
    m_store.setStoreLocation(m_oldHost, m_oldPath);
    m_host->setText(m_oldHost);
    m_file->setEditText(m_oldPath);
    st.Semafore_Flg = !oldFolder.isEmpty() && m_hooks.acquireSemaphore(oldFolder);
}

void DBSetFrm::BitBtn2Click()
{
    // Cancel restores both edits and, if it changed, the store's location. A closed store is then
    // reopened there, and the commands follow the result.
    m_host->setText(m_oldHost);
    m_file->setEditText(m_oldPath);
    if (m_store.host() != m_oldHost || m_store.path() != m_oldPath)
        m_store.setStoreLocation(m_oldHost, m_oldPath);
    if (!m_store.isOpen()) {
        if (m_store.open()) {
            Delay(300);
            m_hooks.setCommandsEnabled(true);
        } else {
            m_prompts.information(QStringLiteral(
                "ＤＢサーバーに接続できません。ＤＢサーバーが停止している可能性があります"));
            m_hooks.setCommandsEnabled(false);
        }
    }
    reject();
}

void DBSetFrm::BitBtn1Click()
{
    // Close leaves the store and the edits as they are.
    reject();
}

bool DBSetFrm::eventFilter(QObject* watched, QEvent* event)
{
    // Only the host field is handled. Focus, a click, or any key other than Return or Enter there
    // drops OK as the default. The first Enter then makes OK the default and is consumed; a second
    // Enter passes through and presses OK. So typing a host name and pressing Enter twice confirms
    // the dialog.
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::MouseButtonPress:
            m_ok->setDefault(false);
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (m_ok->isDefault())
                    break; // the dialog presses OK
                m_ok->setDefault(true);
                return true;
            }
            m_ok->setDefault(false);
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DBSetFrm::done(int result)
{
    // Runs for every way of closing. The flag makes the store file history be written once, and a
    // failed write is reported.
    if (!m_closedOnce) {
        m_closedOnce = true;
        if (!SideFiles::writeLines(QDir(st.MyAppDataPath).filePath(HistoryFileName),
                                   m_file->entries()))
            m_prompts.information(QStringLiteral("Target DB miss"));
    }
    QDialog::done(result);
}
