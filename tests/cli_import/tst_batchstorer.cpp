// BatchStorer: many messages to a transaction, each one whole or absent.

#include "../store/StoreTestSupport.h"

#include "store/BatchStorer.h"
#include "store/DmLdb.h"

#include <QSqlQuery>
#include <QTest>

// init opens a fresh store and a DmLdb connection in m_dm, and cleanup destroys it. Each
// BatchStorer takes that connection by reference, so it must not outlive its test function.
class TestBatchStorer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storesRowsLikeTheStoreCommand();
    void secondStoreOverwrites();
    void nothingIsVisibleBeforeCommit();
    void refusedMessagesWriteNothing_data();
    void refusedMessagesWriteNothing();
    void failedDataRowTakesItsIndexRowBack();
    void flushAfterCommit();

private:
    static BatchStorer::Message message(const QString& id, const QString& fileName = {});
    int count(const QString& table);

    StoreTestFolder m_folder;
    QString m_store;
    int m_storeNumber = 0;
    // The connection is held by pointer so cleanup can close it before the next init creates
    // another store.
    std::unique_ptr<DmLdb> m_dm;
};

void TestBatchStorer::initTestCase() {}

void TestBatchStorer::init()
{
    m_store = m_folder.createStore(QStringLiteral("batch%1.fdb").arg(++m_storeNumber));
    m_dm = std::make_unique<DmLdb>();
    m_dm->setStoreLocation(QString(), m_store);
    // DataModuleCreate opens the connection; on failure, lastError gives the reason shown by the
    // test.
    QVERIFY2(m_dm->DataModuleCreate(), qPrintable(m_dm->lastError()));
}

void TestBatchStorer::cleanup()
{
    m_dm.reset();
}

// Edit1 is read back as the Message ID, Edit2 as the date, Edit4 as the sender name and Edit8 as
// the subject. fileName defaults to the ID plus ".eml", and bytes are compared with the stored
// data column.
BatchStorer::Message TestBatchStorer::message(const QString& id, const QString& fileName)
{
    BatchStorer::Message m;
    m.record.Edit1 = id;
    m.record.Edit2 = QStringLiteral("2024/03/05 10:20:30");
    m.record.Edit3 = QStringLiteral("account1");
    m.record.Edit4 = QStringLiteral("山田 太郎");
    m.record.Edit5 = QStringLiteral("taro@example.jp");
    m.record.Edit6 = QStringLiteral("佐藤");
    m.record.Edit7 = QStringLiteral("sato@example.jp");
    m.record.Edit8 = QStringLiteral("会議の資料 ") + id;
    m.record.body = QStringLiteral("一行目\n二行目");
    m.record.MDatType = 1;
    m.fileName = fileName.isEmpty() ? id + QStringLiteral(".eml") : fileName;
    m.bytes = QByteArray("Message-ID: <") + id.toUtf8() + ">\r\n\r\n\x00\xff body";
    return m;
}

