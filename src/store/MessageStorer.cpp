#include "store/MessageStorer.h"

#include "shell/Prompts.h"
#include "store/DmLdb.h"
#include "store/GramSearch.h"
#include "store/TransactionGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantMap>

// The statements as the program has always sent them.
const char* const MessageStorer::kInsertIdx =
    "insert into Message_IdxTbl "
    "(Message_ID,Message_Date,Account_Key,Sender_Name,Sender_Address,Recieve_Name,Recieve_"
    "Address,Message_Subject,Message_dtype,Message_ftype,MailBody) values "
    "(:Message_ID,:Message_Date,:Account_Key,:Sender_Name,:Sender_Address,:Recieve_Name,:"
    "Recieve_Address,:Message_Subject,:Message_dtype,:Message_ftype,:MailBody)";
const char* const MessageStorer::kUpdateIdx =
    "update Message_IdxTbl set Account_Key = :Account_Key,Sender_Name  = "
    ":Sender_Name,Sender_Address = :Sender_Address,Recieve_Name = :Recieve_Name, "
    "Recieve_Address  = :Recieve_Address,Message_Subject = :Message_Subject,Message_dtype = "
    ":Message_dtype, Message_ftype = :Message_ftype, MailBody  = :MailBody where Message_ID = "
    ":old_Message_ID and Message_Date = :old_Message_Date";
const char* const MessageStorer::kInsertDat =
    "insert into Message_DatTBL "
    "(Message_ID,Message_Date,Message_FileName,Message_FileExt,MailDat) values "
    "(:Message_ID,:Message_Date,:Message_FileName,:Message_FileExt,:MailDat) ";
const char* const MessageStorer::kUpdateDat =
    "update Message_DatTBL set Message_FileName = :Message_FileName,Message_FileExt = "
    ":Message_FileExt,MailDat = :MailDat where Message_ID = :old_Message_ID and Message_Date "
    "= :old_Message_Date";

namespace {

const QString kRefused = QStringLiteral("このメールデータはDB更新できません");
const QString kStoring = QStringLiteral("DB更新中です");
const QString kDone = QStringLiteral("DB更新が完了しました");

/** Prepares @p sql and binds the values of @p values that it names. */
bool execWith(QSqlQuery& query, const char* sql, const QVariantMap& values)
{
    const QString text = QString::fromLatin1(sql);
    if (!query.prepare(text))
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QRegularExpression named(QStringLiteral(":%1\\b").arg(it.key()));
        if (text.contains(named))
            query.bindValue(QLatin1Char(':') + it.key(), it.value());
    }
    return query.exec();
}

/** Column widths in characters, as the schema declares them. */
struct ColumnWidth
{
    const char* column;
    int characters;
};
const ColumnWidth kIndexColumns[] = {
    {"Message_ID", 256},      {"Account_Key", 256}, {"Sender_Name", 64},
    {"Sender_Address", 256},  {"Recieve_Name", 64}, {"Recieve_Address", 256},
    {"Message_Subject", 256}, {"Message_dtype", 1}, {"Message_ftype", 1},
};
const ColumnWidth kDataColumns[] = {{"Message_FileName", 256}, {"Message_FileExt", 16}};

/**
 * The first value too long for its column, as an error text; empty when all
 * fit. The database driver would cut an overlong parameter to the bytes it
 * has room for without a word, so the widths are checked here.
 */
template <size_t N>
QString overlongColumn(const ColumnWidth (&columns)[N], const QVariantMap& values)
{
    for (const ColumnWidth& c : columns) {
        const qsizetype length = values.value(QLatin1String(c.column)).toString().toUcs4().size();
        if (length > c.characters)
            return QStringLiteral("string right truncation: %1 holds at most %2 characters, "
                                  "the value has %3")
                .arg(QLatin1String(c.column))
                .arg(c.characters)
                .arg(length);
    }
    return QString();
}

QString errorText(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace

std::optional<QDateTime> MessageStorer::convertDate(const QString& text)
{
    static const QRegularExpression format(QStringLiteral(
        R"(^\s*(\d{1,4})/(\d{1,2})/(\d{1,2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?\s*$)"));
    const QRegularExpressionMatch m = format.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(1).toInt();
    if (m.capturedLength(1) <= 2)
        year += year < 50 ? 2000 : 1900;
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    QTime time(0, 0);
    if (m.capturedLength(4) > 0) {
        const QString ms = m.captured(7).leftJustified(3, QLatin1Char('0'));
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                     m.capturedLength(7) > 0 ? ms.toInt() : 0);
    }
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime);
}

QString MessageStorer::storedFile(const Input& input)
{
    if (!input.awk_MessageFile.isEmpty() && QFileInfo(input.awk_MessageFile).isFile())
        return input.awk_MessageFile;
    return input.MessageFile;
}

