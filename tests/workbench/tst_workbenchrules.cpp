/*
 * Data-driven tests check the workbench's rules without any window. FileMask decides which names a
 * list of masks lets through and refuses text made only of separators. BackupNaming builds a
 * backup name from the header, footer, delimiter and date settings, and tells when a name already
 * carries the identification. FileSelection sorts files on disk into kinds and adds them to a
 * pending list that has a size limit. IdentificationHistory cleans, orders and caps its entries.
 * Each `_data` slot adds rows that the slot of the same name reads back with QFETCH, and the file
 * tests build their files inside a QTemporaryDir.
 */
#include "workbench/BackupName.h"
#include "workbench/FileMask.h"
#include "workbench/FileSelection.h"
#include "workbench/IdentificationHistory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

/**
 * The workbench's rules without a window: which names the masks let
 * through, what a backup copy is called, which files may be collected and
 * how the identification history keeps its entries.
 */
class TestWorkbenchRules : public QObject
{
    Q_OBJECT

private slots:
    void maskTest_data();
    void maskTest();
    void masksOfSeparatorsOnly_data();
    void masksOfSeparatorsOnly();

    void targetName_data();
    void targetName();
    void alreadyMarked_data();
    void alreadyMarked();
    void delimiterChoices();

    void collectAllSkipsHiddenSystemAndFolders();
    void pickingOneByOne();
    void pickingStopsAtTheLimit();

    void historyEnterAndLeave_data();
    void historyEnterAndLeave();
    void historyKeepsTwenty();
    void historyEmptyEnterDeletesThePickedEntry();
    void safetyWarning();

private:
    // Creates or truncates a file holding one byte. If QVERIFY fails here it returns only from
    // this helper, so the calling test keeps running with the failure already recorded.
    static void touch(const QString& path)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};

void TestWorkbenchRules::maskTest_data()
{
    QTest::addColumn<QStringList>("masks");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");

    // Shared by the first rows; each row pairs a mask list with one name and the expected answer.
    const QStringList fdb{QStringLiteral("*.fdb")};
    // The lower-case mask matches the upper-case name, so the comparison ignores case.
    QTest::newRow("fdb mask, upper-case name") << fdb << "STORE.FDB" << true;
    QTest::newRow("fdb mask, x.fdb") << fdb << "x.fdb" << true;
    QTest::newRow("fdb mask, x.gdb") << fdb << "x.gdb" << false;
    // Blanks around the name are ignored before matching.
    QTest::newRow("fdb mask, name with blanks around") << fdb << "  a.fdb  " << true;
    // A "*.*" line anywhere in the list lets every name through, even one without a dot, as the
    // next row shows.
    QTest::newRow("fdb and all: anything") << QStringList{"*.fdb", "*.*"} << "notes.txt" << true;
    QTest::newRow("all alone") << QStringList{"*.*"} << "README" << true;
    // "*.*" still counts when it ends a longer line.
    QTest::newRow("all at the end of a longer line") << QStringList{"abc *.*"} << "x.y" << true;
    QTest::newRow("mask line trimmed") << QStringList{"   *.fdb   "} << "s.fdb" << true;
    // An empty list lets nothing through.
    QTest::newRow("no lines") << QStringList{} << "s.fdb" << false;
    // A line without the leading "*", a "?" pattern and an empty line never match.
    QTest::newRow("only other lines") << QStringList{"fdb", "?.fdb", ""} << "s.fdb" << false;
    QTest::newRow("second line matches") << QStringList{"*.gdb", "*.fdb"} << "s.fdb" << true;
    // Two letters: the name's last four characters must occur in "*.db".
    QTest::newRow("two-letter mask, ordinary name") << QStringList{"*.db"} << "store.db" << false;
    // The last four characters of "a*.db" are "*.db", which occurs in the mask, so it matches,
    // while "store.db" gives "e.db", which does not.
    QTest::newRow("two-letter mask, name ending like the mask")
        << QStringList{"*.db"} << "a*.db" << true;
    // A name shorter than four characters is checked whole: ".db" occurs in "*.db".
    QTest::newRow("two-letter mask, three-character name") << QStringList{"*.db"} << ".db" << true;
    // Masks with longer extensions match by the usual suffix, with no special case.
    QTest::newRow("four-letter extension") << QStringList{"*.html"} << "index.html" << true;
    QTest::newRow("four-letter extension, other name") << QStringList{"*.html"} << "x.xml" << false;
}

