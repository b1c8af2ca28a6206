/*
 * Tests how DataFolders picks one of three candidate folders, derives them from a process
 * environment and a program folder, and names the settings file after the executable; also tests
 * the two folder-copy functions. Every case works in its own subfolder of one temporary directory,
 * made by freshRoot, so rows never see each other's files. The first-start case combines
 * DataFolders with IniFile, AppSettings and ParameterTable. It checks that a missing settings file
 * yields defaults and that saving then creates the folder.
 */
#include "shell/AppSettings.h"
#include "shell/DataFolders.h"
#include "shell/IniFile.h"
#include "shell/ParameterTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDataFolders : public QObject
{
    Q_OBJECT

private:
    // Removed with everything under it when the test object is destroyed at the end of the run.
    QTemporaryDir m_dir;
    // Numbers the case folders; it is incremented before use, so the first folder is case1.
    int m_count = 0;

    // Returns a new, existing, empty folder on each call, so each data row of a test starts clean
    // even though m_dir is shared by all tests.
    QString freshRoot()
    {
        const QString root = m_dir.filePath(QStringLiteral("case%1").arg(++m_count));
        QDir().mkpath(root);
        return root;
    }

    // Creates any missing parent folders first, so nested fixtures such as sub/inner.txt need no
    // separate mkpath. A failed open aborts the whole run rather than letting a test pass on
    // absent input.
    static void touch(const QString& path, const QByteArray& content = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write fixture");
        f.write(content);
    }

    // Yields an empty array for a missing or unreadable file. The copy tests can tell that apart
    // from real content because every fixture they write holds non-empty text.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void locate_data();
    void locate();
    void environment_data();
    void environment();
    void settingsFileName_data();
    void settingsFileName();
    void firstStartInProgramConfigFolder();
    void copyFolderFiles();
    void copyFolderFilesOverwrite();
    void copyFromEmptyOrMissingSource();
};

// Precedence table: an existing per-user folder beats an existing common one, and the initial
// folder is the fallback whether or not it exists.
void TestDataFolders::locate_data()
{
    QTest::addColumn<bool>("perUser");
    QTest::addColumn<bool>("common");
    QTest::addColumn<QString>("expected");
    QTest::newRow("neither: initial folder") << false << false << "initial";
    QTest::newRow("common only") << false << true << "common";
    QTest::newRow("per-user only") << true << false << "user";
    QTest::newRow("both: per-user wins") << true << true << "user";
}

void TestDataFolders::locate()
{
    QFETCH(bool, perUser);
    QFETCH(bool, common);
    QFETCH(QString, expected);
    const QString root = freshRoot();
    const QString user = root + QStringLiteral("/user");
    const QString shared = root + QStringLiteral("/common");
    const QString initial = root + QStringLiteral("/initial");
    // Only the folders a row asks for are created; the initial one never is.
    if (perUser)
        QDir().mkpath(user);
    if (common)
        QDir().mkpath(shared);
    const DataFolders folders(user, shared, initial);
    QCOMPARE(folders.locate(), root + QLatin1Char('/') + expected);
    // Locating creates nothing.
    QCOMPARE(QFileInfo::exists(initial), false);
}

// An empty value leaves the variable unset. The rows show the rules: XDG_CONFIG_HOME gives the
// per-user folder, or HOME plus .config without it. The first XDG_CONFIG_DIRS entry gives the
// common one, or /etc/xdg without it, and relative entries are skipped. Without HOME there is no
// per-user folder at all. Each expected path ends in the same two-level subfolder.
void TestDataFolders::environment_data()
{
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("configDirs");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("perUser");
    QTest::addColumn<QString>("common");
    QTest::newRow("variables set") << "/x/conf"
                                   << "/y/one:/y/two"
                                   << "/home/u"
                                   << "/x/conf/Orvintel/Pomkari"
                                   << "/y/one/Orvintel/Pomkari";
    QTest::newRow("defaults") << ""
                              << ""
                              << "/home/u"
                              << "/home/u/.config/Orvintel/Pomkari"
                              << "/etc/xdg/Orvintel/Pomkari";
    // "rel/conf" is relative, so the HOME default is used; in "rel:/abs/dir" the first entry is
    // skipped and the absolute second one becomes the common folder.
    QTest::newRow("relative entries ignored") << "rel/conf"
                                              << "rel:/abs/dir"
                                              << "/home/u"
                                              << "/home/u/.config/Orvintel/Pomkari"
                                              << "/abs/dir/Orvintel/Pomkari";
    QTest::newRow("no home, no per-user folder") << ""
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "/etc/xdg/Orvintel/Pomkari";
}

