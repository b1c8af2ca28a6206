/*
 * Tests StoredMessageModel against two stores that initTestCase builds once: an empty one, and one
 * holding 300 messages stored through MessageStorer::DBUpdate, one hour apart, with four senders
 * in turn. Each test builds its own model on one of these stores, opens it, and checks rows,
 * column titles and visibility, the select statement, batched fetching, and the sort that
 * titleClick applies with a click counter held by the caller. orphanIndexRowIsListed adds a row to
 * the empty store and deletes it again at its end, so the empty store stays empty for any later
 * use.
 */
#include "StoreTestSupport.h"

#include "shell/Prompts.h"
#include "store/DmLdb.h"
#include "store/MessageStorer.h"
#include "store/StoredMessageModel.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

/** The list over MAIL_VIEW: order, columns, batches, sorting by title clicks. */
class TestStoredMessageModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void emptyStoreOpensEmpty();
    void newestFirstWithTheTenColumns();
    void readsNoBodyItDoesNotShow();
    void shownBodyIsItsBeginning();
    void rowsComeInBatches();
    void titleClickParity_data();
    void titleClickParity();
    void unknownFieldFromTheSettingsIsEmpty();
    void orphanIndexRowIsListed();
    void closedStoreGivesAnError();

private:
    void storeMessages(int count);

    StoreTestFolder m_folder;
    // Holds the 300 stored messages.
    DmLdb m_dm;
    // Holds no stored messages; used for the empty list and the orphan index row.
    DmLdb m_empty;
};

void TestStoredMessageModel::initTestCase()
{
    m_empty.setStoreLocation(QString(), m_folder.createStore(QStringLiteral("empty.fdb")));
    QVERIFY(m_empty.DataModuleCreate());
    m_dm.setStoreLocation(QString(), m_folder.createStore(QStringLiteral("list.fdb")));
    QVERIFY(m_dm.DataModuleCreate());
    // 300 is more than one batch, because rowsComeInBatches expects the first open to stop at
    // BatchSize rows while more remain.
    storeMessages(300);
}

void TestStoredMessageModel::storeMessages(int count)
{
    // Every message points at this one file, so column 8 reads "m.eml" on every row.
    const QString file = m_folder.filePath(QStringLiteral("m.eml"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("stored file");
    f.close();
    const QStringList senders = {"bob", "Alice", "carol", "Dave"};
    FakePrompts prompts;
    for (int i = 0; i < count; ++i) {
        MessageStorer::Input in;
        // The zero padding to four digits gives ids such as "<0299@x>", which the tests compare as
        // literal strings.
        in.record.Edit1 = QStringLiteral("<%1@x>").arg(i, 4, 10, QLatin1Char('0'));
        // Message i is dated 2020/01/01 00:00 plus i hours, so later messages are newer.
        in.record.Edit2 = QDateTime(QDate(2020, 1, 1), QTime(0, 0))
                              .addSecs(qint64(i) * 3600)
                              .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        // i % 4 picks the sender: message 0 gets "bob" and message 299 gets "Dave", since 299 % 4
        // is 3.
        in.record.Edit4 = senders.at(i % senders.size());
        in.record.Edit8 = QStringLiteral("subject %1").arg(i);
        in.record.body = QStringLiteral("body of %1").arg(i);
        in.MessageFile = file;
        QCOMPARE(MessageStorer::DBUpdate(m_dm, in, prompts).result, MessageStorer::Result::Stored);
    }
}

void TestStoredMessageModel::emptyStoreOpensEmpty()
{
    StoredMessageModel model(&m_empty);
    QVERIFY(model.open());
    QVERIFY(model.isOpen());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.canFetchMore());
    QCOMPARE(model.columnCount(), 10);
}

void TestStoredMessageModel::newestFirstWithTheTenColumns()
{
    StoredMessageModel model(&m_dm);
    QVERIFY2(model.open(), qPrintable(model.lastError()));
    // Newest first: row 0 is message 299 and row 1 is message 298.
    QCOMPARE(model.row(0).MESSAGE_ID, QStringLiteral("<0299@x>"));
    QCOMPARE(model.row(1).MESSAGE_ID, QStringLiteral("<0298@x>"));
    QCOMPARE(model.row(0).SENDER_NAME, QStringLiteral("Dave"));
    QCOMPARE(model.row(0).MESSAGE_SUBJECT, QStringLiteral("subject 299"));

    const QStringList titles = {"メッセージID",         "受信日時", "アカウント(POP)", "送信名",
                                "送信アドレス",         "受信名",   "受信アドレス",    "題目",
                                "メッセージファイル名", "ボディ"};
    for (int c = 0; c < 10; ++c)
        QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), titles.at(c));
    const QList<StoredMessageModel::Column> columns = model.columns();
    // By default columns 0, 2 and 9 are hidden, and columns 1 and 8 are shown.
    QVERIFY(!columns.at(0).visible && !columns.at(2).visible && !columns.at(9).visible);
    QVERIFY(columns.at(1).visible && columns.at(8).visible);

    // Message 299 is 299 hours after the start, which is 12 days and 11 hours, so the date is
    // 2020/01/13 11:00:00.
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("2020/01/13 11:00:00"));
    QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("Dave"));
    QCOMPARE(model.data(model.index(0, 8)).toString(), QStringLiteral("m.eml"));
    // The hidden body column is not read, so its cell is empty even though the message has a body.
    QCOMPARE(model.data(model.index(0, 9)).toString(), QString()); // hidden: not read
    QVERIFY(!(model.flags(model.index(0, 3)) & Qt::ItemIsEditable));
}

