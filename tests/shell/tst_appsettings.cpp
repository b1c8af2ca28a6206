/*
 * Checks how AppSettings restores from and saves to an IniFile, and how it fills the
 * ParameterTable of extra condition rows. Each test writes its own ini file into one temporary
 * folder, restores it through the restored helper with a RestoreContext, and compares fields. The
 * read and write order tests turn on IniFile access logging and compare the exact sequence of
 * section/key accesses, so any reordering inside restore or save shows up. The other tests pin
 * single rules: clamped sizes, window correction against a desktop rectangle, grid defaults, the
 * home-folder flag, the reconnect marker, held list widths, recipient checks, theme override and
 * Windows colour values.
 */
#include "shell/AppSettings.h"
#include "shell/IniFile.h"
#include "shell/ParameterTable.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The desktop passed for window correction; at 1920 wide, a 640-wide window's largest left is 1920
// - 640 = 1280.
const QRect kDesktop(0, 0, 1920, 1080);

// Builds access-log entries in the form "kind section/key"; for example, ("R", "Window", {"Left"})
// gives "R Window/Left".
QStringList prefixed(const QString& kind, const QString& section, const QStringList& keys)
{
    QStringList out;
    for (const QString& key : keys)
        out << QStringLiteral("%1 %2/%3").arg(kind, section, key);
    return out;
}

// The DBGrid keys in their expected order: all four keys of column 0, then column 1, and so on up
// to column 9, forty in all.
QStringList gridKeys()
{
    QStringList out;
    for (int i = 0; i < 10; ++i) {
        for (const char* name : {"Visible_", "Columns_", "FieldName_", "TitelCaption_"})
            out << QString::fromLatin1(name) + QString::number(i);
    }
    return out;
}

// Inclusive at both ends; numbered("ColumnW", 1, 16) gives ColumnW1 up to ColumnW16.
QStringList numbered(const QString& name, int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << name + QString::number(i);
    return out;
}

// Every field away from its default, Japanese where the field is text.
AppSettings sample()
{
    AppSettings s;
    s.left = 10;
    s.top = 20;
    s.width = 900;
    s.height = 700;
    s.panel1Height = 250;
    s.treeViewSW = false;
    s.treeViewWidth = 222;
    s.lWindowWidth = 800;
    s.lWindowHeight = 300;
    s.theme = 2;
    s.mlFilterIndex = 3;
    s.mlReadPath = QString::fromUtf8("/home/利用者/受信");
    s.pomkariPath = QString::fromUtf8("/home/利用者/保存");
    s.datFilePath = QString::fromUtf8("/home/利用者/設定");
    s.fontName = QString::fromUtf8("ＭＳ ゴシック");
    s.fontSize = 12;
    s.fontColor = 0x0000FF;
    s.tab1Visible = true;
    s.tab3Visible = true;
    s.viewStyleNum = 2;
    s.mskFlg = true;
    s.homeFlg = true;
    s.homePath = QString::fromUtf8("/home/利用者");
    s.buPath = QString::fromUtf8("/媒体/バックアップ");
    s.ldPath = QString::fromUtf8("/home/利用者/宛先");
    s.chkBx8 = true;
    s.chkBx9 = true;
    s.rGroup4 = 3;
    s.dSelctRGroup1 = 1;
    s.dLstFrmFntSize = 11;
    s.server = QStringLiteral("db.example.org");
    s.dbPath = QString::fromUtf8("/data/メール.fdb");
    // Alternating visibility and distinct widths, names and titles make a swapped or dropped
    // column show in the comparison.
    for (int i = 0; i < AppSettings::GridColumnCount; ++i) {
        s.gridColumns[i].visible = i % 2 == 0;
        s.gridColumns[i].width = 100 + i;
        s.gridColumns[i].fieldName = QStringLiteral("FIELD_%1").arg(i);
        s.gridColumns[i].title = QString::fromUtf8("列%1").arg(i);
    }
    s.columnNum = 5;
    s.columnWidths = {11, 12, 13, 14, 15};
    s.mailerIndx = 1;
    s.exchangerAccount = QString::fromUtf8("会社アカウント");
    s.mailTabindx = 1;
    s.myMailAddress = QStringLiteral("taro@example.jp");
    s.fromName = QString::fromUtf8("山田 太郎");
    s.smtpHost = QStringLiteral("smtp.example.jp");
    s.smtpPort = QStringLiteral("587");
    s.smtpUser = QStringLiteral("taro");
    s.mailEncode = 1;
    s.myMailSubject = QString::fromUtf8("【ご案内】年末のお知らせ");
    // A false between two trues shows that positions are kept, not just a count.
    s.recipientChecks = {true, false, true};
    s.reconnectFlg = false;
    return s;
}

} // namespace