void TestDataFolders::environment()
{
    QFETCH(QString, configHome);
    QFETCH(QString, configDirs);
    QFETCH(QString, home);
    QFETCH(QString, perUser);
    QFETCH(QString, common);
    // Starts empty rather than from the real process, so the test machine's own variables cannot
    // leak into the results.
    QProcessEnvironment env;
    if (!configHome.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    if (!configDirs.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), configDirs);
    if (!home.isEmpty())
        env.insert(QStringLiteral("HOME"), home);
    // The program folder ends with a slash, and the initial folder is expected as that folder plus
    // config with no doubled separator.
    const DataFolders folders = DataFolders::fromEnvironment(QStringLiteral("/opt/pomkari/"), env);
    QCOMPARE(folders.perUserFolder(), perUser);
    QCOMPARE(folders.commonFolder(), common);
    QCOMPARE(folders.initialFolder(), QStringLiteral("/opt/pomkari/config"));
}

// Only the file name counts: the last extension, if any, is replaced by .ini, and dots in folder
// names are ignored, e.g. pomkari.v2.bin becomes pomkari.v2.ini.
void TestDataFolders::settingsFileName_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Linux program") << "/usr/lib/pomkari/pomkari"
                                   << "pomkari.ini";
    QTest::newRow("Windows-style name") << "C:/Program/Pomkari.exe"
                                        << "Pomkari.ini";
    QTest::newRow("renamed copy") << "/opt/p/pomkari-test"
                                  << "pomkari-test.ini";
    QTest::newRow("only the last extension goes") << "/opt/p/pomkari.v2.bin"
                                                  << "pomkari.v2.ini";
    QTest::newRow("dot in the folder only") << "/opt/p.d/pomkari"
                                            << "pomkari.ini";
}

void TestDataFolders::settingsFileName()
{
    QFETCH(QString, executable);
    QFETCH(QString, expected);
    QCOMPARE(DataFolders::settingsFileName(executable), expected);
    // The path form joins the folder and the derived name with exactly one slash.
    QCOMPARE(DataFolders::settingsFilePath(QStringLiteral("/d/f"), executable),
             QStringLiteral("/d/f/") + expected);
}

void TestDataFolders::firstStartInProgramConfigFolder()
{
    // Neither folder exists: the data folder is the program folder's config
    // folder, and a first start restores the defaults from the missing file.
    const QString root = freshRoot();
    // Both XDG folders point to paths under the fresh root that are never created. Neither
    // candidate exists, so locate must fall back to the program folder's config.
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home-config"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root + QStringLiteral("/etc-xdg"));
    const QString program = root + QStringLiteral("/program/");
    const DataFolders folders = DataFolders::fromEnvironment(program, env);
    const QString data = folders.locate();
    QCOMPARE(data, root + QStringLiteral("/program/config"));
    const QString iniPath =
        DataFolders::settingsFilePath(data, program + QStringLiteral("pomkari"));
    QCOMPARE(iniPath, root + QStringLiteral("/program/config/pomkari.ini"));

    ParameterTable table;
    AppSettings s;
    // Restoring from a file that does not exist must leave the window at the default 50, 50, 640
    // by 480 and fill every table row with the placeholder text.
    s.restore(IniFile(iniPath), table, {QRect(0, 0, 1024, 768), 0, false});
    QCOMPARE(QRect(s.left, s.top, s.width, s.height), QRect(50, 50, 640, 480));
    for (const ParameterTable::Row& row : table.rows())
        QCOMPARE(row.second, QStringLiteral("Dummy Data"));

    // Closing writes the file there, creating the folder.
    IniFile out(iniPath);
    // AppSettings::save only fills the IniFile in memory; out.save is the call that puts the file
    // on disk.
    s.save(out, table);
    QVERIFY(out.save());
    QVERIFY(QFile::exists(iniPath));
}