void TestStoredMessageModel::readsNoBodyItDoesNotShow()
{
    StoredMessageModel model(&m_dm);
    // The statement is checked without opening the model; it reflects the default column set.
    const QString sql = model.selectStatement();
    QVERIFY2(!sql.contains(QLatin1String("MAILBODY")), qPrintable(sql));
    QVERIFY(!sql.contains(QLatin1String("MAILDAT"), Qt::CaseInsensitive));
    QVERIFY(!sql.contains(QLatin1String("ACCOUNT_KEY")));
    // MESSAGE_ID is still selected although column 0 is hidden.
    QVERIFY(sql.contains(QLatin1String("MESSAGE_ID"))); // the commands need the key
}

void TestStoredMessageModel::shownBodyIsItsBeginning()
{
    StoredMessageModel model(&m_dm);
    QList<StoredMessageModel::Column> columns = model.columns();
    // Making the body column visible brings the body into the select, so the cell now has text.
    columns[9].visible = true;
    model.setColumns(columns);
    QVERIFY(model.open());
    QCOMPARE(model.data(model.index(0, 9)).toString(), QStringLiteral("body of 299"));
}

void TestStoredMessageModel::rowsComeInBatches()
{
    StoredMessageModel model(&m_dm);
    QVERIFY(model.open());
    QCOMPARE(model.rowCount(), StoredMessageModel::BatchSize);
    QVERIFY(model.canFetchMore());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.fetchAll();
    QCOMPARE(model.rowCount(), 300);
    // After the first batch, fetchAll adds the remaining 300 minus BatchSize rows with a single
    // rowsInserted signal.
    QCOMPARE(inserted.count(), 1); // the rest in one more batch
    QCOMPARE(model.row(299).MESSAGE_ID, QStringLiteral("<0000@x>"));
    QVERIFY(!model.canFetchMore());
}

void TestStoredMessageModel::titleClickParity_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("firstId");
    QTest::addColumn<QString>("firstSender");
    // A click on 受信日時 (column 1) sorts newest first, the next oldest
    // first; the counter is shared, so 送信名 (column 3) next sorts descending.
    QTest::newRow("date once") << QList<int>{1} << "<0299@x>"
                               << "Dave";
    // Two clicks on the date sort oldest first, so row 0 is message 0, which is from "bob".
    QTest::newRow("date twice") << QList<int>{1, 1} << "<0000@x>"
                                << "bob";
    // An empty firstId skips the id check, because many rows share each sender and the first id
    // among them is not fixed.
    QTest::newRow("date twice then sender") << QList<int>{1, 1, 3} << ""
                                            << "Dave";
    // Sorting case-insensitively, descending gives dave, carol, bob, alice, so "Dave" is first. A
    // case-sensitive sort would put "carol" first.
    QTest::newRow("sender once") << QList<int>{3} << ""
                                 << "Dave";
    // Ascending case-insensitively gives "Alice" first.
    QTest::newRow("sender twice, case ignored") << QList<int>{3, 3} << ""
                                                << "Alice";
}

