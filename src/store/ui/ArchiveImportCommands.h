#pragma once

#include "store/ArchiveImport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class FrmPomkari;
class StoreCommands;
class QLabel;
class QProgressBar;
class QPushButton;

/**
 * @short The progress window of an archive import: count, rate, the file
 * being read, the time left, and "中止".
 *
 * The import runs on a thread of its own; the window shows its progress
 * ten times a second and stays responsive. "中止" stops the import between
 * messages; what was committed stays. finished() comes once the import is
 * over, with its summary.
 */
class ImportProgressDlg : public QDialog
{
    Q_OBJECT
public:
    ImportProgressDlg(const ArchiveImport::Options& options, const QStringList& paths,
                      const QList<QPair<QString, QString>>& parameters, QWidget* parent = nullptr);
    ~ImportProgressDlg() override;

    /** Starts the import. */
    void start();
    /** Asks the import to stop between messages. */
    void cancelImport();
    bool running() const { return m_thread.joinable() && !m_done; }
    const ArchiveImport::Summary& summary() const { return m_summary; }
    /** The first messages that could not be imported, with the reason. */
    QStringList failures();
    /** What went wrong that leaves the messages stored. */
    QStringList warnings();

signals:
    void importFinished();

protected:
    void reject() override;

private:
    void showProgress();
    void finish();

    ArchiveImport m_import;
    QStringList m_paths;
    QList<QPair<QString, QString>> m_parameters;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_updatePosted{false};
    std::mutex m_mutex;
    ArchiveImport::Progress m_latest;
    static constexpr int MaxFailuresShown = 20;
    QStringList m_failures;
    QStringList m_warnings;
    ArchiveImport::Summary m_summary;
    QElapsedTimer m_timer;
    QLabel* m_count = nullptr;
    QLabel* m_rate = nullptr;
    QLabel* m_file = nullptr;
    QLabel* m_remaining = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};

/**
 * @short The window's "メールアーカイブの取り込み" command (ArchiveImport).
 *
 * Asks for a folder (a Maildir or a folder tree of message files) or an mbox
 * file, imports it into the open store with a progress window, then shows
 * the summary and refreshes the list when it is open.
 */
class ArchiveImportCommands : public QObject
{
    Q_OBJECT
public:
    ArchiveImportCommands(FrmPomkari& window, StoreCommands& store, QObject* parent = nullptr);

    void ArchiveImportExecute();
    /** The progress window of the import under way, if any. */
    ImportProgressDlg* progressWindow() const { return m_progress; }

private:
    void importFinished();

    FrmPomkari& w;
    StoreCommands& m_store;
    QPointer<ImportProgressDlg> m_progress;
};
