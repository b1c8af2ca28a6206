#include "cli/CommandOptions.h"
#include "cli/Commands.h"

#include "reading/AttachmentFiles.h"
#include "shell/ParameterTable.h"
#include "store/DmLdb.h"
#include "store/MessageStorer.h"
#include "store/StoreSettings.h"
#include "store/StoredMessageFiles.h"
#include "store/TextPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const char* const kUsage = "使い方 / usage: pomkari-cli export [--store PATH] --id MESSAGE-ID "
                           "--date \"yyyy/mm/dd hh:nn:ss\" [--out DIR]\n"
                           "  The file is named by the ExpFileName template of the settings file "
                           "(default [Subject]_[DateTime]).\n";

} // namespace

int cli::runExport(const QStringList& arguments)
{
    CommandOptions options(QStringLiteral("export"), QString::fromUtf8(kUsage));
    options.add({QStringLiteral("id"), QStringLiteral("message ID"), QStringLiteral("MESSAGE-ID")});
    options.add({QStringLiteral("date"), QStringLiteral("received date"), QStringLiteral("DATE")});
    options.add({QStringLiteral("out"), QStringLiteral("folder"), QStringLiteral("DIR"),
                 QDir::currentPath()});
    if (const int status = options.parse(arguments); status >= 0)
        return status;
    if (!options.positional().isEmpty())
        return options.usageError(QStringLiteral("余分な引数 / unexpected argument: ") +
                                  options.positional().first());
    if (!options.isSet(QStringLiteral("id")))
        return options.usageError(QStringLiteral("--id is needed"));
    const QString storeOption = options.store();
    const QString id = options.value(QStringLiteral("id"));
    const QString dateText = options.value(QStringLiteral("date"));
    const QString outDir = options.value(QStringLiteral("out"));
    const std::optional<QDateTime> date = MessageStorer::convertDate(dateText);
    if (!date)
        return options.usageError(QStringLiteral("not a date: ") + dateText);
    QTextStream err(stderr);
    if (!QFileInfo(outDir).isDir()) {
        err << "pomkari-cli: フォルダがありません / no such folder: " << outDir << "\n";
        return 1;
    }

    StoreSettings settings = StoreSettings::forCommandLine(storeOption);
    ParameterTable parameters;
    settings.readParameters(parameters);
    QString nameTemplate = parameters.value(QStringLiteral("ExpFileName"));
    if (nameTemplate.isEmpty() || nameTemplate == QLatin1String("Dummy Data"))
        nameTemplate = StoredMessageFiles::defaultTemplate();

    DmLdb store;
    store.setStoreLocation(settings.host, settings.path);
    if (!store.DataModuleCreate()) {
        err << "pomkari-cli: DB を開けません / cannot open the store " << settings.path << ": "
            << store.lastError() << "\n";
        return 1;
    }
    QSqlQuery row(store.database());
    row.prepare(QStringLiteral(
        "select MESSAGE_SUBJECT from MAIL_VIEW where MESSAGE_ID = ? and MESSAGE_DATE = ?"));
    row.addBindValue(id);
    row.addBindValue(*date);
    if (!row.exec() || !row.next()) {
        // A read error is not an answer: it is said as what it is.
        if (row.lastError().isValid())
            err << "pomkari-cli: DB を読めません / cannot read the store: "
                << row.lastError().text() << "\n";
        else
            err << "pomkari-cli: メッセージがありません / no stored message " << id << " "
                << dateText << "\n";
        return 1;
    }
    const QString subject = row.value(0).toString();
    row.finish();

    QTemporaryDir work;
    TextPrompts prompts;
    const auto retrieved =
        StoredMessageFiles::RetrieveMessageFile(store, id, *date, work.path(), prompts);
    if (!retrieved)
        return 1;
    // The subject comes from a message: the name is reduced to a plain file
    // name so that it cannot lead out of the chosen folder.
    const QString name = AttachmentFiles::plainFileName(
        StoredMessageFiles::exportFileName(nameTemplate, subject, *date, retrieved->fileName));
    const QString target = QDir(outDir).filePath(name);
    QFile::remove(target);
    QFile source(retrieved->awk_MessageFile);
    if (!source.copy(target)) {
        err << "Error executing copyFile " << source.errorString() << "\n";
        return 1;
    }
    source.remove();
    err << "保存完了\n";
    QTextStream(stdout) << target << "\n";
    return 0;
}
