#include "store/StoredMessageFiles.h"

#include "reading/AttachmentFiles.h"
#include "shell/Prompts.h"
#include "store/DmLdb.h"
#include "store/MessageStorer.h"
#include "store/TransactionGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

const char* const StoredMessageFiles::kSelectDat =
    "select Message_FileName,Message_FileExt,MailDat from Message_DatTBL where Message_ID = "
    ":Message_ID and Message_Date = :Message_Date";
const char* const StoredMessageFiles::kDeleteDat =
    "delete from Message_DatTBL where Message_ID = :Message_ID and Message_Date = :Message_Date";
const char* const StoredMessageFiles::kDeleteIdx =
    "delete from Message_IdxTbl where Message_ID = :Message_ID and Message_Date = :Message_Date";

namespace {

QString errorText(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

bool execKeyed(QSqlQuery& query, const char* sql, const QString& id, const QDateTime& date)
{
    if (!query.prepare(QString::fromLatin1(sql)))
        return false;
    query.bindValue(QStringLiteral(":Message_ID"), id);
    query.bindValue(QStringLiteral(":Message_Date"), date);
    return query.exec();
}

} // namespace

std::optional<StoredMessageFiles::Retrieved>
StoredMessageFiles::RetrieveMessageFile(DmLdb& store, const QString& messageId,
                                        const QDateTime& messageDate, const QString& dataFolder,
                                        Prompts& prompts)
{
    const QString setStore = QStringLiteral("\r\nデータベースファイルを設定してください");
    QSqlDatabase db = store.database();
    if (!db.isOpen()) {
        prompts.error(store.lastError() + setStore);
        return std::nullopt;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!execKeyed(query, kSelectDat, messageId, messageDate)) {
        prompts.error(errorText(query.lastError()) + setStore);
        return std::nullopt;
    }
    const QString folder = AttachmentFiles::workingFolder(dataFolder);
    if (!query.next()) {
        // An index row without its data row: there is no file to write.
        prompts.error(QStringLiteral("Cannot create file \"%1\". The stored message has no file.")
                          .arg(QDir::toNativeSeparators(folder + QLatin1Char('/'))));
        return std::nullopt;
    }
    Retrieved r;
    r.fileName = query.value(0).toString();
    r.fileExt = query.value(1).toString();
    r.awk_MessageFile = QDir(folder).filePath(AttachmentFiles::plainFileName(r.fileName));
    const QByteArray bytes = query.value(2).toByteArray();
    query.finish();

    QDir().mkpath(folder);
    QSaveFile file(r.awk_MessageFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        prompts.error(QStringLiteral("Cannot create file \"%1\". %2")
                          .arg(r.awk_MessageFile, file.errorString()));
        return std::nullopt;
    }
    return r;
}

std::optional<QString> StoredMessageFiles::DeleteStoredMessage(DmLdb& store,
                                                               const QString& messageId,
                                                               const QDateTime& messageDate,
                                                               Prompts& prompts)
{
    const QString failed = QStringLiteral("\r\n削除できませんでした。");
    QSqlDatabase db = store.database();
    if (!db.isOpen()) {
        prompts.error(store.lastError() + failed);
        return std::nullopt;
    }
    TransactionGuard transaction(db);
    if (!transaction.isActive()) {
        prompts.error(errorText(db.lastError()) + failed);
        return std::nullopt;
    }
    {
        QSqlQuery query(db);
        if (!execKeyed(query, kDeleteDat, messageId, messageDate) ||
            !execKeyed(query, kDeleteIdx, messageId, messageDate)) {
            prompts.error(errorText(query.lastError()) + failed);
            return std::nullopt;
        }
    }
    if (!transaction.commit()) {
        prompts.error(errorText(db.lastError()) + failed);
        return std::nullopt;
    }
    return QStringLiteral("メッセージデータを削除しました");
}

QString StoredMessageFiles::exportFileName(const QString& nameTemplate, const QString& subject,
                                           const QDateTime& messageDate,
                                           const QString& storedFileName)
{
    if (nameTemplate.isEmpty())
        return storedFileName;
    QString name = nameTemplate;
    name.replace(QLatin1String("[Subject]"), subject, Qt::CaseInsensitive);
    name.replace(QLatin1String("[Date]"), messageDate.toString(QStringLiteral("yyyyMMdd")),
                 Qt::CaseInsensitive);
    // Found in any letter case, but replaced only where written exactly so.
    if (name.contains(QLatin1String("[DateTime]"), Qt::CaseInsensitive))
        name.replace(QLatin1String("[DateTime]"),
                     messageDate.toString(QStringLiteral("yyyyMMddHHmm")), Qt::CaseSensitive);
    return name + MessageStorer::fileExtension(storedFileName);
}

QString StoredMessageFiles::exportFilter(const QString& extension)
{
    if (extension.compare(QLatin1String(".eml"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("emlファイル (*.eml)|*.eml");
    if (extension.compare(QLatin1String(".msg"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("msgファイル (*.msg)|*.msg");
    return QStringLiteral("textファイル (*.txt)|*.txt");
}

QString StoredMessageFiles::exportDefaultExtension(const QString& extension)
{
    QString e = extension;
    return e.remove(QLatin1Char('.'));
}

QString StoredMessageFiles::deleteQuestion(const QString& subject, const QDateTime& messageDate,
                                           const QString& senderName)
{
    return QStringLiteral("【件名】：") + subject + QStringLiteral("\r\n【日時】：") +
           messageDate.toString(QStringLiteral("yyyy/MM/dd H:mm:ss")) +
           QStringLiteral("\r\n【送信者】：") + senderName +
           QStringLiteral("\r\nこのメールデータを削除しますか?");
}