void TestStoredMessageModel::titleClickParity()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QString, firstId);
    QFETCH(QString, firstSender);
    StoredMessageModel model(&m_dm);
    QVERIFY(model.open());
    // Each titleClick increments this counter, and the test checks it afterwards. Its parity
    // decides the direction.
    quint32 srtcnum = 0;
    for (int column : clicks)
        model.titleClick(column, srtcnum);
    QCOMPARE(srtcnum, quint32(clicks.size()));
    QVERIFY(model.isOpen());
    if (!firstId.isEmpty())
        QCOMPARE(model.row(0).MESSAGE_ID, firstId);
    QCOMPARE(model.row(0).SENDER_NAME, firstSender);

    // Every row keeps the order, also past the first batch, and the file
    // name looked up per row is there.
    model.fetchAll();
    QCOMPARE(model.rowCount(), 300);
    const int column = clicks.last();
    // An odd number of clicks means the last sort is descending.
    const bool descending = clicks.size() % 2 == 1;
    for (int r = 1; r < model.rowCount(); ++r) {
        // EditRole gives the raw values, so the date column can be compared as QDateTime and not
        // as display text.
        const QVariant a = model.data(model.index(r - 1, column), Qt::EditRole);
        const QVariant b = model.data(model.index(r, column), Qt::EditRole);
        const int c = column == 1 ? (a.toDateTime() < b.toDateTime()   ? -1
                                     : a.toDateTime() > b.toDateTime() ? 1
                                                                       : 0)
                                  : a.toString().compare(b.toString(), Qt::CaseInsensitive);
        QVERIFY2(descending ? c >= 0 : c <= 0, qPrintable(QString::number(r)));
        // The file name must be present on rows past the first batch too.
        QCOMPARE(model.data(model.index(r, 8)).toString(), QStringLiteral("m.eml"));
    }
}

void TestStoredMessageModel::unknownFieldFromTheSettingsIsEmpty()
{
    StoredMessageModel model(&m_dm);
    QList<StoredMessageModel::Column> columns = model.columns();
    // The field name matches no field of the view and has SQL text appended. The model must still
    // open, leave that column empty, and keep the other columns filled.
    columns[4].field = QStringLiteral("NO_SUCH_FIELD; drop table x");
    model.setColumns(columns);
    QVERIFY2(model.open(), qPrintable(model.lastError()));
    QCOMPARE(model.data(model.index(0, 4)), QVariant());
    QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("Dave"));
}

void TestStoredMessageModel::orphanIndexRowIsListed()
{
    // Adds an index row with no message data or file behind it to the otherwise empty store.
    QSqlQuery q(m_empty.database());
    QVERIFY(q.exec(QStringLiteral("insert into Message_IdxTbl (Message_ID, Message_Date, "
                                  "Message_Subject) values ('<orphan@x>', '2024-01-01', 'o')")));
    StoredMessageModel model(&m_empty);
    QVERIFY(model.open());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.row(0).MESSAGE_ID, QStringLiteral("<orphan@x>"));
    // The orphan row has no file, so column 8 is empty.
    QCOMPARE(model.data(model.index(0, 8)).toString(), QString());
    // Deleting the row keeps m_empty empty.
    QVERIFY(q.exec(QStringLiteral("delete from Message_IdxTbl")));
}

void TestStoredMessageModel::closedStoreGivesAnError()
{
    DmLdb missing;
    missing.setStoreLocation(QString(), m_folder.filePath(QStringLiteral("missing.fdb")));
    // The location is applied without DataModuleCreate, and no file exists there, so opening the
    // model must fail.
    missing.ApplyStoreLocation();
    StoredMessageModel model(&missing);
    QVERIFY(!model.open());
    QVERIFY(!model.lastError().isEmpty());
    // A failed open leaves no rows and sets lastError.
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestStoredMessageModel)
#include "tst_storedmessagemodel.moc"