void TestWorkbenchRules::maskTest()
{
    QFETCH(QStringList, masks);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(FileMask::matches(masks, name), matches);
}

void TestWorkbenchRules::masksOfSeparatorsOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    // Empty text is not refused. Only text holding separators and nothing else is refused.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("one semicolon") << ";" << true;
    // Semicolons, blanks and a newline all count as separators.
    QTest::newRow("semicolons and blanks") << " ; ;\n;" << true;
    QTest::newRow("blanks only") << "   " << true;
    QTest::newRow("a mask") << "*.fdb" << false;
    // One real mask anywhere makes the text acceptable.
    QTest::newRow("a mask after semicolons") << ";;*.fdb" << false;
}

void TestWorkbenchRules::masksOfSeparatorsOnly()
{
    QFETCH(QString, text);
    QFETCH(bool, refused);
    QCOMPARE(FileMask::isOnlySeparators(text), refused);
}

void TestWorkbenchRules::targetName_data()
{
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("footer");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    const QString store = QStringLiteral("store.fdb");
    QTest::newRow("neither") << false << false << "_" << store << "store.fdb";
    // The header puts the trimmed identification and then the delimiter before the name.
    QTest::newRow("header only") << true << false << "_" << store << "【完了】_store.fdb";
    // The footer puts the delimiter and the date as yyyyMMdd before the extension: 2024-01-15
    // gives "_20240115".
    QTest::newRow("footer only") << false << true << "_" << store << "store_20240115.fdb";
    QTest::newRow("both") << true << true << "_" << store << "【完了】_store_20240115.fdb";
    // An empty delimiter joins the parts directly.
    QTest::newRow("both, no delimiter")
        << true << true << "" << store << "【完了】store20240115.fdb";
    QTest::newRow("both, hyphen") << true << true << "-" << store << "【完了】-store-20240115.fdb";
    QTest::newRow("both, blank") << true << true << " " << store << "【完了】 store 20240115.fdb";
    // A name without an extension gets the date at its very end.
    QTest::newRow("footer, no extension") << false << true << "_"
                                          << "STORE"
                                          << "STORE_20240115";
    // Only the last dot splits off the extension, so "a.tar.gz" keeps "a.tar" as its base.
    QTest::newRow("footer, two dots") << false << true << "_"
                                      << "a.tar.gz"
                                      << "a.tar_20240115.gz";
}

void TestWorkbenchRules::targetName()
{
    QFETCH(bool, header);
    QFETCH(bool, footer);
    QFETCH(QString, delimiter);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    BackupNaming naming;
    naming.header = header;
    naming.footer = footer;
    // Blanks on both sides test that targetName trims the identification. None of the expected
    // names show them.
    naming.identification = QStringLiteral("  【完了】 ");
    naming.delimiter = delimiter;
    // A fixed date keeps the footer rows reproducible.
    naming.date = QDate(2024, 1, 15);
    QCOMPARE(naming.targetName(file), expected);
}

void TestWorkbenchRules::alreadyMarked_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("identification");
    QTest::addColumn<bool>("marked");
    // A name counts as marked when it starts with the trimmed identification.
    QTest::newRow("marked") << "【完了】_old.fdb"
                            << "【完了】" << true;
    QTest::newRow("not marked") << "store.fdb"
                                << "【完了】" << false;
    QTest::newRow("identification trimmed") << "【完了】x"
                                            << " 【完了】 " << true;
    // The identification only counts at the start of the name.
    QTest::newRow("mark later in the name") << "x【完了】"
                                            << "【完了】" << false;
    // An empty identification marks nothing (every name would pass otherwise).
    QTest::newRow("empty identification") << "store.fdb"
                                          << "" << false;
    // Blanks trim down to an empty identification, which is handled like the empty row above.
    QTest::newRow("blank identification") << "store.fdb"
                                          << "  " << false;
}