// Each test gets fresh files in one temporary folder that is removed with the object.
class TestAppSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Numbers the files so that every data row writes its own file.
    int m_count = 0;

    QString iniWith(const QByteArray& content)
    {
        // The pre-increment gives s1.ini, s2.ini and so on, so no call overwrites an earlier
        // fixture.
        const QString path = m_dir.filePath(QStringLiteral("s%1.ini").arg(++m_count));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write fixture");
        f.write(content);
        return path;
    }

    // Restores into a default-made object. Without a table, a local scratch table takes the
    // parameter rows and is discarded. The default context uses kDesktop, a second value of 0 and
    // false; the recipient test shows the second value sets how many ADRS keys are read, and the
    // theme test shows that true forces theme 0.
    static AppSettings restored(const QString& path, ParameterTable* table = nullptr,
                                AppSettings::RestoreContext context = {kDesktop, 0, false})
    {
        ParameterTable scratch;
        AppSettings s;
        // A path that does not exist is accepted and yields every default, as firstStartDefaults
        // relies on.
        s.restore(IniFile(path), table ? *table : scratch, context);
        return s;
    }

    // Gives the exact bytes of a saved file, or empty when it cannot be opened.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void firstStartDefaults();
    void roundTripWithJapanese();
    void readOrder();
    void writeOrder();
    void rulesOnRead_data();
    void rulesOnRead();
    void windowCorrection_data();
    void windowCorrection();
    void gridColumnDefaults_data();
    void gridColumnDefaults();
    void serverPresentButEmpty();
    void homeFlagHoldsBackHomeFolderOnce();
    void reconnectFlag_data();
    void reconnectFlag();
    void listColumnWidthsBeyondHeld();
    void recipientChecks();
    void themeFromCommandLine();
    void parameterRowsAfterImport();
    void windowsColours_data();
    void windowsColours();
};

void TestAppSettings::firstStartDefaults()
{
    ParameterTable table;
    // The file is never created, so every read falls back to its default.
    const AppSettings s = restored(m_dir.filePath(QStringLiteral("missing.ini")), &table);
    QCOMPARE(s.left, 50);
    QCOMPARE(s.top, 50);
    QCOMPARE(s.width, 640);
    QCOMPARE(s.height, 480);
    QCOMPARE(s.panel1Height, 300);
    QCOMPARE(s.lWindowWidth, 640);
    QCOMPARE(s.lWindowHeight, 240);
    QCOMPARE(s.fontName, QStringLiteral("Meiryo UI"));
    QCOMPARE(s.fontSize, 9);
    QCOMPARE(s.server, QStringLiteral("localhost"));
    QVERIFY(!s.embedded());
    QCOMPARE(s.smtpHost, QStringLiteral("localhost"));
    QCOMPARE(s.smtpPort, QStringLiteral("25"));
    QCOMPARE(s.dLstFrmFntSize, 8);
    QCOMPARE(s.treeViewSW, true);
    QCOMPARE(s.treeViewWidth, 160);
    QCOMPARE(s.homeFlg, true);
    QCOMPARE(s.columnNum, 16);
    // Sixteen widths of 80 each.
    QCOMPARE(s.columnWidths, QList<int>(16, 80));
    QVERIFY(s.reconnectFlg);
    QVERIFY(s.recipientChecks.isEmpty());
    // With no checks held, the caption is the same one that all checks on gives in
    // recipientChecks.
    QCOMPARE(s.selectAllCaption(), QStringLiteral("全解除"));
    // No field names stored: the designed columns, 0, 2 and 8 hidden.
    for (int i = 0; i < AppSettings::GridColumnCount; ++i) {
        QCOMPARE(s.gridColumns[i].fieldName, AppSettings::defaultGridField(i));
        QCOMPARE(s.gridColumns[i].width, 200);
        QCOMPARE(s.gridColumns[i].visible, i != 0 && i != 2 && i != 8);
    }
    // Every designed key gets a row, and each row holds the DummyData marker when nothing was
    // stored.
    QCOMPARE(table.rows().size(), ParameterTable::designedKeys().size());
    for (const ParameterTable::Row& row : table.rows())
        QCOMPARE(row.second, ParameterTable::DummyData);
    // A default-made object is what a first start restores.
    QVERIFY(AppSettings() == s);
}