QString MessageStorer::fileExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString MessageStorer::fileTypeCode(const QString& extension)
{
    if (extension.compare(QLatin1String(".eml"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("1");
    if (extension.compare(QLatin1String(".msg"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("2");
    return QStringLiteral("0");
}

QString MessageStorer::bodyText(const QString& body)
{
    QString text = body;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QVariant MessageStorer::storedText(const QString& text)
{
    // A null string is bound as NULL; an empty one that is not null as ''.
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

QString MessageStorer::dataTypeCode(int MDatType)
{
    return QString::number(MDatType).left(1);
}

MessageStorer::Outcome MessageStorer::DBUpdate(DmLdb& store, const Input& input, Prompts& prompts,
                                               const std::function<void(const QString&)>& setStatus)
{
    Outcome outcome;
    auto status = [&](const QString& text) {
        outcome.status = text;
        if (setStatus)
            setStatus(text);
    };
    const BibliographicRecord& r = input.record;

    if (r.Edit1.trimmed().isEmpty()) {
        status(kRefused);
        return outcome;
    }
    status(kStoring);
    outcome.DBUpdate = Command::Disabled;

    const std::optional<QDateTime> date = convertDate(r.Edit2);
    if (!date) {
        outcome.result = Result::BadDate;
        prompts.error(QStringLiteral("'%1' is not a valid date and time").arg(r.Edit2));
        return outcome;
    }

    // The file is read first: a file that cannot be read stores nothing.
    const QString file = storedFile(input);
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        outcome.result = Result::FileUnreadable;
        prompts.error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(file, source.errorString()));
        return outcome;
    }
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) {
        outcome.result = Result::FileUnreadable;
        prompts.error(
            QStringLiteral("Cannot read file \"%1\". %2").arg(file, source.errorString()));
        return outcome;
    }
    source.close();
    const QString extension = fileExtension(file).trimmed();

    QVariantMap values;
    values[QStringLiteral("Message_ID")] = r.Edit1;
    values[QStringLiteral("Message_Date")] = *date;
    values[QStringLiteral("Account_Key")] = storedText(r.Edit3);
    values[QStringLiteral("Sender_Name")] = storedText(r.Edit4);
    values[QStringLiteral("Sender_Address")] = storedText(r.Edit5);
    values[QStringLiteral("Recieve_Name")] = storedText(r.Edit6);
    values[QStringLiteral("Recieve_Address")] = storedText(r.Edit7);
    values[QStringLiteral("Message_Subject")] = storedText(r.Edit8);
    values[QStringLiteral("Message_dtype")] = dataTypeCode(r.MDatType);
    values[QStringLiteral("Message_ftype")] = fileTypeCode(extension);
    values[QStringLiteral("MailBody")] = storedText(bodyText(r.body));
    values[QStringLiteral("Message_FileName")] = storedText(QFileInfo(file).fileName().trimmed());
    values[QStringLiteral("Message_FileExt")] = storedText(extension);
    values[QStringLiteral("MailDat")] = bytes;
    values[QStringLiteral("old_Message_ID")] = r.Edit1;
    values[QStringLiteral("old_Message_Date")] = *date;

    auto indexRowFailed = [&](const QString& reason) {
        outcome.result = Result::IndexRowFailed;
        outcome.DBUpdate = Command::Enabled;
        prompts.error(QStringLiteral("更新できませんでした(Message_IdxTbl)") + reason);
        status(QString());
        return outcome;
    };

    auto dataRowFailed = [&] {
        outcome.result = Result::DataRowFailed;
        outcome.DBUpdate = Command::Enabled;
        prompts.error(QStringLiteral("UPdate できませんでした(Message_DatTBL)"));
        status(QString());
        return outcome;
    };

    const QString overlongIndex = overlongColumn(kIndexColumns, values);
    if (!overlongIndex.isEmpty())
        return indexRowFailed(overlongIndex);
    if (!overlongColumn(kDataColumns, values).isEmpty())
        return dataRowFailed();

    QSqlDatabase db = store.database();
    if (!db.isOpen())
        return indexRowFailed(store.lastError());
    TransactionGuard transaction(db);
    if (!transaction.isActive())
        return indexRowFailed(db.lastError().text());

    {
        QSqlQuery query(db);
        // An existing key refuses the insert; the row is then overwritten.
        if (!execWith(query, kInsertIdx, values) && !execWith(query, kUpdateIdx, values))
            return indexRowFailed(errorText(query));
    }
    {
        QSqlQuery query(db);
        if (!execWith(query, kInsertDat, values) && !execWith(query, kUpdateDat, values))
            return dataRowFailed();
    }
    // The search's candidate index describes the message from now on; when
    // it cannot, the message is stored all the same and searches read it.
    int segment = 0;
    const bool indexed =
        GramSearch::present(db) &&
        GramSearch::indexMessage(
            db, r.Edit1, *date,
            GramIndex::messageGrams(values.value(QStringLiteral("MailBody")).toString(), r.Edit8,
                                    r.Edit4),
            &segment);
    if (!transaction.commit())
        return indexRowFailed(db.lastError().text());
    // Every so often the single messages' segments become one.
    if (indexed && segment % GramSearch::MostSmallSegments == 0)
        GramSearch::mergeSegments(db, GramSearch::MostSmallSegments, nullptr,
                                  GramSearch::SmallSegmentBytes);

    outcome.result = Result::Stored;
    outcome.DBUpdate = Command::Disabled;
    status(kDone);
    return outcome;
}