void TestWorkbenchRules::alreadyMarked()
{
    QFETCH(QString, file);
    QFETCH(QString, identification);
    QFETCH(bool, marked);
    QCOMPARE(BackupNaming::isAlreadyMarked(file, identification), marked);
}

void TestWorkbenchRules::delimiterChoices()
{
    // Choices 0 to 3 map to underscore, hyphen, blank and no delimiter, and choiceForDelimiter
    // maps each one back.
    const QStringList delimiters{"_", "-", " ", ""};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(BackupNaming::delimiterForChoice(i), delimiters[i]);
        QCOMPARE(BackupNaming::choiceForDelimiter(delimiters[i]), i);
    }
    // A choice outside 0 to 3 gives a null QString.
    QCOMPARE(BackupNaming::delimiterForChoice(4), QString());
    QCOMPARE(BackupNaming::delimiterForChoice(-1), QString());
}

void TestWorkbenchRules::collectAllSkipsHiddenSystemAndFolders()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    touch(d.filePath("b.fdb"));
    touch(d.filePath("a.txt"));
    touch(d.filePath(".hidden"));
    QVERIFY(d.mkdir("sub"));
    // mkfifo creates a named pipe, which classify reports as System.
    QCOMPARE(::mkfifo(QFile::encodeName(d.filePath("pipe")).constData(), 0600), 0);
    // The link target "gone" is never created, so the link dangles.
    QVERIFY(QFile::link(d.filePath("gone"), d.filePath("dangling")));
    // Among the listed names are a folder, a pipe, a hidden file, a dangling link and a name with
    // nothing on disk. Only the two plain visible files survive collectAll.
    const QStringList listed{"sub", "a.txt", "pipe", ".hidden", "b.fdb", "dangling", "vanished"};
    QCOMPARE(FileSelection::collectAll(dir.path(), listed), (QStringList{"a.txt", "b.fdb"}));
    QCOMPARE(FileSelection::classify(d.filePath("pipe")), FileSelection::Kind::System);
    QCOMPARE(FileSelection::classify(d.filePath(".hidden")), FileSelection::Kind::Hidden);
    // A folder is classified as Missing, not as one of the file kinds.
    QCOMPARE(FileSelection::classify(d.filePath("sub")), FileSelection::Kind::Missing);
}

void TestWorkbenchRules::pickingOneByOne()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    touch(d.filePath("store.fdb"));
    touch(d.filePath(".hidden"));
    QCOMPARE(::mkfifo(QFile::encodeName(d.filePath("pipe")).constData(), 0600), 0);
    QVERIFY(d.mkdir("sub"));

    QStringList pending;
    using R = FileSelection::PickResult;
    // pick adds only the bare file name to pending, and only when it returns Added.
    QCOMPARE(FileSelection::pick(d.filePath("store.fdb"), pending), R::Added);
    // Picking the same path again reports AlreadyThere and adds no duplicate.
    QCOMPARE(FileSelection::pick(d.filePath("store.fdb"), pending), R::AlreadyThere);
    QCOMPARE(FileSelection::pick(d.filePath(".hidden"), pending), R::Hidden);
    QCOMPARE(FileSelection::pick(d.filePath("pipe"), pending), R::System);
    // A folder and a path with nothing behind it both give Ignored.
    QCOMPARE(FileSelection::pick(d.filePath("sub"), pending), R::Ignored);
    QCOMPARE(FileSelection::pick(d.filePath("none"), pending), R::Ignored);
    QCOMPARE(pending, QStringList{"store.fdb"});
    // statusText maps each pick result to the text the user is shown.
    QCOMPARE(FileSelection::statusText(R::AlreadyThere), QStringLiteral("すでに選択されています"));
    QCOMPARE(FileSelection::statusText(R::Added), QStringLiteral("選択されました"));
    QCOMPARE(FileSelection::statusText(R::Hidden), QStringLiteral("非表示ファイル"));
    QCOMPARE(FileSelection::statusText(R::System), QStringLiteral("システムファイル"));
    QCOMPARE(FileSelection::statusText(R::Unreadable), QStringLiteral("アトリビュートエラー"));
}