void TestAppSettings::roundTripWithJapanese()
{
    const AppSettings before = sample();
    ParameterTable table;
    table.setValue(QStringLiteral("Subject"), QString::fromUtf8("請求書　第２四半期"));
    table.setValue(QStringLiteral("MailAccount1"),
                   QString::fromUtf8("山田 太郎 <taro@example.jp>"));
    table.setValue(QStringLiteral("Reconnect"), QStringLiteral("0"));

    const QString path = m_dir.filePath(QStringLiteral("round.ini"));
    IniFile out(path);
    before.save(out, table);
    QVERIFY(out.save());

    ParameterTable back;
    // A count of 3 reads back ADRS0 to ADRS2, exactly the three checks sample saved.
    AppSettings after = restored(path, &back, {kDesktop, 3, false});
    // Compared one by one before operator== so that a failure names the field that differs.
    QCOMPARE(after.myMailSubject, before.myMailSubject);
    QCOMPARE(after.fontName, before.fontName);
    QCOMPARE(after.gridColumns, before.gridColumns);
    QVERIFY(after == before);
    // The rows saved from the table come back with the same keys, values and order.
    QCOMPARE(back.rows(), table.rows());
}

void TestAppSettings::readOrder()
{
    const QString path = m_dir.filePath(QStringLiteral("none.ini"));
    IniFile ini(path);
    ini.setAccessLogging(true);
    ParameterTable table;
    AppSettings s;
    // With a count of 2, only ADRS0 and ADRS1 are read, as the last lines of the expected list
    // show.
    s.restore(ini, table, {kDesktop, 2, false});

    QStringList expected;
    expected << prefixed("R", "Window", {"Left", "Top", "Width", "Height", "Panel1Height"})
             << prefixed("R", "LWindow", {"Width", "Height"})
             << prefixed("R", "Condition",
                         {"MLFilter_Index", "MLRead_Path", "Pomkari_Path", "DatFile_Path",
                          "TAB1_Visible", "TAB3_Visible"})
             << prefixed("R", "MailDB", {"Server", "DBPath"})
             << prefixed("R", "Condition", ParameterTable::designedKeys())
             << prefixed("R", "DBGrid", gridKeys())
             << prefixed("R", "Condition", {"Theme", "FontName", "FontSize", "FontColor"})
             << prefixed("R", "Window", {"TreeViewSW", "TreeViewWidth"})
             << prefixed("R", "Condition",
                         {"ViewStyleNum", "MSKFlg", "HomeFlg", "HomePath", "BUPath", "LDPath",
                          "ChkBx8", "ChkBx9", "RGroup4"})
             << prefixed("R", "sListView", QStringList{"ColumnNum"} + numbered("ColumnW", 1, 16))
             << prefixed("R", "Condition", {"DSelctRGroup1", "DLstFrmFntSize"})
             << prefixed("R", "Connection",
                         {"MailerIndx", "ExchangerAccount", "Mail_Tabindx", "MyMailAddress",
                          "FromName", "SMTP_Host", "SMTP_Port", "SMTP_User", "Mail_Encode"})
             << prefixed("R", "ADCondition", {"ADRS0", "ADRS1"})
             << prefixed("R", "Connection", {"MyMailSubject"});
    QCOMPARE(ini.accessLog(), expected);
}

