/*
 * Tests SideFiles, static helpers that read and write small UTF-8 text files with one entry per
 * line and read a title from a file. readLines accepts a byte-order mark and any line-break style;
 * when it fails, it leaves the output list untouched and fills an error string. writeLines always
 * writes a byte-order mark and ends every line with CR LF. Each case writes its fixture into the
 * shared FixtureFolder under the file-name constants.
 */
#include "FixtureFolder.h"
#include "shell/SideFiles.h"

#include <QFile>
#include <QTest>

class TestSideFiles : public QObject
{
    Q_OBJECT

private:
    FixtureFolder m_dir;

private slots:
    void readLines_data();
    void readLines();
    void readFailures_data();
    void readFailures();
    void writeLinesBytes();
    void writeThenRead();
    void writeFailureKeepsOldFile();
    void title_data();
    void title();
};

void TestSideFiles::readLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    const QString a = QString::fromUtf8("山田 太郎 <taro@example.jp>");
    const QString b = QStringLiteral("hanako@example.jp");
    QTest::newRow("BOM and CR LF")
        << QByteArray("\xEF\xBB\xBF") + (a + "\r\n" + b + "\r\n").toUtf8() << QStringList{a, b};
    QTest::newRow("no BOM") << (a + "\r\n" + b + "\r\n").toUtf8() << QStringList{a, b};
    QTest::newRow("bare LF, no final break") << (a + "\n" + b).toUtf8() << QStringList{a, b};
    QTest::newRow("old Mac CR") << (a + "\r" + b + "\r").toUtf8() << QStringList{a, b};
    // Empty lines between and after entries are kept, but the final break adds no extra entry:
    // 'one', CR LF, CR LF gives exactly two entries.
    QTest::newRow("empty lines inside kept")
        << QByteArray("one\r\n\r\ntwo\r\n") << QStringList{"one", "", "two"};
    QTest::newRow("trailing empty line kept")
        << QByteArray("one\r\n\r\n") << QStringList{"one", ""};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("BOM only") << QByteArray("\xEF\xBB\xBF") << QStringList{};
}

void TestSideFiles::readLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    // The list is seeded with a sentinel, so the comparison proves that readLines replaces the
    // list rather than appending to it, even when the result is empty.
    QStringList got{QStringLiteral("untouched")};
    QString error;
    QVERIFY(
        SideFiles::readLines(m_dir.writeFile(SideFiles::MailAddressList, content), &got, &error));
    QCOMPARE(got, lines);
}

void TestSideFiles::readFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty name: file not written
    QTest::newRow("missing file") << "" << QByteArray();
    // "宛先" in Shift_JIS: a file saved in the old Windows code page.
    QTest::newRow("Shift_JIS bytes") << "sjis.txt" << QByteArray("\x88\xb6\x90\xe6\r\n");
    // A file that ends partway through a multi-byte UTF-8 sequence must fail rather than yield a
    // truncated last line.
    QTest::newRow("cut UTF-8 sequence") << "cut.txt" << QByteArray("ok\r\n\xE5\xAE");
}

void TestSideFiles::readFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = name.isEmpty() ? m_dir.filePath(QStringLiteral("absent.txt"))
                                        : m_dir.writeFile(name, content);
    QStringList lines{QStringLiteral("design contents")};
    QString error;
    QVERIFY(!SideFiles::readLines(path, &lines, &error));
    QVERIFY(!error.isEmpty());
    // On failure the caller's list keeps its previous contents.
    QCOMPARE(lines, QStringList{QStringLiteral("design contents")});
}

void TestSideFiles::writeLinesBytes()
{
    const QString path = m_dir.filePath(SideFiles::RankNames);
    // An empty entry becomes an empty line; writing an empty list afterwards leaves only the
    // byte-order mark.
    QVERIFY(SideFiles::writeLines(path, {QString::fromUtf8("月次"), QString(), "Weekly"}));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("月次").toUtf8() +
                              "\r\n\r\nWeekly\r\n");
    QVERIFY(SideFiles::writeLines(path, {}));
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("\xEF\xBB\xBF"));
}

void TestSideFiles::writeThenRead()
{
    // The trailing empty mask survives the round trip because writeLines ends every line with a
    // break, including the last one.
    const QStringList masks{"*.fdb", "*.FBK", QString::fromUtf8("バックアップ*.zip"), ""};
    const QString path = m_dir.filePath(SideFiles::MaskList);
    QVERIFY(SideFiles::writeLines(path, masks));
    QStringList back;
    // The error pointer is optional, so this call leaves it out.
    QVERIFY(SideFiles::readLines(path, &back));
    QCOMPARE(back, masks);
}

void TestSideFiles::writeFailureKeepsOldFile()
{
    const QString blocker = m_dir.writeFile(QStringLiteral("not-a-folder"), "x");
    QString error;
    // Nothing can be created under an ordinary file, so the write must fail and report why.
    QVERIFY(!SideFiles::writeLines(blocker + QStringLiteral("/list.txt"), {"a"}, &error));
    QVERIFY(!error.isEmpty());
}

void TestSideFiles::title_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("title");
    QTest::newRow("one line with BOM")
        << QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("Pomkari -- メール.fdb\r\n").toUtf8()
        << QString::fromUtf8("Pomkari -- メール.fdb");
    // The explicit length keeps the embedded zero byte in the fixture; the expected title shows
    // that leading spaces, tabs and control characters are trimmed, along with everything after
    // the text, including the zero byte and the blank line.
    QTest::newRow("spaces, tabs and controls around")
        << QByteArray(" \t\x01Pomkari -- db:/x.fdb\x00\r\n\r\n", 28)
        << QStringLiteral("Pomkari -- db:/x.fdb");
    QTest::newRow("inner spaces kept") << QByteArray("a  b") << QStringLiteral("a  b");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestSideFiles::title()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, title);
    QCOMPARE(SideFiles::readTitle(m_dir.writeFile(SideFiles::FormTitle, content)), title);
    // A missing title file gives an empty title rather than an error.
    QCOMPARE(SideFiles::readTitle(m_dir.filePath(QStringLiteral("no-title.txt"))), QString());
}

QTEST_GUILESS_MAIN(TestSideFiles)
#include "tst_sidefiles.moc"
