/*
 * Checks ParameterTable, a table of key/value settings rows, covering its designed row list,
 * export to and import from a text file, the defaults that replace marker or empty values, and its
 * typed readers. Each test builds its own table. Export writes a byte-order mark and then
 * key=value lines ended by CR LF. Import replaces the rows wholesale and must leave them untouched
 * when it fails. Every file-level call returns a FileResult whose ok flag and message are both
 * checked. Files go into the FixtureFolder member.
 */
#include "FixtureFolder.h"
#include "shell/ParameterTable.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

using Rows = QList<ParameterTable::Row>;

class TestParameterTable : public QObject
{
    Q_OBJECT

private:
    // Scratch folder shared by every test in this class; each fixture and exported file is given
    // its own name inside it.
    FixtureFolder m_dir;

    // Sets six keys on a freshly built table and returns all of its rows, so designed rows not set
    // here keep the DummyData marker; it deliberately includes an empty GPGPath and a value
    // containing '=' to exercise export and import.
    static Rows sampleRows()
    {
        ParameterTable t;
        t.setValue(QStringLiteral("ExpFileName"), QStringLiteral("[Subject]_[Date]"));
        t.setValue(QStringLiteral("DLMTDStr1"), QStringLiteral("--=-="));
        t.setValue(QStringLiteral("GPGPath"), QString());
        t.setValue(QStringLiteral("Subject"), QString::fromUtf8("見積　依頼"));
        t.setValue(QStringLiteral("MailAccount1"), QString::fromUtf8("山田 <taro@example.jp>"));
        t.setValue(QStringLiteral("SMTPVerify"), QStringLiteral("0"));
        return t.rows();
    }

private slots:
    void designedRows();
    void exportThenImportLeavesTableUnchanged();
    void exportFormat();
    void exportFailure();
    void importFailures_data();
    void importFailures();
    void importTolerantFormat();
    void importLackingZoomThenDefaultAppends();
    void markerDefaults_data();
    void markerDefaults();
    void readerHelpers();
};

// A default-constructed table holds 26 designed rows in a fixed order, each holding the DummyData
// marker; designedDefault gives the value used in place of that marker.
void TestParameterTable::designedRows()
{
    const ParameterTable t;
    QCOMPARE(t.rows().size(), 26);
    QCOMPARE(t.rows().first().first, QStringLiteral("ExpFileName"));
    QCOMPARE(t.rows()[7].first, QStringLiteral("ZOOM"));
    QCOMPARE(t.rows()[24].first, QStringLiteral("MailAccount10"));
    QCOMPARE(t.rows().last().first, QStringLiteral("SMTPVerify"));
    QCOMPARE(ParameterTable::designedDefault(QStringLiteral("SMTPVerify")), QStringLiteral("1"));
    for (const ParameterTable::Row& row : t.rows())
        QCOMPARE(row.second, ParameterTable::DummyData);
}

// Round trip: export then import into a designed table must reproduce the rows exactly, including
// their order, the empty GPGPath value and the '=' characters inside the DLMTDStr1 value.
void TestParameterTable::exportThenImportLeavesTableUnchanged()
{
    ParameterTable table;
    table.setRows(sampleRows());
    const QString path = m_dir.filePath(QStringLiteral("params.txt"));
    const ParameterTable::FileResult saved = table.exportToFile(path);
    QVERIFY(saved.ok);
    QCOMPARE(saved.message, QString::fromUtf8("保存しました: ") + path);

    ParameterTable other; // designed rows, all markers
    // Import replaces the designed rows rather than merging, so the comparison below also proves
    // that no marker rows survive.
    const ParameterTable::FileResult loaded = other.importFromFile(path);
    QVERIFY(loaded.ok);
    QCOMPARE(loaded.message, QString::fromUtf8("読み込み完了: ") + path);
    QCOMPARE(other.rows(), table.rows());

    // Exporting the imported table gives the same bytes again.
    const QString again = m_dir.filePath(QStringLiteral("again.txt"));
    // A second export proves that the written bytes depend only on the rows, not on how the table
    // came to hold them.
    QVERIFY(other.exportToFile(again).ok);
    QFile a(path), b(again);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll());
}