// This uses the same connection the storers use and returns -1 if the query fails or yields no
// row.
int TestBatchStorer::count(const QString& table)
{
    QSqlQuery q(m_dm->database());
    if (!q.exec(QStringLiteral("select count(*) from ") + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// One message is stored and committed. The join on ID and date then shows that its index row and
// data row both exist and agree.
void TestBatchStorer::storesRowsLikeTheStoreCommand()
{
    BatchStorer storer(*m_dm);
    QString error;
    QVERIFY2(storer.start(&error), qPrintable(error));
    const BatchStorer::Message m = message(QStringLiteral("a@x"), QStringLiteral("a.EML"));
    QCOMPARE(storer.store(m).result, BatchStorer::Result::Stored);
    QVERIFY2(storer.commit(&error), qPrintable(error));

    QSqlQuery q(m_dm->database());
    QVERIFY(q.exec(QStringLiteral(
        "select i.Message_Date, i.Sender_Name, i.Message_Subject, i.Message_dtype, "
        "i.Message_ftype, i.MailBody, d.Message_FileName, d.Message_FileExt, d.MailDat "
        "from Message_IdxTbl i join Message_DatTBL d on d.Message_ID = i.Message_ID and "
        "d.Message_Date = i.Message_Date where i.Message_ID = 'a@x'")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    QCOMPARE(q.value(1).toString(), QStringLiteral("山田 太郎"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("会議の資料 a@x"));
    // MDatType 1 is read back as the text "1".
    QCOMPARE(q.value(3).toString(), QStringLiteral("1"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("1")); // ".EML", any letter case
    // The body's line feed is stored as CR LF.
    QCOMPARE(q.value(5).toString(), QStringLiteral("一行目\r\n二行目"));
    QCOMPARE(q.value(6).toString(), QStringLiteral("a.EML"));
    // The extension keeps its letter case, while the file type above does not depend on it.
    QCOMPARE(q.value(7).toString(), QStringLiteral(".EML"));
    // The raw bytes come back exactly as given.
    QCOMPARE(q.value(8).toByteArray(), m.bytes);
}

void TestBatchStorer::secondStoreOverwrites()
{
    BatchStorer storer(*m_dm);
    QVERIFY(storer.start(nullptr));
    BatchStorer::Message m = message(QStringLiteral("b@x"));
    QCOMPARE(storer.store(m).result, BatchStorer::Result::Stored);
    QVERIFY(storer.commit(nullptr));
    m.record.Edit8 = QStringLiteral("second");
    m.bytes = "second bytes";
    // Within one transaction as well as across two.
    QCOMPARE(storer.store(m).result, BatchStorer::Result::Updated);
    m.record.Edit8 = QStringLiteral("third");
    QCOMPARE(storer.store(m).result, BatchStorer::Result::Updated);
    QVERIFY(storer.commit(nullptr));

    // After three stores of one ID, each table still has a single row.
    QCOMPARE(count(QStringLiteral("Message_IdxTbl")), 1);
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), 1);
    QSqlQuery q(m_dm->database());
    QVERIFY(q.exec(QStringLiteral("select i.Message_Subject, d.MailDat from Message_IdxTbl i "
                                  "join Message_DatTBL d on d.Message_ID = i.Message_ID")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("third"));
    // The third store changed only the subject, so the bytes from the second store remain.
    QCOMPARE(q.value(1).toByteArray(), QByteArray("second bytes"));
}

void TestBatchStorer::nothingIsVisibleBeforeCommit()
{
    {
        BatchStorer storer(*m_dm);
        QVERIFY(storer.start(nullptr));
        for (int i = 0; i < 3; ++i)
            QVERIFY(storer.store(message(QStringLiteral("m%1@x").arg(i))).written());
        // pending counts the messages stored since the last commit.
        QCOMPARE(storer.pending(), 3);
        // Going away without commit: as if the process had been stopped.
    }
    // The storer was destroyed without a commit, so neither table got any row.
    QCOMPARE(count(QStringLiteral("Message_IdxTbl")), 0);
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), 0);

    BatchStorer storer(*m_dm);
    QVERIFY(storer.start(nullptr));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(storer.store(message(QStringLiteral("m%1@x").arg(i))).result,
                 BatchStorer::Result::Stored);
    QVERIFY(storer.commit(nullptr));
    QCOMPARE(count(QStringLiteral("Message_IdxTbl")), 3);
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), 3);
}

void TestBatchStorer::refusedMessagesWriteNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("reasonStart");

    // Results are passed as int because the data column is declared as int.
    const int refused = int(BatchStorer::Result::Refused);
    const int badDate = int(BatchStorer::Result::BadDate);
    const int indexRow = int(BatchStorer::Result::IndexRowFailed);
    const int dataRow = int(BatchStorer::Result::DataRowFailed);
    // An ID of only spaces is refused before anything is written.
    QTest::newRow("blank ID") << "id"
                              << "   " << refused << "このメールデータはDB更新できません";
    QTest::newRow("date") << "date"
                          << "yesterday" << badDate << "'yesterday'";
    // This sender is 65 copies of one CJK character; the index row is expected to fail.
    QTest::newRow("sender of 65") << "sender" << QString(65, QChar(0x5c71)) << indexRow
                                  << "更新できませんでした(Message_IdxTbl)";
    // 257 characters outside the Basic Multilingual Plane: the byte length
    // alone would not show that the column is too narrow.
    QString emoji;
    for (int i = 0; i < 257; ++i)
        emoji += QString::fromUcs4(U"\U0001F600", 1);
    QTest::newRow("subject of 257 emoji")
        << "subject" << emoji << indexRow << "更新できませんでした(Message_IdxTbl)";
    // The extension is a dot plus sixteen letters, 17 characters in all. This time the data row
    // fails, not the index row.
    QTest::newRow("extension of 17") << "file"
                                     << "x." + QString(16, QLatin1Char('e')) << dataRow
                                     << "UPdate できませんでした(Message_DatTBL)";
}

void TestBatchStorer::refusedMessagesWriteNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, result);
    QFETCH(QString, reasonStart);

    BatchStorer storer(*m_dm);
    QVERIFY(storer.start(nullptr));
    // A good message is stored before and after the bad one. Both counts ending at 2 show that the
    // refused message left no row and did not spoil the transaction around it.
    QVERIFY(storer.store(message(QStringLiteral("before@x"))).written());
    BatchStorer::Message m = message(QStringLiteral("bad@x"));
    // The field column chooses which member receives the value; any other name sets the file name.
    if (field == QLatin1String("id"))
        m.record.Edit1 = value;
    else if (field == QLatin1String("date"))
        m.record.Edit2 = value;
    else if (field == QLatin1String("sender"))
        m.record.Edit4 = value;
    else if (field == QLatin1String("subject"))
        m.record.Edit8 = value;
    else
        m.fileName = value;
    const BatchStorer::Outcome outcome = storer.store(m);
    QCOMPARE(int(outcome.result), result);
    QVERIFY2(outcome.reason.startsWith(reasonStart), qPrintable(outcome.reason));
    QVERIFY(storer.store(message(QStringLiteral("after@x"))).written());
    QVERIFY(storer.commit(nullptr));
    QCOMPARE(count(QStringLiteral("Message_IdxTbl")), 2);
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), 2);
}

