/*
 * Qt Test suite for MessageStorer, the code that writes one mail message into an index table
 * (Message_IdxTbl) and a data table (Message_DatTBL) of an embedded store. initTestCase creates a
 * fresh store and a shared opened-message file once. init empties both tables and the recorded
 * prompts before every test, so row counts can be checked as absolute numbers. Each test builds an
 * Input through the input helper, runs DBUpdate through store or directly, and reads the rows back
 * with count and row. The checks cover the returned Outcome (result, status text and Command
 * state), the error prompts the fake collects, and whether either row exists afterwards.
 */
#include "StoreTestSupport.h"

#include "shell/Prompts.h"
#include "store/DmLdb.h"
#include "store/MessageStorer.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

/** "DB更新": insert-then-update of both rows in one transaction. */
class TestMessageStorer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void convertDate_data();
    void convertDate();
    void typeCodes();

    void storesBothRows();
    void storingTwiceKeepsOneCopyWithTheSecondValues();
    void sameIdWithTwoDatesIsTwoMessages();
    void blankIdIsRefused();
    void idWithOuterBlanksIsKept();
    void workingCopyIsStoredWhenItExists();
    void openedFileIsStoredWhenTheWorkingCopyIsGone();
    void encryptedTypeCode();
    void emptyBody();
    void unicodeAndBinaryRoundTrip();

    void fieldsAtTheirWidthAreKeptWhole();
    void overlongFieldsStoreNothing_data();
    void overlongFieldsStoreNothing();
    void failedOverwriteLeavesTheOldCopy();
    void unreadableFileStoresNothing();
    void badDateStoresNothing();
    void lostStoreGivesTheIndexRowMessage();

    void rowsAreVisibleToIsql();

private:
    /** Writes a message file into the test folder and returns its path. */
    QString writeFile(const QString& name, const QByteArray& bytes);
    // Builds an Input whose eight Edit fields, body and MDatType are fixed sample values, so a
    // test changes only the field it exercises; MDatType 1 is what later shows up as Message_dtype
    // "1".
    MessageStorer::Input input(const QString& id, const QString& date, const QString& file);
    // Runs DBUpdate against the shared store with the recording prompts and no status callback.
    MessageStorer::Outcome store(const MessageStorer::Input& in);
    // Counts rows in a table or view, with an optional where clause; gives -1 if the query fails
    // or yields no row.
    int count(const QString& table, const QString& where = QString());
    // Runs a select and leaves the query on its first row, so callers can read values straight
    // away.
    QSqlQuery row(const QString& sql);

    // Holds the folder with the store file and the message files the tests write.
    StoreTestFolder m_folder;
    DmLdb m_dm;
    FakePrompts m_prompts;
    // Path of the opened.eml file written once in initTestCase and used as the opened file in most
    // tests.
    QString m_eml;
};

void TestMessageStorer::initTestCase()
{
    // Creates the store file once for the whole run; the per-test reset in init only deletes rows.
    const QString store = m_folder.createStore(QStringLiteral("Pomkari.fdb"));
    m_dm.setStoreLocation(QString(), store);
    // DataModuleCreate must succeed here, or every later test would fail on a closed store.
    QVERIFY(m_dm.DataModuleCreate());
    m_eml = writeFile(QStringLiteral("opened.eml"), "Subject: hi\r\n\r\nbody\r\n");
}

void TestMessageStorer::init()
{
    QSqlQuery q(m_dm.database());
    // Empties both tables so that counts such as 1 after storing twice prove an overwrite rather
    // than a leftover row.
    QVERIFY(q.exec(QStringLiteral("delete from Message_DatTBL")));
    QVERIFY(q.exec(QStringLiteral("delete from Message_IdxTbl")));
    // Clears recorded prompts so checks like texts("error").size() == 1 see only the current
    // test's messages.
    m_prompts.clear();
}

QString TestMessageStorer::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_folder.filePath(name);
    QFile f(path);
    // On an open failure the empty path is returned, and overlongFieldsStoreNothing checks for it
    // before storing.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(bytes);
    return path;
}