void TestAppSettings::writeOrder()
{
    AppSettings s = sample();
    // Three columns and two checks shorten the written lists to ColumnW1 to ColumnW3 and ADRS0 to
    // ADRS1.
    s.columnNum = 3;
    s.columnWidths = {1, 2, 3};
    s.recipientChecks = {true, false};
    ParameterTable table;

    const QString path = m_dir.filePath(QStringLiteral("order.ini"));
    IniFile ini(path);
    ini.setAccessLogging(true);
    s.save(ini, table);

    QStringList expected;
    expected << prefixed("W", "Window", {"Left", "Top", "Width", "Height", "Panel1Height"})
             << prefixed("W", "LWindow", {"Width", "Height"})
             << prefixed("W", "Condition",
                         {"Theme", "MLFilter_Index", "MLRead_Path", "Pomkari_Path", "DatFile_Path"})
             << prefixed("W", "Condition", ParameterTable::designedKeys())
             << prefixed("W", "Condition",
                         {"FontName", "FontSize", "FontColor", "TAB1_Visible", "TAB3_Visible"})
             << prefixed("W", "MailDB", {"Server", "DBPath"}) << prefixed("W", "DBGrid", gridKeys())
             << prefixed("W", "Condition", {"HomePATH"})
             << prefixed("W", "sListView", {"ColumnNum", "ColumnW1", "ColumnW2", "ColumnW3"})
             << prefixed("W", "Condition", {"LDPath", "BUPath", "ChkBx8", "ChkBx9", "RGroup4"})
             << prefixed("W", "Window", {"TreeViewSW", "TreeViewWidth"})
             << prefixed("W", "Condition",
                         {"ViewStyleNum", "MSKFlg", "HomeFlg", "DSelctRGroup1", "DLstFrmFntSize"})
             << prefixed("W", "Connection",
                         {"Mail_Tabindx", "MailerIndx", "SMTP_Host", "SMTP_Port", "SMTP_User",
                          "Mail_Encode", "ExchangerAccount", "MyMailAddress", "FromName",
                          "MyMailSubject"})
             << prefixed("W", "ADCondition", {"ADRS0", "ADRS1"});
    QCOMPARE(ini.accessLog(), expected);

    // A file written from scratch shows the keys of each section in that order.
    QVERIFY(ini.save());
    const IniFile written(path);
    // Sections appear in the order of their first write; later writes to Window and Condition add
    // keys to those sections instead of opening new ones.
    QCOMPARE(written.sections(), (QStringList{"Window", "LWindow", "Condition", "MailDB", "DBGrid",
                                              "sListView", "Connection", "ADCondition"}));
    QCOMPARE(written.keys(QStringLiteral("Window")),
             (QStringList{"Left", "Top", "Width", "Height", "Panel1Height", "TreeViewSW",
                          "TreeViewWidth"}));
    const QStringList condition = written.keys(QStringLiteral("Condition"));
    QCOMPARE(condition.first(), QStringLiteral("Theme"));
    // Everything after HomePATH keeps its write order, including keys written after the Window
    // section was revisited.
    QCOMPARE(condition.mid(condition.indexOf(QStringLiteral("HomePATH"))),
             (QStringList{"HomePATH", "LDPath", "BUPath", "ChkBx8", "ChkBx9", "RGroup4",
                          "ViewStyleNum", "MSKFlg", "HomeFlg", "DSelctRGroup1", "DLstFrmFntSize"}));
    const QByteArray text = readAll(path);
    // Booleans are written as 1 and 0: ADRS0 from true, ADRS1 from false.
    QVERIFY(text.contains("[ADCondition]\nADRS0=1\nADRS1=0\n"));
    QVERIFY(text.contains("TAB1_Visible=1\n"));
}

