/*
 * Exports every row of the open stored-message list into one mailbox. run() first loads all rows
 * and stops on a read error or an empty list. It then asks for Maildir (Yes), mbox (No) or Cancel,
 * asks for the target folder or file, and opens the matching MailboxWriter. The rows and the
 * writer go to StoredMessageExport::run with a progress callback. The summary text goes to status
 * panel 2 and is shown as information or as an error, depending on whether the summary carries an
 * error.
 */
#include "store/ui/ListMailExport.h"

#include "shell/Prompts.h"
#include "shell/ui/FrmPomkari.h"
#include "store/DmLdb.h"
#include "store/MailboxExport.h"
#include "store/StoredMessageModel.h"

#include <QApplication>
#include <QProgressDialog>

#include <memory>

const char* const ListMailExport::kCaption = "一覧のメールを書き出し (&M)...";
const char* const ListMailExport::kObjectName = "ExprtListMail";
const char* const ListMailExport::kProgressName = "ExprtListMailProgress";

void ListMailExport::run(FrmPomkari& w, DmLdb& store, StoredMessageModel& list)
{
    if (!list.isOpen())
        return;
    // All rows are fetched so that the count and the copy below cover the whole list, not only the
    // rows read so far.
    list.fetchAll();
    if (list.hasReadError())
        return; // the list has said so; a part of it is not written as if it were all
    QList<StoredMessageModel::Row> rows;
    rows.reserve(list.rowCount());
    for (int r = 0; r < list.rowCount(); ++r)
        rows.append(list.row(r));
    if (rows.isEmpty())
        return;

    Prompts& prompts = w.prompts();
    const Prompts::Answer format = prompts.confirmOrCancel(
        QStringLiteral("一覧のメール %1 通を書き出します。\r\n"
                       "はい: Maildir フォルダへ\r\nいいえ: mbox ファイルへ")
            .arg(rows.size()));
    if (format == Prompts::Answer::Cancel)
        return;
    QString folder = w.settings().pomkariPath;
    // Trailing slashes are cut but a lone "/" is kept: "/mail//" becomes "/mail".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString target;
    std::unique_ptr<MailboxWriter> writer;
    if (format == Prompts::Answer::Yes) {
        target = prompts.pickFolder(QStringLiteral("書き出し先の Maildir フォルダ"), folder);
        writer = std::make_unique<MaildirWriter>();
    } else {
        Prompts::FileDialog dialog;
        dialog.title = QStringLiteral("書き出し先の mbox ファイル");
        dialog.filter = QStringLiteral("mboxファイル (*.mbox)|*.mbox|すべてのファイル (*)|*");
        dialog.defaultExt = QStringLiteral("mbox");
        dialog.initialDir = folder;
        dialog.fileName = QStringLiteral("pomkari.mbox");
        // An existing file is never replaced: the writer says so instead.
        dialog.confirmOverwrite = false;
        target = prompts.saveFileName(dialog);
        writer = std::make_unique<MboxWriter>();
    }
    // An empty name ends the command with nothing written.
    if (target.isEmpty())
        return;
    if (!writer->open(target)) {
        w.setStatusText(2, QStringLiteral("書き出しできませんでした"));
        prompts.error(writer->error());
        return;
    }

    QProgressDialog progress(&w);
    progress.setObjectName(QLatin1String(kProgressName));
    progress.setWindowTitle(QStringLiteral("メールの書き出し"));
    progress.setCancelButtonText(QStringLiteral("中止"));
    progress.setWindowModality(Qt::WindowModal);
    // The window appears only when the export takes longer than 300 ms. Auto reset and auto close
    // are off, so reaching the maximum does not hide it before the summary.
    progress.setMinimumDuration(300);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setRange(0, int(rows.size()));
    progress.setValue(0);
    w.setStatusText(2, QStringLiteral("メールを書き出しています -- お待ちください"));
    const StoredMessageExport::Summary summary =
        StoredMessageExport::run(store, rows, *writer, [&](int done, int total) {
            progress.setLabelText(QStringLiteral("%1 / %2 通").arg(done).arg(total));
            progress.setValue(done);
            // The callback's result says whether to go on, so the cancel button stops the export.
            return !progress.wasCanceled();
        });
    progress.close();

    const QString text = StoredMessageExport::summaryText(summary);
    w.setStatusText(2, text);
    if (summary.error.isEmpty())
        prompts.information(text + QStringLiteral("\r\n") + target);
    else
        prompts.error(text);
}