MessageStorer::Input TestMessageStorer::input(const QString& id, const QString& date,
                                              const QString& file)
{
    MessageStorer::Input in;
    in.record.Edit1 = id;
    in.record.Edit2 = date;
    in.record.Edit3 = QStringLiteral("pop-account");
    in.record.Edit4 = QStringLiteral("山田 太郎");
    in.record.Edit5 = QStringLiteral("taro@example.jp");
    in.record.Edit6 = QStringLiteral("Hanako");
    in.record.Edit7 = QStringLiteral("hanako@example.jp");
    in.record.Edit8 = QStringLiteral("見積の件");
    in.record.body = QStringLiteral("本文です\r\n二行目");
    in.record.MDatType = 1;
    in.MessageFile = file;
    return in;
}

MessageStorer::Outcome TestMessageStorer::store(const MessageStorer::Input& in)
{
    return MessageStorer::DBUpdate(m_dm, in, m_prompts);
}

int TestMessageStorer::count(const QString& table, const QString& where)
{
    QSqlQuery q(m_dm.database());
    // The count query is built by concatenation; the where text is added only when given.
    if (!q.exec(QStringLiteral("select count(*) from ") + table +
                (where.isEmpty() ? QString() : QStringLiteral(" where ") + where)) ||
        !q.next())
        return -1;
    // Reached only after exec and next both succeed, so a broken query gives -1 and cannot pass
    // for zero rows.
    return q.value(0).toInt();
}

QSqlQuery TestMessageStorer::row(const QString& sql)
{
    QSqlQuery q(m_dm.database());
    // Neither exec nor next is checked; on failure value() gives an empty QVariant and the
    // caller's comparison fails.
    q.exec(sql);
    q.next();
    return q;
}

void TestMessageStorer::convertDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // A default QDateTime is invalid and marks the rows where convertDate must return no value.
    const QDateTime none;
    QTest::newRow("date and time")
        << "2024/01/15 09:05:07" << QDateTime(QDate(2024, 1, 15), QTime(9, 5, 7));
    QTest::newRow("date only is midnight")
        << "2024/01/15" << QDateTime(QDate(2024, 1, 15), QTime(0, 0));
    // Single-digit month, day and hour are accepted, and missing seconds become zero: 9:05 parses
    // to 09:05:00.
    QTest::newRow("short parts") << "2024/1/5 9:05" << QDateTime(QDate(2024, 1, 5), QTime(9, 5));
    // Leading and trailing spaces are ignored before parsing.
    QTest::newRow("outer blanks") << " 2024/01/15 23:59:59 "
                                  << QDateTime(QDate(2024, 1, 15), QTime(23, 59, 59));
    // Only slash-separated dates are accepted; dashes, month 13 and hour 24 all give no value.
    QTest::newRow("dashes are not the format") << "2024-01-15 09:05:07" << none;
    QTest::newRow("month 13") << "2024/13/01" << none;
    QTest::newRow("hour 24") << "2024/01/15 24:00:00" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("words") << "yesterday" << none;
}

void TestMessageStorer::convertDate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> got = MessageStorer::convertDate(text);
    // Checks presence first, so a rejected text that still produced a value fails with a clear
    // mismatch.
    QCOMPARE(got.has_value(), expected.isValid());
    if (got)
        QCOMPARE(*got, expected);
}