void TestBatchStorer::failedDataRowTakesItsIndexRowBack()
{
    // The store itself refuses one data row after its index row is written.
    {
        QSqlQuery q(m_dm->database());
        // A check constraint makes the store itself reject data rows named refuse.eml. That
        // failure comes after the index row is already written.
        QVERIFY(q.exec(QStringLiteral("alter table Message_DatTBL add constraint CK_TEST_REFUSE "
                                      "check (Message_FileName <> 'refuse.eml')")));
    }
    BatchStorer storer(*m_dm);
    QVERIFY(storer.start(nullptr));
    QVERIFY(storer.store(message(QStringLiteral("one@x"))).written());
    // Already stored, then overwritten with a refused data row: the old copy stays.
    QVERIFY(storer.store(message(QStringLiteral("two@x"))).written());
    BatchStorer::Message refusedNew =
        message(QStringLiteral("three@x"), QStringLiteral("refuse.eml"));
    // three@x is new, so when its data row fails its index row must be removed as well. The final
    // counts of 3 (one, two, four) show this happened.
    const BatchStorer::Outcome outcome = storer.store(refusedNew);
    QCOMPARE(outcome.result, BatchStorer::Result::DataRowFailed);
    QVERIFY(outcome.reason.startsWith(QStringLiteral("UPdate できませんでした(Message_DatTBL)")));
    BatchStorer::Message refusedOld =
        message(QStringLiteral("two@x"), QStringLiteral("refuse.eml"));
    refusedOld.record.Edit8 = QStringLiteral("never");
    // two@x already exists. The failed overwrite must leave its earlier index row in place, which
    // the subject check at the end confirms.
    QCOMPARE(storer.store(refusedOld).result, BatchStorer::Result::DataRowFailed);
    QVERIFY(storer.store(message(QStringLiteral("four@x"))).written());
    QVERIFY(storer.commit(nullptr));

    QCOMPARE(count(QStringLiteral("Message_IdxTbl")), 3);
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), 3);
    QSqlQuery q(m_dm->database());
    QVERIFY(q.exec(
        QStringLiteral("select Message_Subject from Message_IdxTbl where Message_ID = 'two@x'")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("会議の資料 two@x"));
}

void TestBatchStorer::flushAfterCommit()
{
    BatchStorer storer(*m_dm);
    QVERIFY(storer.start(nullptr));
    // Given the store path, the storer flushes the store file after each commit.
    storer.setFlushAfterCommit(m_store);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(storer.store(message(QStringLiteral("f%1@x").arg(i))).written());
        QVERIFY(storer.commit(nullptr));
    }
    QString error;
    // flushed reports whether the flushes so far succeeded and gives the reason when they did not.
    QVERIFY2(storer.flushed(&error), qPrintable(error));
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), 3);

    // A flush that fails is reported, and no later commit claims success.
    storer.setFlushAfterCommit(m_folder.filePath(QStringLiteral("no-such-folder/store.fdb")));
    QVERIFY(storer.store(message(QStringLiteral("g@x"))).written());
    QVERIFY(storer.commit(nullptr));
    QVERIFY(!storer.flushed(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(storer.store(message(QStringLiteral("h@x"))).written());
    // After a failed flush, commit returns false even though the transaction itself could be
    // committed.
    QVERIFY(!storer.commit(&error));
    // g@x was committed before the flush failed; h@x was not.
    QCOMPARE(count(QStringLiteral("Message_DatTBL")), 4);
}

QTEST_GUILESS_MAIN(TestBatchStorer)
#include "tst_batchstorer.moc"
