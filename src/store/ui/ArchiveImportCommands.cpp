/*
 * Runs an archive import on a worker thread behind a window-modal progress dialog, then reports
 * the outcome. ArchiveImportExecute asks for a folder or mbox files, copies the store location and
 * the designed parameters into an ImportProgressDlg, and starts it. The worker reports through
 * onProgress, onFailure and onWarning, which only store figures under m_mutex and post a throttled
 * repaint to the GUI thread. When run() returns, finish is queued to the GUI thread and emits
 * importFinished before the dialog is accepted, so importFinished in ArchiveImportCommands can
 * still read summary(), failures() and warnings() from it.
 */
#include "store/ui/ArchiveImportCommands.h"

#include "shell/ParameterTable.h"
#include "shell/Prompts.h"
#include "shell/ui/FrmPomkari.h"
#include "store/StoredMessageModel.h"
#include "store/ui/StoreCommands.h"

#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Formats a whole number of seconds as minutes and zero-padded seconds, e.g. 125 gives "2:05" and
// 3671 gives "61:11", since minutes are never wrapped into hours.
QString minutesAndSeconds(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Appends one indented line per reason as "count 通: reason", in the map's key order.
void addReasons(QString& text, const QMap<QString, int>& reasons)
{
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        text += QStringLiteral("\n    %1 通: %2").arg(it.value()).arg(it.key());
}

} // namespace

ImportProgressDlg::ImportProgressDlg(const ArchiveImport::Options& options,
                                     const QStringList& paths,
                                     const QList<QPair<QString, QString>>& parameters,
                                     QWidget* parent)
    : QDialog(parent), m_import(options), m_paths(paths), m_parameters(parameters)
{
    setObjectName(QStringLiteral("ImportProgressDlg"));
    setWindowTitle(QStringLiteral("メールアーカイブの取り込み"));
    auto* grid = new QGridLayout;
    auto addRow = [&](int row, const QString& caption, const QString& name) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        auto* value = new QLabel(this);
        value->setObjectName(name);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, row, 1);
        return value;
    };
    m_count = addRow(0, QStringLiteral("件数:"), QStringLiteral("CountLabel"));
    m_rate = addRow(1, QStringLiteral("速度:"), QStringLiteral("RateLabel"));
    m_remaining = addRow(2, QStringLiteral("残り時間:"), QStringLiteral("RemainingLabel"));
    m_file = addRow(3, QStringLiteral("読込中:"), QStringLiteral("FileLabel"));
    m_file->setMinimumWidth(420);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ImportProgress"));
    m_bar->setRange(0, 1000);
    m_cancel = new QPushButton(QStringLiteral("中止"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &ImportProgressDlg::cancelImport);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);

    // Called on the import's threads: the latest figures are kept, and the
    // window is asked to show them at most once per tenth of a second.
    m_import.onProgress = [this](const ArchiveImport::Progress& p) {
        {
            std::lock_guard lock(m_mutex);
            m_latest = p;
        }
        // Only the call that turns the flag from false to true posts an update, so a burst of
        // progress reports from several threads queues a single repaint; the flag is cleared just
        // before showProgress, so reports arriving after that post the next one.
        if (!m_updatePosted.exchange(true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The delay gives the rate limit: at most one showProgress per 100 ms, each
                    // reading whatever m_latest holds by then.
                    QTimer::singleShot(100, this, [this] {
                        m_updatePosted = false;
                        showProgress();
                    });
                },
                Qt::QueuedConnection);
    };
    m_import.onFailure = [this](const QString& where, const QString& reason) {
        std::lock_guard lock(m_mutex);
        // Only the first MaxFailuresShown (20) failures are kept; importFinished adds "…" when the
        // summary counts more.
        if (m_failures.size() < MaxFailuresShown)
            m_failures << where + QStringLiteral(": ") + reason;
    };
    m_import.onWarning = [this](const QString& text) {
        std::lock_guard lock(m_mutex);
        m_warnings << text;
    };
}

// Cancelling and joining before members are destroyed keeps the worker from using this object
// after it is gone; when finish has already joined, nothing is left to wait for.
ImportProgressDlg::~ImportProgressDlg()
{
    if (m_thread.joinable()) {
        m_import.cancel();
        m_thread.join();
    }
}