// Rules applied to single keys as they are read.
void TestAppSettings::rulesOnRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("panel1Height");
    QTest::addColumn<int>("treeViewWidth");
    QTest::addColumn<int>("columnNum");
    // The number of widths actually held in columnWidths, which can differ from columnNum.
    QTest::addColumn<int>("heldWidths");

    // 10 is kept for both sizes, so 10 is the smallest accepted value.
    QTest::newRow("stored values kept")
        << QByteArray("[Window]\nPanel1Height=10\nTreeViewWidth=10\n[sListView]\nColumnNum=3\n")
        << 10 << 10 << 3 << 3;
    // A panel height under 10 becomes 10, a tree width under 10 becomes the default 160, and a
    // count of 0 becomes 16 with 16 widths.
    QTest::newRow("panel 3, tree 5, columns 0")
        << QByteArray("[Window]\nPanel1Height=3\nTreeViewWidth=5\n[sListView]\nColumnNum=0\n") << 10
        << 160 << 16 << 16;
    QTest::newRow("just below the limits")
        << QByteArray("[Window]\nPanel1Height=9\nTreeViewWidth=9\n") << 10 << 160 << 16 << 16;
    // Negative sizes follow the same rules, but a negative count is kept as read and no widths are
    // held.
    QTest::newRow("negative values")
        << QByteArray("[Window]\nPanel1Height=-4\nTreeViewWidth=-1\n[sListView]\nColumnNum=-2\n")
        << 10 << 160 << -2 << 0;
    // Text that is not a number gives the plain defaults 300, 160 and 16, not the clamped values.
    QTest::newRow("not integers give defaults")
        << QByteArray("[Window]\nPanel1Height=abc\nTreeViewWidth=\n[sListView]\nColumnNum=x\n")
        << 300 << 160 << 16 << 16;
    // At most 17 widths are held whatever the count.
    QTest::newRow("more columns than held")
        << QByteArray("[sListView]\nColumnNum=40\n") << 300 << 160 << 40 << 17;
    // The 17-width cap also bounds the read loop, so the largest int count finishes quickly.
    QTest::newRow("huge column count does not loop")
        << QByteArray("[sListView]\nColumnNum=2147483647\n") << 300 << 160 << 2147483647 << 17;
}

void TestAppSettings::rulesOnRead()
{
    QFETCH(QByteArray, file);
    QFETCH(int, panel1Height);
    QFETCH(int, treeViewWidth);
    QFETCH(int, columnNum);
    QFETCH(int, heldWidths);
    const AppSettings s = restored(iniWith(file));
    QCOMPARE(s.panel1Height, panel1Height);
    QCOMPARE(s.treeViewWidth, treeViewWidth);
    QCOMPARE(s.columnNum, columnNum);
    QCOMPARE(s.columnWidths.size(), heldWidths);
}

void TestAppSettings::windowCorrection_data()
{
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expectedLeft");

    QTest::newRow("inside") << kDesktop << 100 << 640 << 100;
    // A left edge outside the desktop is moved to the desktop's left, 0.
    QTest::newRow("left of the desktop") << kDesktop << -100 << 640 << 0;
    // 1500 + 640 passes 1920, so left becomes 1920 - 640 = 1280.
    QTest::newRow("beyond the right edge") << kDesktop << 1500 << 640 << 1280;
    QTest::newRow("right edge exactly on it") << kDesktop << 1280 << 640 << 1280;
    // The right rule alone would give 1920 - 3000 = -1080, but the expected left is 0, so the left
    // edge wins.
    QTest::newRow("wider than the desktop, left rule first") << kDesktop << -10 << 3000 << 0;
    QTest::newRow("desktop left of the origin")
        << QRect(-1920, 0, 3840, 1080) << -500 << 640 << -500;
    // The desktop spans -1920 to 1920, so -3000 is clamped to -1920.
    QTest::newRow("beyond a shifted desktop's left")
        << QRect(-1920, 0, 3840, 1080) << -3000 << 640 << -1920;
    // A null rectangle turns correction off, and -3000 stays.
    QTest::newRow("no desktop known") << QRect() << -3000 << 640 << -3000;
}

void TestAppSettings::windowCorrection()
{
    QFETCH(QRect, desktop);
    QFETCH(int, left);
    QFETCH(int, width);
    QFETCH(int, expectedLeft);
    const QString path = iniWith(
        QStringLiteral("[Window]\nLeft=%1\nTop=5000\nWidth=%2\n").arg(left).arg(width).toUtf8());
    const AppSettings s = restored(path, nullptr, {desktop, 0, false});
    QCOMPARE(s.left, expectedLeft);
    // Only the left edge moves; the width is never changed.
    QCOMPARE(s.width, width);
    QCOMPARE(s.top, 5000); // never corrected vertically
}

void TestAppSettings::gridColumnDefaults_data()
{
    QTest::addColumn<int>("dropColumn"); // -1: all field names stored
    QTest::addColumn<bool>("dropAsEmpty");
    QTest::addColumn<bool>("defaultsApplied");
    QTest::newRow("all ten stored") << -1 << false << false;
    // A single missing field name replaces the names, titles and visibility of all ten columns
    // with the designed ones.
    QTest::newRow("FieldName_4 missing") << 4 << false << true;
    // A stored but empty name counts the same as a missing one.
    QTest::newRow("FieldName_9 present but empty") << 9 << true << true;
    QTest::newRow("FieldName_0 missing") << 0 << false << true;
}

