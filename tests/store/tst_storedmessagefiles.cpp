#include "StoreTestSupport.h"

#include "shell/Prompts.h"
#include "store/DmLdb.h"
#include "store/MessageStorer.h"
#include "store/StoredMessageFiles.h"

#include <QSqlQuery>
#include <QTest>

/** Retrieving a stored file, deleting a message, the export name template. */
class TestStoredMessageFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void retrieveWritesTheStoredFile();
    void retrieveReducesTheStoredNameToAPlainName_data();
    void retrieveReducesTheStoredNameToAPlainName();
    void retrieveWithoutDataRowWritesNothing();
    void retrieveFromALostStore();

    void deleteRemovesBothRows();
    void deleteOfAMissingKeyIsNoError();
    void deleteFromALostStore();
    void deleteQuestion();

    void exportFileName_data();
    void exportFileName();
    void exportDialogOptions();

private:
    void storeOne(const QString& id, const QString& date, const QString& fileName,
                  const QByteArray& bytes);
    int count(const QString& table);

    StoreTestFolder m_folder;
    DmLdb m_dm;
    FakePrompts m_prompts;
    QString m_data;
};

void TestStoredMessageFiles::initTestCase()
{
    m_dm.setStoreLocation(QString(), m_folder.createStore(QStringLiteral("files.fdb")));
    QVERIFY(m_dm.DataModuleCreate());
    m_data = m_folder.filePath(QStringLiteral("data"));
}

void TestStoredMessageFiles::init()
{
    QSqlQuery q(m_dm.database());
    QVERIFY(q.exec(QStringLiteral("delete from Message_DatTBL")));
    QVERIFY(q.exec(QStringLiteral("delete from Message_IdxTbl")));
    m_prompts.clear();
}

void TestStoredMessageFiles::storeOne(const QString& id, const QString& date,
                                      const QString& fileName, const QByteArray& bytes)
{
    const QString dir = m_folder.filePath(QStringLiteral("source"));
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + fileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    MessageStorer::Input in;
    in.record.Edit1 = id;
    in.record.Edit2 = date;
    in.record.Edit8 = QStringLiteral("件名");
    in.MessageFile = f.fileName();
    QCOMPARE(MessageStorer::DBUpdate(m_dm, in, m_prompts).result, MessageStorer::Result::Stored);
}

int TestStoredMessageFiles::count(const QString& table)
{
    QSqlQuery q(m_dm.database());
    q.exec(QStringLiteral("select count(*) from ") + table);
    q.next();
    return q.value(0).toInt();
}

void TestStoredMessageFiles::retrieveWritesTheStoredFile()
{
    QByteArray bytes("Subject: x\r\n\r\n");
    bytes += QByteArray(100000, '\0');
    storeOne("<r@x>", "2024/01/15 09:05:00", "stored.eml", bytes);
    storeOne("<r@x>", "2024/01/16 09:05:00", "other.msg", "other");
    // A stale working copy of the same name is replaced.
    QDir().mkpath(m_data + "/mail_dat");
    QFile stale(m_data + "/mail_dat/stored.eml");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale stale stale stale stale stale stale stale stale stale stale stale stale");
    stale.close();

    const auto r = StoredMessageFiles::RetrieveMessageFile(
        m_dm, "<r@x>", QDateTime(QDate(2024, 1, 15), QTime(9, 5)), m_data, m_prompts);
    QVERIFY(r.has_value());
    QCOMPARE(r->fileName, QStringLiteral("stored.eml"));
    QCOMPARE(r->fileExt, QStringLiteral(".eml"));
    QCOMPARE(r->awk_MessageFile, m_data + QStringLiteral("/mail_dat/stored.eml"));
    QFile written(r->awk_MessageFile);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);
    QVERIFY(m_prompts.shown().isEmpty());
}

void TestStoredMessageFiles::retrieveReducesTheStoredNameToAPlainName_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("written");
    QTest::newRow("parent folders") << "../../evil.eml"
                                    << "evil.eml";
    QTest::newRow("absolute path") << "/tmp/abs.eml"
                                   << "abs.eml";
    QTest::newRow("Windows folders") << "C:\\mail\\win.eml"
                                     << "win.eml";
    QTest::newRow("dot dot alone") << ".."
                                   << "ver.dat";
}

void TestStoredMessageFiles::retrieveReducesTheStoredNameToAPlainName()
{
    QFETCH(QString, storedName);
    QFETCH(QString, written);
    storeOne("<p@x>", "2024/01/15", "p.eml", "plain");
    QSqlQuery q(m_dm.database());
    QVERIFY(q.prepare(QStringLiteral("update Message_DatTBL set Message_FileName = ?")));
    q.addBindValue(storedName);
    QVERIFY(q.exec());

    const auto r = StoredMessageFiles::RetrieveMessageFile(
        m_dm, "<p@x>", QDateTime(QDate(2024, 1, 15), QTime(0, 0)), m_data, m_prompts);
    QVERIFY(r.has_value());
    QCOMPARE(r->fileName, storedName);
    QCOMPARE(r->awk_MessageFile, m_data + QStringLiteral("/mail_dat/") + written);
    QVERIFY(QFileInfo::exists(r->awk_MessageFile));
    QVERIFY(!QFileInfo::exists(m_folder.filePath("evil.eml")));
}