// The plain copy skips names already present, so the destination's ini file keeps its old content.
// Files with a dollar sign, without an extension or starting with a dot are still copied; the
// subfolder is not.
void TestDataFolders::copyFolderFiles()
{
    const QString root = freshRoot();
    const QString src = root + QStringLiteral("/src");
    const QString dst = root + QStringLiteral("/dst");
    touch(src + QStringLiteral("/pomkari.ini"), "new ini");
    touch(src + QStringLiteral("/$MSK_List.Txt"), "masks");
    touch(src + QStringLiteral("/noext"), "plain");
    touch(src + QStringLiteral("/.hidden"), "hidden");
    touch(src + QStringLiteral("/sub/inner.txt"), "inner");
    touch(dst + QStringLiteral("/pomkari.ini"), "old ini");

    QVERIFY(CopyFolderFiles(src, dst));
    QCOMPARE(readAll(dst + QStringLiteral("/pomkari.ini")), QByteArray("old ini"));
    QCOMPARE(readAll(dst + QStringLiteral("/$MSK_List.Txt")), QByteArray("masks"));
    QCOMPARE(readAll(dst + QStringLiteral("/noext")), QByteArray("plain"));
    QCOMPARE(readAll(dst + QStringLiteral("/.hidden")), QByteArray("hidden"));
    QVERIFY(!QFileInfo::exists(dst + QStringLiteral("/sub")));
}

// The overwriting copy replaces the existing ini file, leaves the destination's other file alone
// and still skips subfolders.
void TestDataFolders::copyFolderFilesOverwrite()
{
    const QString root = freshRoot();
    const QString src = root + QStringLiteral("/src");
    const QString dst = root + QStringLiteral("/dst");
    touch(src + QStringLiteral("/pomkari.ini"), "new ini");
    touch(src + QStringLiteral("/sub/inner.txt"), "inner");
    touch(dst + QStringLiteral("/pomkari.ini"), "old ini");
    touch(dst + QStringLiteral("/other.txt"), "other");

    QVERIFY(CopyFolderFilesOverwrite(src, dst));
    QCOMPARE(readAll(dst + QStringLiteral("/pomkari.ini")), QByteArray("new ini"));
    QCOMPARE(readAll(dst + QStringLiteral("/other.txt")), QByteArray("other"));
    QVERIFY(!QFileInfo::exists(dst + QStringLiteral("/sub")));
    // Exactly the replaced ini file and the untouched other.txt remain. Hidden is included so that
    // a stray dot file would also be counted.
    QCOMPARE(QDir(dst).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A source holding only a subfolder, a missing source and an empty source path all report false.
void TestDataFolders::copyFromEmptyOrMissingSource()
{
    const QString root = freshRoot();
    const QString empty = root + QStringLiteral("/empty");
    QDir().mkpath(empty + QStringLiteral("/only-a-folder"));
    QVERIFY(!CopyFolderFiles(empty, root + QStringLiteral("/dst")));
    QVERIFY(!CopyFolderFiles(root + QStringLiteral("/missing"), root + QStringLiteral("/dst")));
    QVERIFY(!CopyFolderFilesOverwrite(QString(), root + QStringLiteral("/dst")));
}

QTEST_GUILESS_MAIN(TestDataFolders)
#include "tst_datafolders.moc"