void ImportProgressDlg::start()
{
    // Started before the thread, so the elapsed time used for the rate and the time left covers
    // the whole import.
    m_timer.start();
    m_count->setText(QStringLiteral("0 通"));
    m_thread = std::thread([this] {
        // The readers' parameters, a copy of the window's own.
        ParameterTable parameters;
        for (const auto& [key, value] : m_parameters)
            parameters.setValue(key, value);
        // m_summary is written here on the worker and read on the GUI thread only after finish has
        // joined this thread.
        m_summary = m_import.run(m_paths, parameters);
        m_done = true;
        // Queued so that finish, and with it the join, runs on the GUI thread once this lambda is
        // about to return.
        QMetaObject::invokeMethod(this, &ImportProgressDlg::finish, Qt::QueuedConnection);
    });
}

void ImportProgressDlg::cancelImport()
{
    m_import.cancel();
    m_cancel->setEnabled(false);
    m_cancel->setText(QStringLiteral("中止しています…"));
}

// The close button and Escape arrive here; while the import runs they only cancel it, and the
// window closes later when finish accepts it.
void ImportProgressDlg::reject()
{
    // Closing the window stops the import; the window goes once it is over.
    if (running())
        cancelImport();
    else
        QDialog::reject();
}

void ImportProgressDlg::showProgress()
{
    ArchiveImport::Progress p;
    {
        std::lock_guard lock(m_mutex);
        p = m_latest;
    }
    // Floored at a millisecond so that the rate never divides by zero.
    const double seconds = qMax(0.001, m_timer.elapsed() / 1000.0);
    m_count->setText(QStringLiteral("%1 通").arg(p.written));
    m_rate->setText(QStringLiteral("%1 通/秒").arg(qRound(p.written / seconds)));
    if (!p.current.isEmpty())
        m_file->setText(p.current);
    // Fraction of the bytes done, clamped to 1 and scaled to the bar's 0..1000 range; with no byte
    // total it stays 0 and no time left is shown.
    const double part = p.totalBytes > 0 ? qMin(1.0, double(p.doneBytes) / p.totalBytes) : 0.0;
    m_bar->setValue(int(part * 1000));
    // The time left is estimated only after 1% is done, as elapsed × (1 − part) / part; e.g. 30 s
    // at part 0.25 gives 90 s, shown as "1:30".
    if (part > 0.01)
        m_remaining->setText(minutesAndSeconds(qRound64(seconds * (1 - part) / part)));
}

void ImportProgressDlg::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    // One last update after the join, so that the final counts are shown regardless of the
    // throttling.
    showProgress();
    emit importFinished();
    accept();
}

QStringList ImportProgressDlg::failures()
{
    std::lock_guard lock(m_mutex);
    return m_failures;
}

QStringList ImportProgressDlg::warnings()
{
    std::lock_guard lock(m_mutex);
    return m_warnings;
}

ArchiveImportCommands::ArchiveImportCommands(FrmPomkari& window, StoreCommands& store,
                                             QObject* parent)
    : QObject(parent), w(window), m_store(store)
{
    if (QAction* a = w.action(QStringLiteral("ArchiveImport")))
        connect(a, &QAction::triggered, this, &ArchiveImportCommands::ArchiveImportExecute);
}