void TestMessageStorer::typeCodes()
{
    // Extension matching ignores case: ".EML" maps like ".eml", and ".Msg" gives "2".
    QCOMPARE(MessageStorer::fileTypeCode(".eml"), QStringLiteral("1"));
    QCOMPARE(MessageStorer::fileTypeCode(".EML"), QStringLiteral("1"));
    QCOMPARE(MessageStorer::fileTypeCode(".Msg"), QStringLiteral("2"));
    // Any other extension, or none, gives "0".
    QCOMPARE(MessageStorer::fileTypeCode(".txt"), QStringLiteral("0"));
    QCOMPARE(MessageStorer::fileTypeCode(""), QStringLiteral("0"));
    // The extension comes from the last dot of the file name, not from a dot in a directory name,
    // so "/a.b/noext" has none.
    QCOMPARE(MessageStorer::fileExtension("/a.b/c.d.eml"), QStringLiteral(".eml"));
    QCOMPARE(MessageStorer::fileExtension("/a.b/noext"), QString());
    // Lone LF becomes CRLF, while an existing CRLF is not doubled.
    QCOMPARE(MessageStorer::bodyText("a\nb\r\nc\n"), QStringLiteral("a\r\nb\r\nc\r\n"));
    QCOMPARE(MessageStorer::dataTypeCode(3), QStringLiteral("3"));
    // 3 maps to "3" but 12 maps to "1", so not every number is passed through as text.
    QCOMPARE(MessageStorer::dataTypeCode(12), QStringLiteral("1"));
}

void TestMessageStorer::storesBothRows()
{
    QStringList statuses;
    const MessageStorer::Outcome outcome =
        MessageStorer::DBUpdate(m_dm, input("<a@x>", "2024/01/15 09:05:07", m_eml), m_prompts,
                                [&](const QString& s) { statuses << s; });
    QCOMPARE(outcome.result, MessageStorer::Result::Stored);
    // After a successful store the DB update command becomes Disabled.
    QCOMPARE(outcome.DBUpdate, MessageStorer::Command::Disabled);
    QCOMPARE(statuses, (QStringList{"DB更新中です", "DB更新が完了しました"}));
    QVERIFY(m_prompts.shown().isEmpty());

    QSqlQuery idx = row("select Message_ID, Message_Date, Account_Key, Sender_Name, "
                        "Sender_Address, Recieve_Name, Recieve_Address, Message_Subject, "
                        "Message_dtype, Message_ftype, MailBody from Message_IdxTbl");
    QCOMPARE(idx.value(0).toString(), QStringLiteral("<a@x>"));
    QCOMPARE(idx.value(1).toDateTime(), QDateTime(QDate(2024, 1, 15), QTime(9, 5, 7)));
    QCOMPARE(idx.value(3).toString(), QStringLiteral("山田 太郎"));
    QCOMPARE(idx.value(7).toString(), QStringLiteral("見積の件"));
    QCOMPARE(idx.value(8).toString(), QStringLiteral("1"));
    // ftype "1" comes from the .eml extension of the opened file, while dtype "1" comes from
    // MDatType.
    QCOMPARE(idx.value(9).toString(), QStringLiteral("1"));
    QCOMPARE(idx.value(10).toString(), QStringLiteral("本文です\r\n二行目"));

    // Only the file name is stored, not the folder part of the path, and MailDat holds the exact
    // file bytes.
    QSqlQuery dat = row("select Message_FileName, Message_FileExt, MailDat from Message_DatTBL");
    QCOMPARE(dat.value(0).toString(), QStringLiteral("opened.eml"));
    QCOMPARE(dat.value(1).toString(), QStringLiteral(".eml"));
    QCOMPARE(dat.value(2).toByteArray(), QByteArray("Subject: hi\r\n\r\nbody\r\n"));

    // MAIL_VIEW shows the data row's file name next to the index row's sender address, so the two
    // rows must match on their key.
    QSqlQuery view = row("select MESSAGE_FILENAME, SENDER_ADDRESS from MAIL_VIEW");
    QCOMPARE(view.value(0).toString(), QStringLiteral("opened.eml"));
    QCOMPARE(view.value(1).toString(), QStringLiteral("taro@example.jp"));
}

