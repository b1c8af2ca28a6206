// pomkari-cli show: the reader's result as one JSON object.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

// Starts the built pomkari-cli binary as a child process, with the "show" command and a mail file.
// The tests check its exit code and that its standard output parses as one JSON object.
class TestShowCommand : public QObject
{
    Q_OBJECT
private slots:
    void json_data();
    void json();
    void missingFile();
};

// Each row gives a mail file (from the corpus or the test-data folder), the expected Edit8,
// MDatType and BodyLength, and the attachment names in their listed order.
void TestShowCommand::json_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("edit8");
    QTest::addColumn<int>("mdatType");
    QTest::addColumn<int>("bodyLength");
    QTest::addColumn<QStringList>("attachments");
    QTest::newRow("Japanese attachment")
        << QStringLiteral(POMKARI_CORPUS_DIR "/eml/mail__japanese_attachment.eml") << "testing" << 1
        << 64 << QStringList{"てすと.txt"};
    QTest::newRow("ISO-2022-JP body")
        << QStringLiteral(POMKARI_CORPUS_DIR "/eml/mail__japanese_iso_2022.eml") << "まみむめも"
        << 1 << 7 << QStringList();
    QTest::newRow("alternative") << QStringLiteral(POMKARI_TEST_DATA "/reading/alternative.eml")
                                 << "テスト" << 2 << 14 << QStringList();
    // A message with only attachments gives MDatType 0 and body length 0. Names repeat and keep
    // their order.
    QTest::newRow("attachments only")
        << QStringLiteral(POMKARI_TEST_DATA "/reading/attachments_only.eml") << "files" << 0 << 0
        << QStringList{"report.pdf", "ver.dat", "readme", "ver.dat"};
}

void TestShowCommand::json()
{
    QFETCH(QString, file);
    QFETCH(QString, edit8);
    QFETCH(int, mdatType);
    QFETCH(int, bodyLength);
    QFETCH(QStringList, attachments);
    QProcess cli;
    cli.start(QStringLiteral(POMKARI_BIN_DIR "/pomkari-cli"), {QStringLiteral("show"), file});
    // waitForFinished returns false after 30 seconds, which fails the test instead of leaving it
    // hanging.
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(cli.readAllStandardOutput(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject o = doc.object();
    // All eight Edit keys must exist as strings, even when their text is empty.
    for (int i = 1; i <= 8; ++i)
        QVERIFY(o.value(QStringLiteral("Edit%1").arg(i)).isString());
    QCOMPARE(o.value(QStringLiteral("Edit8")).toString(), edit8);
    QCOMPARE(o.value(QStringLiteral("MDatType")).toInt(), mdatType);
    QCOMPARE(o.value(QStringLiteral("BodyLength")).toInt(), bodyLength);
    QStringList names;
    for (const QJsonValue& v : o.value(QStringLiteral("Attachments")).toArray())
        names << v.toString();
    QCOMPARE(names, attachments);
}

// A file that does not exist must end with a nonzero exit code and an empty standard output. A
// caller parsing the output then never meets partial JSON.
void TestShowCommand::missingFile()
{
    QProcess cli;
    cli.start(QStringLiteral(POMKARI_BIN_DIR "/pomkari-cli"),
              {QStringLiteral("show"), QStringLiteral("/nonexistent/x.eml")});
    QVERIFY(cli.waitForFinished(30000));
    QVERIFY(cli.exitCode() != 0);
    QVERIFY(cli.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TestShowCommand)
#include "tst_showcommand.moc"