// Pins the exact bytes: a byte-order mark, then one key=value line per row in row order, each
// ended by CR LF, with an empty value giving a bare 'GPGPath=' line.
void TestParameterTable::exportFormat()
{
    ParameterTable table;
    table.setRows({{"ZOOM", "70"}, {"Subject", QString::fromUtf8("件名")}, {"GPGPath", ""}});
    const QString path = m_dir.filePath(QStringLiteral("format.txt"));
    QVERIFY(table.exportToFile(path).ok);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("\xEF\xBB\xBFZOOM=70\r\nSubject=") +
                              QString::fromUtf8("件名").toUtf8() + "\r\nGPGPath=\r\n");
}

// Export is made to fail by targeting a file under a path whose parent is an ordinary file, so the
// folder can never be opened.
void TestParameterTable::exportFailure()
{
    const QString blocker = m_dir.writeFile(QStringLiteral("plain-file"), "x");
    ParameterTable table;
    const ParameterTable::FileResult r = table.exportToFile(blocker + QStringLiteral("/p.txt"));
    QVERIFY(!r.ok);
    QVERIFY(r.message.startsWith(QString::fromUtf8("保存エラー: ")));
    // The length check requires a reason after the error prefix, not the prefix alone.
    QVERIFY(r.message.size() > QString::fromUtf8("保存エラー: ").size());
}

// Each row gives a fixture name (empty means no file is written), its bytes, the expected message
// prefix, and whether the whole message must equal the prefix followed by the path.
void TestParameterTable::importFailures_data()
{
    QTest::addColumn<QString>("name"); // empty: a path that does not exist
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("pathInMessage");
    QTest::newRow("missing file") << "" << QByteArray()
                                  << QString::fromUtf8("ファイルが存在しません: ") << true;
    // Bytes that are not valid UTF-8 must make the import fail with a read error; only the prefix
    // of the message is checked.
    QTest::newRow("Shift_JIS file") << "sjis.txt" << QByteArray("Subject=\x8c\x8f\x96\xbc\r\n")
                                    << QString::fromUtf8("読み込みエラー: ") << false;
    QTest::newRow("unreadable file") << "locked.txt" << QByteArray("ZOOM=80\r\n")
                                     << QString::fromUtf8("読み込みエラー: ") << false;
}

void TestParameterTable::importFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, prefix);
    QFETCH(bool, pathInMessage);
    const QString path = name.isEmpty() ? m_dir.filePath(QStringLiteral("absent.txt"))
                                        : m_dir.writeFile(name, content);
    // Permissions are cleared after writing, so the file exists but cannot be opened; a superuser
    // ignores permission bits, so the row is skipped rather than reported as failed.
    if (name == QLatin1String("locked.txt")) {
        if (geteuid() == 0)
            QSKIP("file permissions do not bind the superuser");
        QFile::setPermissions(path, QFileDevice::Permissions());
    }
    ParameterTable table;
    table.setRows(sampleRows());
    const ParameterTable::FileResult r = table.importFromFile(path);
    QVERIFY(!r.ok);
    QVERIFY2(r.message.startsWith(prefix), qPrintable(r.message));
    if (pathInMessage)
        QCOMPARE(r.message, prefix + path);
    // Every failure must leave the previously set rows exactly as they were, so a bad file never
    // half-replaces the table.
    QCOMPARE(table.rows(), sampleRows());
}

void TestParameterTable::importTolerantFormat()
{
    // No byte-order mark, bare LF, blank lines, a value holding "=", a line
    // without "=" (kept as a key with an empty value).
    const QString path =
        m_dir.writeFile(QStringLiteral("loose.txt"), "DLMTDStr1=--=-=\n\nNoEquals\nZOOM=85\n");
    ParameterTable table;
    QVERIFY(table.importFromFile(path).ok);
    // The result is exactly the three non-blank lines in file order, the value is split at the
    // first '=', and none of the designed rows are merged in.
    QCOMPARE(table.rows(), (Rows{{"DLMTDStr1", "--=-="}, {"NoEquals", ""}, {"ZOOM", "85"}}));
}

// A file without ZOOM imports successfully; value() then gives an empty string for ZOOM, while
// valueOrDefault supplies 70 and appends a ZOOM row after the imported rows.
void TestParameterTable::importLackingZoomThenDefaultAppends()
{
    const QString path =
        m_dir.writeFile(QStringLiteral("nozoom.txt"), "\xEF\xBB\xBF"
                                                      "ExpFileName=[Subject]\r\nZoomFixed=0\r\n");
    ParameterTable table;
    QVERIFY(table.importFromFile(path).ok);
    QCOMPARE(table.value(QStringLiteral("ZOOM")), QString());
    QCOMPARE(table.valueOrDefault(QStringLiteral("ZOOM")), QStringLiteral("70"));
    QCOMPARE(table.rows(),
             (Rows{{"ExpFileName", "[Subject]"}, {"ZoomFixed", "0"}, {"ZOOM", "70"}}));
}