void ArchiveImportCommands::ArchiveImportExecute()
{
    // m_progress is a QPointer that becomes null once the dialog (deleted on close) is gone, so a
    // second import cannot start while one is open.
    if (m_progress)
        return; // one import at a time
    Prompts& prompts = w.prompts();
    if (m_store.store().path().isEmpty()) {
        prompts.error(
            QStringLiteral("DBファイルが設定されていません。DBファイル設定で設定してください。"));
        return;
    }
    QStringList paths;
    // Yes picks a folder, No picks mbox files, and Cancel returns; answering Yes is the default.
    const Prompts::Answer kind = prompts.confirm(
        QStringLiteral("フォルダ (Maildir またはメールファイルのフォルダ) を取り込みますか?\n"
                       "「いいえ」を選ぶと mbox ファイルを選びます。"),
        true);
    if (kind == Prompts::Answer::Cancel)
        return;
    if (kind == Prompts::Answer::Yes) {
        const QString folder = prompts.pickFolder(QStringLiteral("取り込むフォルダ"), QString());
        if (folder.isEmpty())
            return;
        paths << folder;
    } else {
        Prompts::FileDialog dialog;
        dialog.title = QStringLiteral("取り込む mbox ファイル");
        // Pairs of caption and patterns separated by "|", with several patterns in one entry
        // joined by ";".
        dialog.filter = QStringLiteral("mbox ファイル|*.mbox;*.mbx|すべてのファイル|*");
        dialog.multiSelect = true;
        paths = prompts.openFileNames(dialog);
        if (paths.isEmpty())
            return;
    }

    ArchiveImport::Options options;
    options.host = m_store.store().host();
    options.path = m_store.store().path();
    QList<QPair<QString, QString>> parameters;
    // Only designed keys that the window actually has are copied, as plain string pairs handed to
    // the dialog.
    for (const QString& key : ParameterTable::designedKeys()) {
        if (w.parameters().contains(key))
            parameters << qMakePair(key, w.parameters().value(key));
    }
    m_progress = new ImportProgressDlg(options, paths, parameters, &w);
    m_progress->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_progress, &ImportProgressDlg::importFinished, this,
            &ArchiveImportCommands::importFinished);
    m_progress->setWindowModality(Qt::WindowModal);
    // Shown before start() so that the first posted progress update has a visible window to paint.
    m_progress->show();
    m_progress->start();
}

void ArchiveImportCommands::importFinished()
{
    const ArchiveImport::Summary& t = m_progress->summary();
    QString text;
    switch (t.status) {
    // When the store could not be used at all, only the error is reported, with no counts.
    case ArchiveImport::Status::StoreNotOpened:
    case ArchiveImport::Status::StoreNotUsable:
        w.prompts().error(QStringLiteral("DBを使えません: ") + t.error);
        return;
    case ArchiveImport::Status::Cancelled:
        text = QStringLiteral(
            "取り込みを中止しました。同じ取り込みをもう一度行うと続きを取り込みます。\n\n");
        break;
    case ArchiveImport::Status::StoreRefused:
        text = QStringLiteral("DBに書き込めなくなりました: ") + t.error + QStringLiteral("\n\n");
        break;
    case ArchiveImport::Status::Done:
        text = QStringLiteral("取り込みが終わりました。\n\n");
        break;
    }
    text += QStringLiteral("新規保存: %1 通\n上書き: %2 通\nスキップ: %3 通")
                .arg(t.stored)
                .arg(t.updated)
                .arg(t.skipped);
    addReasons(text, t.skipReasons);
    text += QStringLiteral("\n失敗: %1 通").arg(t.failed);
    addReasons(text, t.failReasons);
    const QStringList failures = m_progress->failures();
    for (const QString& failure : failures)
        text += QStringLiteral("\n    ") + failure;
    if (t.failed > failures.size())
        text += QStringLiteral("\n    …");
    for (const QString& warning : m_progress->warnings())
        text += QStringLiteral("\n") + warning;
    if (t.ignored > 0)
        text +=
            QStringLiteral("\n(メールではないファイル %1 個は取り込んでいません)").arg(t.ignored);
    // The rate counts only stored and updated messages over the import's own duration, floored at
    // a millisecond; e.g. 1200 messages in 4.0 s gives "300 通/秒".
    text += QStringLiteral("\n%1 秒, %2 通/秒")
                .arg(t.seconds, 0, 'f', 1)
                .arg(qRound((t.stored + t.updated) / qMax(0.001, t.seconds)));
    // The list shows what is stored now.
    if (m_store.dataset().isOpen())
        m_store.dataset().open();
    // A store that refused writes is reported as an error; every other outcome, including a
    // cancelled import, is reported as information.
    if (t.status == ArchiveImport::Status::StoreRefused)
        w.prompts().error(text);
    else
        w.prompts().information(text);
}