void TestMessageStorer::storingTwiceKeepsOneCopyWithTheSecondValues()
{
    QCOMPARE(store(input("<twice@x>", "2024/01/15 09:05:07", m_eml)).result,
             MessageStorer::Result::Stored);
    MessageStorer::Input second =
        input("<twice@x>", "2024/01/15 09:05:07", writeFile("second.msg", "second bytes"));
    second.record.Edit8 = QStringLiteral("second subject");
    // MDatType 2 and the .msg extension both give "2", so the second store must replace dtype,
    // ftype, subject and file bytes.
    second.record.MDatType = 2;
    const MessageStorer::Outcome outcome = store(second);
    QCOMPARE(outcome.result, MessageStorer::Result::Stored);
    QCOMPARE(outcome.status, QStringLiteral("DB更新が完了しました"));
    // One row in each table shows that the second store with the same ID and date replaced the
    // first.
    QCOMPARE(count("Message_IdxTbl"), 1);
    QCOMPARE(count("Message_DatTBL"), 1);
    QSqlQuery idx = row("select Message_Subject, Message_dtype, Message_ftype from Message_IdxTbl");
    QCOMPARE(idx.value(0).toString(), QStringLiteral("second subject"));
    QCOMPARE(idx.value(1).toString(), QStringLiteral("2"));
    QCOMPARE(idx.value(2).toString(), QStringLiteral("2"));
    QSqlQuery dat = row("select Message_FileName, Message_FileExt, MailDat from Message_DatTBL");
    QCOMPARE(dat.value(0).toString(), QStringLiteral("second.msg"));
    QCOMPARE(dat.value(1).toString(), QStringLiteral(".msg"));
    QCOMPARE(dat.value(2).toByteArray(), QByteArray("second bytes"));
}

void TestMessageStorer::sameIdWithTwoDatesIsTwoMessages()
{
    QCOMPARE(store(input("<d@x>", "2024/01/15 09:05:07", m_eml)).result,
             MessageStorer::Result::Stored);
    QCOMPARE(store(input("<d@x>", "2024/01/15 09:05:08", m_eml)).result,
             MessageStorer::Result::Stored);
    // The key is ID plus date: dates one second apart give two messages in the view and two data
    // rows.
    QCOMPARE(count("MAIL_VIEW"), 2);
    QCOMPARE(count("Message_DatTBL"), 2);
}

void TestMessageStorer::blankIdIsRefused()
{
    // An ID of only spaces and a tab is refused before any write; no prompt is shown and the
    // command state is left Unchanged.
    const MessageStorer::Outcome outcome = store(input(" \t ", "2024/01/15", m_eml));
    QCOMPARE(outcome.result, MessageStorer::Result::Refused);
    QCOMPARE(outcome.status, QStringLiteral("このメールデータはDB更新できません"));
    QCOMPARE(outcome.DBUpdate, MessageStorer::Command::Unchanged);
    QVERIFY(m_prompts.shown().isEmpty());
    QCOMPARE(count("Message_IdxTbl"), 0);
}

void TestMessageStorer::idWithOuterBlanksIsKept()
{
    QCOMPARE(store(input("  <blank@x> ", "2024/01/15", m_eml)).result,
             MessageStorer::Result::Stored);
    QSqlQuery q = row("select Message_ID, octet_length(Message_ID) from Message_IdxTbl");
    QCOMPARE(q.value(0).toString(), QStringLiteral("  <blank@x> "));
    // "  <blank@x> " is 12 ASCII bytes, so octet_length shows the stored ID was not trimmed.
    QCOMPARE(q.value(1).toInt(), 12);
}

void TestMessageStorer::workingCopyIsStoredWhenItExists()
{
    MessageStorer::Input in = input("<w@x>", "2024/01/15", m_eml);
    // A working copy that exists is stored instead of MessageFile; its name keeps the space, and
    // uppercase .MSG still gives ftype "2".
    in.awk_MessageFile = writeFile("working copy.MSG", "working copy bytes");
    QCOMPARE(store(in).result, MessageStorer::Result::Stored);
    QSqlQuery dat = row("select d.Message_FileName, d.Message_FileExt, d.MailDat, i.Message_ftype "
                        "from Message_DatTBL d join Message_IdxTbl i on i.Message_ID = "
                        "d.Message_ID and i.Message_Date = d.Message_Date");
    QCOMPARE(dat.value(0).toString(), QStringLiteral("working copy.MSG"));
    QCOMPARE(dat.value(1).toString(), QStringLiteral(".MSG"));
    QCOMPARE(dat.value(2).toByteArray(), QByteArray("working copy bytes"));
    QCOMPARE(dat.value(3).toString(), QStringLiteral("2"));
}