void TestWorkbenchRules::pickingStopsAtTheLimit()
{
    QTemporaryDir dir;
    touch(QDir(dir.path()).filePath("one-more.fdb"));
    QStringList pending;
    // Fills pending up to MaxPicked with made-up names, so the limit is reached without creating
    // files.
    for (int i = 0; i < FileSelection::MaxPicked; ++i)
        pending.append(QStringLiteral("f%1").arg(i));
    // A real, plain file is still refused once the list is full, and the list is left unchanged.
    QCOMPARE(FileSelection::pick(QDir(dir.path()).filePath("one-more.fdb"), pending),
             FileSelection::PickResult::ListFull);
    // The literal 1000 must agree with both MaxPicked and the number in the message below.
    QCOMPARE(pending.size(), 1000);
    QCOMPARE(FileSelection::listFullMessage(),
             QStringLiteral("選択ファイル数が1000になりました\r\nこれ以上選択できません"));
}

void TestWorkbenchRules::historyEnterAndLeave_data()
{
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // enter removes ASCII underscores and blanks from the typed text.
    QTest::newRow("enter strips underscore and blank") << true << "【済_み】 "
                                                       << "【済み】";
    // The full-width low line is removed too, along with the blank inside the text.
    QTest::newRow("enter strips full-width low line") << true << "＿新 規＿"
                                                      << "新規";
    // leave stores the text exactly as typed.
    QTest::newRow("leaving keeps both") << false << "【済_み】 "
                                        << "【済_み】 ";
    // The text is already one of the initial entries, so it moves to the front instead of being
    // added.
    QTest::newRow("enter of a known entry moves it up") << true << "【保護】"
                                                        << "【保護】";
}

void TestWorkbenchRules::historyEnterAndLeave()
{
    QFETCH(bool, enter);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    IdentificationHistory history;
    if (enter)
        QCOMPARE(history.enter(typed, -1), stored);
    else
        history.leave(typed);
    // The stored text comes first and appears once. The list grows from 4 to 5 entries only when
    // the text was new.
    QCOMPARE(history.entries().first(), stored);
    QCOMPARE(history.entries().count(stored), 1);
    QCOMPARE(history.entries().size(),
             IdentificationHistory::initialEntries().contains(stored) ? 4 : 5);
}

void TestWorkbenchRules::historyKeepsTwenty()
{
    IdentificationHistory history;
    // Thirty distinct entries go in, more than the history keeps.
    for (int i = 0; i < 30; ++i)
        history.enter(QStringLiteral("tag%1").arg(i), -1);
    // The list is capped at MaxEntries, with the newest entry first.
    QCOMPARE(history.entries().size(), IdentificationHistory::MaxEntries);
    QCOMPARE(history.entries().first(), QStringLiteral("tag29"));
    // Leaving with a text already in the full list moves it to the front without growing the list.
    history.leave(QStringLiteral("tag20"));
    QCOMPARE(history.entries().size(), 20);
    QCOMPARE(history.entries().count(QStringLiteral("tag20")), 1);
    QCOMPARE(history.entries().first(), QStringLiteral("tag20"));
    history.leave(QString()); // an empty text is not kept
    QCOMPARE(history.entries().first(), QStringLiteral("tag20"));
}

void TestWorkbenchRules::historyEmptyEnterDeletesThePickedEntry()
{
    IdentificationHistory history;
    // The text holds only separators and cleans to empty, so enter returns an empty string and
    // deletes the picked entry at index 1.
    QCOMPARE(history.enter(QStringLiteral(" _ ＿ "), 1), QString());
    // The remaining entries keep their order, including the empty initial entry.
    QCOMPARE(history.entries(), (QStringList{"【完了】", "【保護】", ""}));
    history.enter(QString(), 7); // nothing picked at that index: nothing goes
    QCOMPARE(history.entries().size(), 3);
}

void TestWorkbenchRules::safetyWarning()
{
    // needsSafetyWarning is true for the first mark tested here and false for the second.
    QVERIFY(IdentificationHistory::needsSafetyWarning(QStringLiteral("【安全】")));
    QVERIFY(!IdentificationHistory::needsSafetyWarning(QStringLiteral("【完了】")));
    QCOMPARE(IdentificationHistory::safetyWarning(), QStringLiteral("安全は使いません"));
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, since nothing here needs widgets. The moc include
// is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestWorkbenchRules)
#include "tst_workbenchrules.moc"