void TestAppSettings::gridColumnDefaults()
{
    QFETCH(int, dropColumn);
    QFETCH(bool, dropAsEmpty);
    QFETCH(bool, defaultsApplied);

    // Custom names and titles, every column shown except column 1, widths 50+i.
    QByteArray text = "[DBGrid]\n";
    for (int i = 0; i < 10; ++i) {
        text += QStringLiteral("Visible_%1=%2\nColumns_%1=%3\n")
                    .arg(i)
                    .arg(i == 1 ? 0 : 1)
                    .arg(50 + i)
                    .toUtf8();
        if (i != dropColumn)
            text += QStringLiteral("FieldName_%1=MY_%1\n").arg(i).toUtf8();
        else if (dropAsEmpty)
            text += QStringLiteral("FieldName_%1=\n").arg(i).toUtf8();
        text += QString::fromUtf8("TitelCaption_%1=見出し%1\n").arg(i).toUtf8();
    }
    const AppSettings s = restored(iniWith(text));
    for (int i = 0; i < 10; ++i) {
        const AppSettings::GridColumn& c = s.gridColumns[i];
        QCOMPARE(c.width, 50 + i); // widths stay as read
        if (defaultsApplied) {
            QCOMPARE(c.fieldName, AppSettings::defaultGridField(i));
            QCOMPARE(c.title, AppSettings::defaultGridTitle(i));
            // Column 1 stays hidden because its stored Visible_1 is 0; the defaults hide columns
            // 0, 2 and 8 in addition and never show a column stored as hidden.
            const bool hidden = i == 0 || i == 1 || i == 2 || i == 8;
            QCOMPARE(c.visible, !hidden);
        } else {
            QCOMPARE(c.fieldName, QStringLiteral("MY_%1").arg(i));
            QCOMPARE(c.title, QString::fromUtf8("見出し%1").arg(i));
            QCOMPARE(c.visible, i != 1);
        }
    }
    QCOMPARE(AppSettings::defaultGridField(4), QStringLiteral("SENDER_ADDRESS"));
    QCOMPARE(AppSettings::defaultGridTitle(2), QString::fromUtf8("アカウント(POP)"));
    QCOMPARE(AppSettings::defaultGridField(9), QStringLiteral("MAILBODY"));
}

void TestAppSettings::serverPresentButEmpty()
{
    // A present but empty Server stays empty and makes embedded() true, while a missing key gives
    // localhost.
    const AppSettings empty = restored(iniWith("[MailDB]\nServer=\nDBPath=/d/m.fdb\n"));
    QCOMPARE(empty.server, QString());
    QVERIFY(empty.embedded());
    const AppSettings missing = restored(iniWith("[MailDB]\nDBPath=/d/m.fdb\n"));
    QCOMPARE(missing.server, QStringLiteral("localhost"));
    QVERIFY(!missing.embedded());
}

void TestAppSettings::homeFlagHoldsBackHomeFolderOnce()
{
    // Stored 0: the home folder is not written, HomeFlg is written as 1.
    const QString held = iniWith("[Condition]\nHomeFlg=0\nHomePath=/old/home\n");
    // The flag is read as stored, and the old folder is still loaded.
    AppSettings s = restored(held);
    QVERIFY(!s.homeFlg);
    QCOMPARE(s.homePath, QStringLiteral("/old/home"));
    s.homePath = QStringLiteral("/new/home");
    {
        IniFile fresh(m_dir.filePath(QStringLiteral("fresh-home.ini")));
        s.save(fresh, ParameterTable());
        // A held-back flag means the changed folder is dropped on this save.
        QVERIFY(!fresh.hasKey(QStringLiteral("Condition"), QStringLiteral("HomePath")));
        QCOMPARE(fresh.readString(QStringLiteral("Condition"), QStringLiteral("HomeFlg"), "x"),
                 QStringLiteral("1"));
    }
    {
        IniFile same(held);
        s.save(same, ParameterTable());
        QVERIFY(same.save());
    }
    // Saving into the held file set HomeFlg to 1 but left HomePath as it was, so the next start
    // sees the flag on and the old folder.
    const AppSettings next = restored(held);
    QVERIFY(next.homeFlg);
    QCOMPARE(next.homePath, QStringLiteral("/old/home"));

    // Flag set: written under the spelling HomePATH, the same key as HomePath.
    AppSettings t = next;
    t.homePath = QStringLiteral("/new/home");
    IniFile ini(held);
    t.save(ini, ParameterTable());
    QVERIFY(ini.save());
    QCOMPARE(restored(held).homePath, QStringLiteral("/new/home"));
    // A case-insensitive match finds exactly one key, so HomePATH replaced HomePath instead of
    // adding a second key.
    QCOMPARE(IniFile(held)
                 .keys(QStringLiteral("Condition"))
                 .filter(QRegularExpression(QStringLiteral("^homepath$"),
                                            QRegularExpression::CaseInsensitiveOption))
                 .size(),
             1);
    IniFile brandNew(m_dir.filePath(QStringLiteral("spelling.ini")));
    t.save(brandNew, ParameterTable());
    // A file without the key gets the HomePATH spelling.
    QVERIFY(brandNew.keys(QStringLiteral("Condition")).contains(QStringLiteral("HomePATH")));
}