void TestMessageStorer::openedFileIsStoredWhenTheWorkingCopyIsGone()
{
    MessageStorer::Input in = input("<gone@x>", "2024/01/15", m_eml);
    // This working-copy path names a file that is not written, so storing falls back to the opened
    // file.
    in.awk_MessageFile = m_folder.filePath("mail_dat/deleted.msg");
    QCOMPARE(store(in).result, MessageStorer::Result::Stored);
    QSqlQuery dat = row("select d.Message_FileName, d.Message_FileExt, i.Message_ftype "
                        "from Message_DatTBL d join Message_IdxTbl i on i.Message_ID = "
                        "d.Message_ID and i.Message_Date = d.Message_Date");
    QCOMPARE(dat.value(0).toString(), QStringLiteral("opened.eml"));
    QCOMPARE(dat.value(1).toString(), QStringLiteral(".eml"));
    QCOMPARE(dat.value(2).toString(), QStringLiteral("1"));
}

void TestMessageStorer::encryptedTypeCode()
{
    MessageStorer::Input in = input("<pgp@x>", "2024/01/15", m_eml);
    // MDatType 3 passes through to Message_dtype as "3".
    in.record.MDatType = 3;
    QCOMPARE(store(in).result, MessageStorer::Result::Stored);
    QCOMPARE(row("select Message_dtype from Message_IdxTbl").value(0).toString(),
             QStringLiteral("3"));
}

void TestMessageStorer::emptyBody()
{
    MessageStorer::Input in = input("<empty@x>", "2024/01/15", m_eml);
    in.record.body.clear();
    QCOMPARE(store(in).result, MessageStorer::Result::Stored);
    // An empty body is stored as an empty string, and the store still succeeds.
    QCOMPARE(row("select MailBody from Message_IdxTbl").value(0).toString(), QString());
}

void TestMessageStorer::unicodeAndBinaryRoundTrip()
{
    QByteArray binary;
    for (int i = 0; i < 70000; ++i)
        binary.append(char(i * 7 % 256)); // NUL bytes and a blob larger than one segment
    MessageStorer::Input in = input("<u@x>", "2024/01/15", writeFile("binary.eml", binary));
    in.record.Edit8 = QStringLiteral("絵文字 😀 と ①②");
    // 20000 emoji are 40000 UTF-16 units and 80000 UTF-8 bytes, so the body must survive a long
    // multi-byte text.
    in.record.body = QStringLiteral("😀").repeated(20000);
    QCOMPARE(store(in).result, MessageStorer::Result::Stored);
    QSqlQuery q = row("select i.Message_Subject, i.MailBody, d.MailDat from Message_IdxTbl i "
                      "join Message_DatTBL d on d.Message_ID = i.Message_ID");
    QCOMPARE(q.value(0).toString(), in.record.Edit8);
    QCOMPARE(q.value(1).toString(), in.record.body);
    QCOMPARE(q.value(2).toByteArray(), binary);
}

void TestMessageStorer::fieldsAtTheirWidthAreKeptWhole()
{
    // 256 emoji is 1024 UTF-8 bytes, so fitting them at 256 shows the ID and subject widths are
    // counted in characters; the sender name holds 64.
    MessageStorer::Input in = input(QStringLiteral("😀").repeated(256), "2024/01/15", m_eml);
    in.record.Edit8 = QStringLiteral("😀").repeated(256);
    in.record.Edit4 = QStringLiteral("長").repeated(64);
    QCOMPARE(store(in).result, MessageStorer::Result::Stored);
    QSqlQuery q = row("select Message_ID, Message_Subject, Sender_Name from Message_IdxTbl");
    QCOMPARE(q.value(0).toString(), in.record.Edit1);
    QCOMPARE(q.value(1).toString(), in.record.Edit8);
    QCOMPARE(q.value(2).toString(), in.record.Edit4);
}

