// pomkari-cli show on Outlook items: the same JSON as for an Internet
// message, and a clear failure for a file that is no item.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs the built command-line tool as a child process on sample items from the test corpus and
// checks the JSON it prints on standard output; both test slots skip when the binary has not been
// built.
class TestMsgShow : public QObject
{
    Q_OBJECT

private slots:
    void showsItem_data();
    void showsItem();
    void refusesNonItem();

private:
    static QString cli() { return QStringLiteral(POMKARI_BIN_DIR "/pomkari-cli"); }
};

// Each row gives a corpus file name, the Edit1 and Edit8 strings the JSON must carry, the
// attachment names in the order they are printed, and the expected MDatType; the row with an HTML
// body expects type 2 and no attachments, the row with attachments expects type 1 and an empty
// Edit1.
void TestMsgShow::showsItem_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit8");
    QTest::addColumn<QStringList>("attachments");
    QTest::addColumn<int>("type");
    QTest::newRow("attachments") << "poi__attachment_test_msg.msg"
                                 << "" << QStringLiteral("test pièce jointe 1")
                                 << QStringList{"test-unicode.doc", "pj1.txt"} << 1;
    QTest::newRow("html body") << "poi__outlook_30_msg.msg"
                               << "<38AFAB8E6524FB4AB0D38D15FDED56AB169A9F@EMAIL02.pnl.gov>"
                               << "IN-SPIRE servers going down for a bit, back up around 8am"
                               << QStringList{} << 2;
}

void TestMsgShow::showsItem()
{
    QFETCH(QString, file);
    QFETCH(QString, edit1);
    QFETCH(QString, edit8);
    QFETCH(QStringList, attachments);
    QFETCH(int, type);
    if (!QFileInfo::exists(cli()))
        QSKIP("pomkari-cli is not built");
    // The read must leave the folder of the given file alone.
    QTemporaryDir dir;
    // The copy goes into an empty temporary folder, so the listing at the end can see any file the
    // tool leaves next to its input.
    const QString path = dir.filePath(file);
    QVERIFY(QFile::copy(QStringLiteral(POMKARI_CORPUS_DIR "/msg/") + file, path));
    QProcess run;
    run.start(cli(), {QStringLiteral("show"), path});
    // A tool that hangs fails the test after 60 seconds instead of blocking the run.
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 0);
    // Output that is not JSON gives a null document whose object is empty, so the comparisons
    // below fail instead of crashing.
    const QJsonObject out = QJsonDocument::fromJson(run.readAllStandardOutput()).object();
    QCOMPARE(out.value(QLatin1String("Edit1")).toString(), edit1);
    QCOMPARE(out.value(QLatin1String("Edit8")).toString(), edit8);
    QCOMPARE(out.value(QLatin1String("MDatType")).toInt(), type);
    QStringList names;
    // A non-string entry in Attachments becomes an empty string here, which makes the list
    // comparison fail.
    for (const QJsonValue v : out.value(QLatin1String("Attachments")).toArray())
        names << v.toString();
    QCOMPARE(names, attachments);
    QVERIFY(out.value(QLatin1String("BodyLength")).toInt() > 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{file});
}

// A file that is not an item must make the tool exit with status 1 and print an error containing
// "(1)", the same marker the reader's open-failure message carries in tst_readoutlookitem.
void TestMsgShow::refusesNonItem()
{
    if (!QFileInfo::exists(cli()))
        QSKIP("pomkari-cli is not built");
    QProcess run;
    run.start(cli(), {QStringLiteral("show"),
                      QStringLiteral(POMKARI_CORPUS_DIR "/msg/oxmsg__not-a-MSG-file.msg")});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 1);
    QVERIFY(QString::fromUtf8(run.readAllStandardError()).contains(QLatin1String("(1)")));
}

QTEST_GUILESS_MAIN(TestMsgShow)
#include "tst_msgshow.moc"