void TestAppSettings::reconnectFlag_data()
{
    // Only absent, the marker, empty or 1 count as on; 0 and any other text count as off. The row
    // keeps the raw text, or the marker when nothing was stored.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("row");
    QTest::newRow("never stored") << QByteArray() << true << "Dummy Data";
    QTest::newRow("marker stored")
        << QByteArray("[Condition]\nReconnect=Dummy Data\n") << true << "Dummy Data";
    QTest::newRow("empty") << QByteArray("[Condition]\nReconnect=\n") << true << "";
    QTest::newRow("on") << QByteArray("[Condition]\nReconnect=1\n") << true << "1";
    QTest::newRow("off") << QByteArray("[Condition]\nReconnect=0\n") << false << "0";
    QTest::newRow("other text is off")
        << QByteArray("[Condition]\nReconnect=yes\n") << false << "yes";
}

void TestAppSettings::reconnectFlag()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, flag);
    QFETCH(QString, row);
    ParameterTable table;
    const AppSettings s = restored(iniWith(file), &table);
    QCOMPARE(s.reconnectFlg, flag);
    QCOMPARE(table.value(QStringLiteral("Reconnect")), row);
}

void TestAppSettings::listColumnWidthsBeyondHeld()
{
    QByteArray text = "[sListView]\nColumnNum=20\n";
    for (int i = 1; i <= 20; ++i)
        text += QStringLiteral("ColumnW%1=%2\n").arg(i).arg(i * 10).toUtf8();
    const QString path = iniWith(text);
    AppSettings s = restored(path);
    QCOMPARE(s.columnNum, 20);
    // 20 widths are stored but 17 are held, so the last held one is ColumnW17 = 170.
    QCOMPARE(s.columnWidths.size(), 17);
    QCOMPARE(s.columnWidths.last(), 170);
    s.columnWidths[0] = 999;
    IniFile ini(path);
    // The count is written back as 20, while only the held widths overwrite stored keys.
    s.save(ini, ParameterTable());
    QVERIFY(ini.save());
    const IniFile back(path);
    QCOMPARE(back.readInteger(QStringLiteral("sListView"), QStringLiteral("ColumnNum"), 0), 20);
    QCOMPARE(back.readInteger(QStringLiteral("sListView"), QStringLiteral("ColumnW1"), 0), 999);
    // Widths that are not held stay in the file as they were.
    QCOMPARE(back.readInteger(QStringLiteral("sListView"), QStringLiteral("ColumnW18"), 0), 180);
    QCOMPARE(back.readInteger(QStringLiteral("sListView"), QStringLiteral("ColumnW20"), 0), 200);

    // Fewer held widths than the count: the missing ones are written as 80.
    AppSettings t;
    t.columnNum = 4;
    t.columnWidths = {5};
    IniFile fresh(m_dir.filePath(QStringLiteral("widths.ini")));
    t.save(fresh, ParameterTable());
    QCOMPARE(fresh.readInteger(QStringLiteral("sListView"), QStringLiteral("ColumnW4"), 0), 80);
    // Widths are written only up to the count: ColumnW2 to ColumnW4 default to 80, and nothing is
    // written past the count.
    QVERIFY(!fresh.hasKey(QStringLiteral("sListView"), QStringLiteral("ColumnW5")));
}