void TestMessageStorer::overlongFieldsStoreNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("indexRow");
    // Each row is one character past the width kept whole in fieldsAtTheirWidthAreKeptWhole: 257
    // for ID, subject and account key, 65 for sender name.
    QTest::newRow("message ID of 257") << "Edit1" << 257 << true;
    QTest::newRow("subject of 257") << "Edit8" << 257 << true;
    QTest::newRow("account key of 257") << "Edit3" << 257 << true;
    QTest::newRow("sender name of 65") << "Edit4" << 65 << true;
    QTest::newRow("multi-byte subject of 257") << "Edit8" << 257 << true;
    QTest::newRow("subject of 400 three-byte characters") << "Edit8" << 400 << true;
    // The extension row writes "x." plus 16 "e", a 17-character extension with its dot, which
    // fails at the data row rather than the index row.
    QTest::newRow("extension of 17") << "file" << 17 << false;
}

void TestMessageStorer::overlongFieldsStoreNothing()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    QFETCH(bool, indexRow);
    MessageStorer::Input in = input("<long@x>", "2024/01/15", m_eml);
    // Rows whose tag starts with "multi" use four-byte emoji; all others use the three-byte
    // character 長.
    const QString text = QString::fromUtf8(QTest::currentDataTag()).startsWith("multi")
                             ? QStringLiteral("😀").repeated(length)
                             : QStringLiteral("長").repeated(length);
    if (field == "Edit1")
        in.record.Edit1 = text;
    else if (field == "Edit8")
        in.record.Edit8 = text;
    else if (field == "Edit3")
        in.record.Edit3 = text;
    else if (field == "Edit4")
        in.record.Edit4 = text;
    else
        in.MessageFile = writeFile("x." + QStringLiteral("e").repeated(length - 1), "x");
    // Catches a writeFile failure, which would otherwise turn this into an unreadable-file test.
    QVERIFY(!in.MessageFile.isEmpty());

    const MessageStorer::Outcome outcome = store(in);
    QCOMPARE(outcome.status, QString());
    // A failed write leaves status empty and the command Enabled, unlike an unreadable file or bad
    // date, which leave it Disabled.
    QCOMPARE(outcome.DBUpdate, MessageStorer::Command::Enabled);
    QCOMPARE(m_prompts.texts("error").size(), 1);
    const QString message = m_prompts.texts("error").first();
    if (indexRow) {
        QCOMPARE(outcome.result, MessageStorer::Result::IndexRowFailed);
        QVERIFY(message.startsWith(QStringLiteral("更新できませんでした(Message_IdxTbl)")));
        // An index-row error prompt must carry the database's truncation text and the rejected
        // length, 257 for example.
        QVERIFY2(message.contains(QLatin1String("truncation")), qPrintable(message));
        QVERIFY2(message.contains(QString::number(length)), qPrintable(message));
    } else {
        QCOMPARE(outcome.result, MessageStorer::Result::DataRowFailed);
        // A data-row failure shows this fixed prompt, without database detail.
        QCOMPARE(message, QStringLiteral("UPdate できませんでした(Message_DatTBL)"));
    }
    // Neither row: the index row is never left without its data row.
    QCOMPARE(count("Message_IdxTbl"), 0);
    QCOMPARE(count("Message_DatTBL"), 0);
}

void TestMessageStorer::failedOverwriteLeavesTheOldCopy()
{
    QCOMPARE(store(input("<old@x>", "2024/01/15", m_eml)).result, MessageStorer::Result::Stored);
    MessageStorer::Input in =
        input("<old@x>", "2024/01/15", writeFile("new.overlong-extension", "new"));
    in.record.Edit8 = QStringLiteral("new subject");
    QCOMPARE(store(in).result, MessageStorer::Result::DataRowFailed);
    // The subject is still the first store's value, so the failed overwrite changed neither the
    // index row nor the data row.
    QCOMPARE(row("select Message_Subject from Message_IdxTbl").value(0).toString(),
             QStringLiteral("見積の件"));
    QCOMPARE(row("select Message_FileName from Message_DatTBL").value(0).toString(),
             QStringLiteral("opened.eml"));
}