void TestStoredMessageFiles::retrieveWithoutDataRowWritesNothing()
{
    QSqlQuery q(m_dm.database());
    QVERIFY(q.exec(QStringLiteral("insert into Message_IdxTbl (Message_ID, Message_Date) values "
                                  "('<orphan@x>', '2024-01-01')")));
    const auto r = StoredMessageFiles::RetrieveMessageFile(
        m_dm, "<orphan@x>", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), m_data, m_prompts);
    QVERIFY(!r.has_value());
    QCOMPARE(m_prompts.texts("error").size(), 1);
}

void TestStoredMessageFiles::retrieveFromALostStore()
{
    DmLdb lost;
    lost.setStoreLocation(QString(), m_folder.filePath(QStringLiteral("lost.fdb")));
    lost.ApplyStoreLocation();
    const auto r = StoredMessageFiles::RetrieveMessageFile(
        lost, "<a@x>", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), m_data, m_prompts);
    QVERIFY(!r.has_value());
    QCOMPARE(m_prompts.texts("error").size(), 1);
    QVERIFY(m_prompts.texts("error").first().endsWith(
        QStringLiteral("\r\nデータベースファイルを設定してください")));
}

void TestStoredMessageFiles::deleteRemovesBothRows()
{
    storeOne("<d@x>", "2024/01/15 09:05:00", "d.eml", "d");
    storeOne("<d@x>", "2024/01/15 09:06:00", "d2.eml", "d2");
    const auto status = StoredMessageFiles::DeleteStoredMessage(
        m_dm, "<d@x>", QDateTime(QDate(2024, 1, 15), QTime(9, 5)), m_prompts);
    QCOMPARE(status.value_or(QString()), QStringLiteral("メッセージデータを削除しました"));
    QCOMPARE(count("Message_IdxTbl"), 1);
    QCOMPARE(count("Message_DatTBL"), 1);
    QVERIFY(m_prompts.shown().isEmpty());
}

void TestStoredMessageFiles::deleteOfAMissingKeyIsNoError()
{
    const auto status = StoredMessageFiles::DeleteStoredMessage(
        m_dm, "<none@x>", QDateTime(QDate(2024, 1, 15), QTime(9, 5)), m_prompts);
    QVERIFY(status.has_value());
    QVERIFY(m_prompts.shown().isEmpty());
}

void TestStoredMessageFiles::deleteFromALostStore()
{
    DmLdb lost;
    lost.setStoreLocation(QString(), m_folder.filePath(QStringLiteral("lost.fdb")));
    lost.ApplyStoreLocation();
    QVERIFY(!StoredMessageFiles::DeleteStoredMessage(lost, "<a@x>", QDateTime::currentDateTime(),
                                                     m_prompts));
    QVERIFY(
        m_prompts.texts("error").value(0).endsWith(QStringLiteral("\r\n削除できませんでした。")));
}

void TestStoredMessageFiles::deleteQuestion()
{
    QCOMPARE(StoredMessageFiles::deleteQuestion(
                 "見積の件", QDateTime(QDate(2024, 1, 15), QTime(9, 5, 7)), "山田"),
             QStringLiteral("【件名】：見積の件\r\n【日時】：2024/01/15 9:05:07\r\n【送信者】：山田"
                            "\r\nこのメールデータを削除しますか?"));
}

void TestStoredMessageFiles::exportFileName_data()
{
    QTest::addColumn<QString>("nameTemplate");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default template") << "[Subject]_[DateTime]"
                                      << "見積の件_202401150905.eml";
    QTest::newRow("date") << "[Date]-[Subject]"
                          << "20240115-見積の件.eml";
    QTest::newRow("lower-case subject and date are replaced") << "[subject]_[date]"
                                                              << "見積の件_20240115.eml";
    QTest::newRow("lower-case date-time stays") << "[datetime]_x"
                                                << "[datetime]_x.eml";
    QTest::newRow("mixed: exact date-time replaced, lower one kept")
        << "[DateTime]_[datetime]"
        << "202401150905_[datetime].eml";
    QTest::newRow("no placeholder") << "mail"
                                    << "mail.eml";
    QTest::newRow("empty template is the stored name") << ""
                                                       << "abc.eml";
}

void TestStoredMessageFiles::exportFileName()
{
    QFETCH(QString, nameTemplate);
    QFETCH(QString, expected);
    QCOMPARE(StoredMessageFiles::exportFileName(nameTemplate, "見積の件",
                                                QDateTime(QDate(2024, 1, 15), QTime(9, 5, 59)),
                                                "abc.eml"),
             expected);
}

void TestStoredMessageFiles::exportDialogOptions()
{
    QCOMPARE(StoredMessageFiles::exportFilter(".EML"), QStringLiteral("emlファイル (*.eml)|*.eml"));
    QCOMPARE(StoredMessageFiles::exportFilter(".msg"), QStringLiteral("msgファイル (*.msg)|*.msg"));
    QCOMPARE(StoredMessageFiles::exportFilter(""), QStringLiteral("textファイル (*.txt)|*.txt"));
    QCOMPARE(StoredMessageFiles::exportDefaultExtension(".eml"), QStringLiteral("eml"));
}

QTEST_GUILESS_MAIN(TestStoredMessageFiles)
#include "tst_storedmessagefiles.moc"
