/*
 * Implements the store command. It opens the store chosen by --store or by the settings, then
 * reads each FILE in turn and hands its record and absolute path to MessageStorer::DBUpdate. All
 * files share one reader pair, one temporary working folder and one TextPrompts. The prompt prefix
 * is set to the file name before each file, so every message printed is tagged with the file it
 * belongs to. A file that cannot be read or is not stored counts as a failure, but the loop
 * continues. The exit status is 1 when any file failed.
 */
#include "cli/CommandOptions.h"
#include "cli/Commands.h"

#include "reading/InternetMessageReader.h"
#include "reading/ReadOutlookItem.h"
#include "reading/msg/NativeOutlookSession.h"
#include "shell/ParameterTable.h"
#include "store/DmLdb.h"
#include "store/MessageStorer.h"
#include "store/StoreSettings.h"
#include "store/TextPrompts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const char* const kUsage = "使い方 / usage: pomkari-cli store [--store PATH] [--] FILE...\n"
                           "  メッセージを DB に保存します (DB更新と同じ)\n"
                           "  stores messages as the window's DB update does\n";

} // namespace

int cli::runStore(const QStringList& arguments)
{
    CommandOptions options(QStringLiteral("store"), QString::fromUtf8(kUsage));
    if (const int status = options.parse(arguments); status >= 0)
        return status;
    const QStringList args = options.positional();
    if (args.isEmpty())
        return options.usageError(QStringLiteral("FILE がありません / no FILE given"));
    const QString storeOption = options.store();

    // The parameters are filled before the readers are built, because both readers keep a pointer
    // to this table and consult it on every read.
    StoreSettings settings = StoreSettings::forCommandLine(storeOption);
    ParameterTable parameters;
    settings.readParameters(parameters);

    DmLdb store;
    store.setStoreLocation(settings.host, settings.path);
    // The store must open before any file is read. Otherwise the command exits 1 without touching
    // a file.
    if (!store.DataModuleCreate()) {
        QTextStream(stderr) << "pomkari-cli: DB を開けません / cannot open the store "
                            << settings.path << ": " << store.lastError() << "\n";
        return 1;
    }

    // The readers' working files go to a folder of our own, removed at exit.
    QTemporaryDir work;
    InternetMessageReader internetReader(work.path(), &parameters);
    internetReader.setIconDpi(0);
    NativeOutlookSession outlook;
    TextPrompts prompts;
    OutlookItemReader outlookReader(&outlook, work.path(), &parameters, &prompts);
    outlookReader.setIconDpi(0);

    int failures = 0;
    for (const QString& name : args) {
        const QFileInfo info(name);
        // The prefix is reset first, so even the "cannot read" error below carries this file's
        // name.
        prompts.setPrefix(name + QStringLiteral(": "));
        if (!info.isFile() || !info.isReadable()) {
            prompts.error(QStringLiteral("ファイルを読めません / cannot read the file"));
            ++failures;
            continue;
        }
        const QString path = info.absoluteFilePath();
        // QFileInfo::suffix is the text after the last dot, so "Report.MSG" picks the Outlook
        // reader and "mail.eml" the Internet reader.
        const bool msg = info.suffix().compare(QLatin1String("msg"), Qt::CaseInsensitive) == 0;
        const MessageDisplay& shown =
            msg ? outlookReader.ReadOutlookItem(path) : internetReader.ReadInternetMessage(path);
        // The reader's messages are written before storing, whether or not the read completed.
        for (const QString& message : shown.messages)
            prompts.write(message);

        MessageStorer::Input input;
        input.record = shown.record;
        input.MessageFile = path;
        // DBUpdate gets the record exactly as the reader left it. Its status text is shown when
        // non-empty, and only Result::Stored counts as success.
        const MessageStorer::Outcome outcome = MessageStorer::DBUpdate(store, input, prompts);
        if (!outcome.status.isEmpty())
            prompts.write(outcome.status);
        if (outcome.result != MessageStorer::Result::Stored)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