void TestMessageStorer::unreadableFileStoresNothing()
{
    MessageStorer::Input in = input("<nofile@x>", "2024/01/15", m_folder.filePath("missing.eml"));
    const MessageStorer::Outcome outcome = store(in);
    QCOMPARE(outcome.result, MessageStorer::Result::FileUnreadable);
    QCOMPARE(outcome.DBUpdate, MessageStorer::Command::Disabled);
    // Exactly one error prompt, naming the missing file, and no row written.
    QCOMPARE(m_prompts.texts("error").size(), 1);
    QVERIFY(m_prompts.texts("error").first().contains(QLatin1String("missing.eml")));
    QCOMPARE(count("Message_IdxTbl"), 0);

    in.MessageFile = m_folder.path(); // a folder cannot be read as a file
    QCOMPARE(store(in).result, MessageStorer::Result::FileUnreadable);
    QCOMPARE(count("Message_IdxTbl"), 0);
}

void TestMessageStorer::badDateStoresNothing()
{
    // Day.month.year text does not match the slash format, so the date is rejected.
    const MessageStorer::Outcome outcome = store(input("<date@x>", "15.01.2024", m_eml));
    QCOMPARE(outcome.result, MessageStorer::Result::BadDate);
    QCOMPARE(outcome.DBUpdate, MessageStorer::Command::Disabled);
    // The status is still the in-progress text, so the date is checked after the first status is
    // set.
    QCOMPARE(outcome.status, QStringLiteral("DB更新中です"));
    // The prompt quotes the rejected text exactly, including its quotes.
    QCOMPARE(m_prompts.texts("error"),
             QStringList{QStringLiteral("'15.01.2024' is not a valid date and time")});
    QCOMPARE(count("Message_IdxTbl"), 0);
}

void TestMessageStorer::lostStoreGivesTheIndexRowMessage()
{
    DmLdb lost;
    // This DmLdb points at a store file that was never created and is not opened with
    // DataModuleCreate.
    lost.setStoreLocation(QString(), m_folder.filePath("vanished.fdb"));
    lost.ApplyStoreLocation();
    const MessageStorer::Outcome outcome =
        MessageStorer::DBUpdate(lost, input("<lost@x>", "2024/01/15", m_eml), m_prompts);
    // With no usable store, the failure is reported against the index table, with the command left
    // Enabled.
    QCOMPARE(outcome.result, MessageStorer::Result::IndexRowFailed);
    QCOMPARE(outcome.DBUpdate, MessageStorer::Command::Enabled);
    QCOMPARE(m_prompts.texts("error").size(), 1);
    QVERIFY(m_prompts.texts("error").first().startsWith(
        QStringLiteral("更新できませんでした(Message_IdxTbl)")));
}

void TestMessageStorer::rowsAreVisibleToIsql()
{
    // 2024/02/29 is a leap day, so the date must be kept as given, not rolled over.
    QCOMPARE(store(input("<isql@x>", "2024/02/29 23:59:59", m_eml)).result,
             MessageStorer::Result::Stored);
    m_dm.close(); // an embedded store is opened by one process at a time
    const QString out =
        runIsql(m_dm.path(), "select i.Message_ID, d.Message_FileName, i.Message_Date from "
                             "Message_IdxTbl i join Message_DatTBL d on d.Message_ID = "
                             "i.Message_ID and d.Message_Date = i.Message_Date;\n");
    QVERIFY2(out.contains(QLatin1String("<isql@x>")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("opened.eml")), qPrintable(out));
    // isql prints the stored timestamp with dashes, while the input used slashes.
    QVERIFY2(out.contains(QLatin1String("2024-02-29 23:59:59")), qPrintable(out));
    // Reopens the shared store so it is left open, as init and the other tests expect.
    QVERIFY(m_dm.open());
}

QTEST_GUILESS_MAIN(TestMessageStorer)
#include "tst_messagestorer.moc"