void TestAppSettings::recipientChecks()
{
    const QString path = iniWith("[ADCondition]\nADRS0=1\nADRS2=1\nADRS3=1\n");
    // A count of 3 reads ADRS0 to ADRS2; the missing ADRS1 is false, and ADRS3, beyond the count,
    // is ignored.
    const AppSettings some = restored(path, nullptr, {kDesktop, 3, false});
    QCOMPARE(some.recipientChecks, (QList<bool>{true, false, true}));
    // One unchecked recipient selects the other caption.
    QCOMPARE(some.selectAllCaption(), QStringLiteral("全選択"));

    const AppSettings all =
        restored(iniWith("[ADCondition]\nADRS0=1\nADRS1=$1\n"), nullptr, {kDesktop, 2, false});
    QCOMPARE(all.recipientChecks, (QList<bool>{true, true}));
    QCOMPARE(all.selectAllCaption(), QStringLiteral("全解除"));
}

void TestAppSettings::themeFromCommandLine()
{
    const QString path = iniWith("[condition]\ntheme=3\n");
    // Section and key are stored in lower case and still found; readTheme reads the theme without
    // a full restore.
    QCOMPARE(AppSettings::readTheme(IniFile(path)), 3);
    QCOMPARE(restored(path).theme, 3);
    // The third context value forces theme 0 whatever the file holds.
    QCOMPARE(restored(path, nullptr, {kDesktop, 0, true}).theme, 0);
}

void TestAppSettings::parameterRowsAfterImport()
{
    const QString path = iniWith("[Condition]\nZOOM=120\nGPGPath=/usr/bin/gpg\n");
    ParameterTable table;
    AppSettings s = restored(path, &table);
    QCOMPARE(table.value(QStringLiteral("ZOOM")), QStringLiteral("120"));

    // An import replaced the rows: ZOOM dropped, a row of its own brought in.
    table.setRows({{"GPGPath", "/opt/gpg"}, {"Extra", QString::fromUtf8("追加")}});
    IniFile ini(path);
    // Save writes every row of the table, including Extra, which is not a designed key.
    s.save(ini, table);
    QVERIFY(ini.save());
    QCOMPARE(IniFile(path).readString(QStringLiteral("Condition"), QStringLiteral("Extra"), ""),
             QString::fromUtf8("追加"));

    // The next start shows only the designed rows; the dropped one returns
    // with its stored value.
    ParameterTable next;
    restored(path, &next);
    // Restore builds rows only for designed keys, so Extra is ignored even though it is in the
    // file.
    QCOMPARE(next.rows().size(), ParameterTable::designedKeys().size());
    QVERIFY(!next.contains(QStringLiteral("Extra")));
    QCOMPARE(next.value(QStringLiteral("ZOOM")), QStringLiteral("120"));
    // GPGPath comes back with the value the import wrote, not the one the file held first.
    QCOMPARE(next.value(QStringLiteral("GPGPath")), QStringLiteral("/opt/gpg"));
}

// Windows colour values keep red in the low byte: 0x123456 is red 0x56, green 0x34 and blue 0x12.
// Values with bits set above 0xFFFFFF give an invalid QColor.
void TestAppSettings::windowsColours_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("black") << 0 << QColor(0, 0, 0);
    QTest::newRow("red is the low byte") << 0x0000FF << QColor(255, 0, 0);
    QTest::newRow("blue is the third byte") << 0xFF0000 << QColor(0, 0, 255);
    QTest::newRow("mixed") << 0x123456 << QColor(0x56, 0x34, 0x12);
    QTest::newRow("system colour") << int(0xFF000008u) << QColor();
    QTest::newRow("none") << 0x1FFFFFFF << QColor();
}

void TestAppSettings::windowsColours()
{
    QFETCH(int, value);
    QFETCH(QColor, colour);
    QCOMPARE(AppSettings::colorFromWindows(value), colour);
    // Only valid colours are converted back, since an invalid one has no single value to return
    // to.
    if (colour.isValid())
        QCOMPARE(AppSettings::windowsFromColor(colour), value);
}

// No GUI application is created; these tests use only files and plain values.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