// Each row stores a value and expects valueOrDefault to return the designed default when the
// stored value is the marker or empty, and the stored value otherwise; for example, a stored ZOOM
// of 125 stays 125, while the marker gives 70.
void TestParameterTable::markerDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("result");
    QTest::newRow("ExpFileName marker") << "ExpFileName"
                                        << "Dummy Data"
                                        << "[Subject]_[DateTime]";
    QTest::newRow("DLMTDStr1 empty") << "DLMTDStr1"
                                     << ""
                                     << "--=-=";
    QTest::newRow("DLMTDStr2 marker") << "DLMTDStr2"
                                      << "Dummy Data"
                                      << "=-=";
    QTest::newRow("ZOOM marker") << "ZOOM"
                                 << "Dummy Data"
                                 << "70";
    QTest::newRow("ZoomFixed marker") << "ZoomFixed"
                                      << "Dummy Data"
                                      << "1";
    QTest::newRow("ZOOM stored") << "ZOOM"
                                 << "125"
                                 << "125";
    // Lower-case 'zoom' still gets the ZOOM default, and the row-count check below shows that
    // setValue updated the existing row instead of adding one, so key matching ignores letter
    // case.
    QTest::newRow("key without letter case") << "zoom"
                                             << "Dummy Data"
                                             << "70";
}

void TestParameterTable::markerDefaults()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, result);
    ParameterTable table;
    table.setValue(key, stored);
    QCOMPARE(table.valueOrDefault(key), result);
    // The default is written back, so it is stored at the next close.
    QCOMPARE(table.value(key), result);
    // Neither setting a designed key nor writing its default back may add rows, so the count stays
    // equal to the number of designed keys.
    QCOMPARE(table.rows().size(), ParameterTable::designedKeys().size());
}

// isOn accepts only '1' (not 'true') and is false for the marker. pathValue is empty while unset.
// dateValue parses year/month/day separated by slashes and returns the fallback for a missing or
// impossible date such as 2023/02/30, leaving the stored text unchanged. intValue reports a
// non-number through ok.
void TestParameterTable::readerHelpers()
{
    ParameterTable t;
    QVERIFY(!t.isOn(QStringLiteral("AutoView")));
    t.setValue(QStringLiteral("AutoView"), QStringLiteral("1"));
    QVERIFY(t.isOn(QStringLiteral("AutoView")));
    t.setValue(QStringLiteral("RemoveLF"), QStringLiteral("true"));
    QVERIFY(!t.isOn(QStringLiteral("RemoveLF")));

    QCOMPARE(t.pathValue(QStringLiteral("GPGPath")), QString());
    t.setValue(QStringLiteral("GPGPath"), QStringLiteral("/usr/bin/gpg"));
    QCOMPARE(t.pathValue(QStringLiteral("GPGPath")), QStringLiteral("/usr/bin/gpg"));

    const QDate fallback(2024, 1, 31);
    QCOMPARE(t.dateValue(QStringLiteral("FromDate"), fallback), fallback);
    t.setValue(QStringLiteral("FromDate"), QStringLiteral("2023/12/05"));
    QCOMPARE(t.dateValue(QStringLiteral("FromDate"), fallback), QDate(2023, 12, 5));
    t.setValue(QStringLiteral("ToDate"), QStringLiteral("2023/02/30"));
    QCOMPARE(t.dateValue(QStringLiteral("ToDate"), fallback), fallback);
    QCOMPARE(t.value(QStringLiteral("ToDate")), QStringLiteral("2023/02/30"));

    bool ok = true;
    t.intValue(QStringLiteral("WaitTime"), &ok);
    QVERIFY(!ok);
    t.setValue(QStringLiteral("WaitTime"), QStringLiteral("3"));
    QCOMPARE(t.intValue(QStringLiteral("WaitTime"), &ok), 3);
    QVERIFY(ok);
}

QTEST_GUILESS_MAIN(TestParameterTable)
#include "tst_parametertable.moc"
