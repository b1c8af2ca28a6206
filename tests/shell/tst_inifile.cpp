/*
 * Tests IniFile, a profile-style settings reader and writer, and its integer parser. Reads must
 * follow fixed rules on case, spacing, number formats, length limits, encoding and duplicates.
 * Writes are held in memory until save, which leaves the file alone when nothing changed and keeps
 * foreign content and spelling. Save also adds new keys and sections in write order and creates
 * missing folders. All fixtures live in one FixtureFolder, so tests that reuse a file name remove
 * or rewrite it first; a last case checks the optional log of reads and writes.
 */
#include "FixtureFolder.h"
#include "shell/IniFile.h"

#include <QFile>
#include <QTest>

class TestIniFile : public QObject
{
    Q_OBJECT

private:
    // Shared by every test; file names differ per test, and a reused name is removed or
    // overwritten before use.
    FixtureFolder m_dir;

private slots:
    void readRules_data();
    void readRules();
    void parseInteger_data();
    void parseInteger();
    void nothingWrittenBeforeSave();
    void saveWithoutWritesTouchesNothing();
    void roundTrip_data();
    void roundTrip();
    void keepsWhatItDoesNotKnow();
    void newKeysAndSectionsInWriteOrder();
    void saveCreatesMissingFolder();
    void saveFailureIsReported();
    void accessLog();
};

// One row per profile rule: the file's text, the read call and its result.
void TestIniFile::readRules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("kind"); // "str", "int" or "bool"
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("expected");

    // One fixture serves the first five rows; Empty has an equals sign and nothing after it.
    const QByteArray base = "[Window]\nLeft=120\nEmpty=\nName=abc\n";
    QTest::newRow("missing key gives default") << base << "str"
                                               << "Window"
                                               << "Nope"
                                               << "dflt"
                                               << "dflt";
    QTest::newRow("missing section gives default") << base << "str"
                                                   << "Other"
                                                   << "Left"
                                                   << "dflt"
                                                   << "dflt";
    // A key that is present with an empty value returns that empty string, not the default.
    QTest::newRow("present but empty gives empty") << base << "str"
                                                   << "Window"
                                                   << "Empty"
                                                   << "dflt"
                                                   << "";
    QTest::newRow("section without case") << base << "int"
                                          << "WINDOW"
                                          << "Left"
                                          << "5"
                                          << "120";
    QTest::newRow("key without case") << base << "int"
                                      << "Window"
                                      << "lEfT"
                                      << "5"
                                      << "120";
    // Both key and value are trimmed, so the padded 12 reads as an integer and the key still
    // matches without regard to case.
    QTest::newRow("spaces around key and value") << QByteArray("[S]\n  Key  =  12  \n") << "int"
                                                 << "S"
                                                 << "key"
                                                 << "0"
                                                 << "12";
    QTest::newRow("spaces around section name") << QByteArray("[ S ]\nKey=3\n") << "int"
                                                << "s"
                                                << "Key"
                                                << "0"
                                                << "3";
    QTest::newRow("decimal negative") << QByteArray("[S]\nK=-42\n") << "int"
                                      << "S"
                                      << "K"
                                      << "0"
                                      << "-42";
    // $, 0x and 0X all mark hexadecimal: 1F is 31 and FF is 255.
    QTest::newRow("dollar hex") << QByteArray("[S]\nK=$1F\n") << "int"
                                << "S"
                                << "K"
                                << "0"
                                << "31";
    QTest::newRow("0x hex") << QByteArray("[S]\nK=0x1f\n") << "int"
                            << "S"
                            << "K"
                            << "0"
                            << "31";
    QTest::newRow("0X hex") << QByteArray("[S]\nK=0XFF\n") << "int"
                            << "S"
                            << "K"
                            << "0"
                            << "255";
    // Hex values wrap into a signed 32-bit int: FF000008 is 4278190088, and subtracting 2 to the
    // power 32 gives -16777208.
    QTest::newRow("hex colour pattern wraps to 32 bits")
        << QByteArray("[S]\nK=$FF000008\n") << "int"
        << "S"
        << "K"
        << "0"
        << "-16777208";
    // Text that is not a whole number yields the default instead of a partial value. This covers
    // trailing letters, a fraction, an empty value and a prefix with no digits.
    QTest::newRow("not an integer gives default") << QByteArray("[S]\nK=12abc\n") << "int"
                                                  << "S"
                                                  << "K"
                                                  << "77"
                                                  << "77";
    QTest::newRow("decimal fraction gives default") << QByteArray("[S]\nK=1.5\n") << "int"
                                                    << "S"
                                                    << "K"
                                                    << "77"
                                                    << "77";
    QTest::newRow("empty integer gives default") << QByteArray("[S]\nK=\n") << "int"
                                                 << "S"
                                                 << "K"
                                                 << "77"
                                                 << "77";
    QTest::newRow("bare prefix gives default") << QByteArray("[S]\nK=0x\n") << "int"
                                               << "S"
                                               << "K"
                                               << "77"
                                               << "77";
    // Unlike hex, decimal does not wrap: one above the int maximum 2147483647 is rejected, while
    // the lowest int is still accepted.
    QTest::newRow("decimal overflow gives default") << QByteArray("[S]\nK=2147483648\n") << "int"
                                                    << "S"
                                                    << "K"
                                                    << "77"
                                                    << "77";
    QTest::newRow("lowest integer") << QByteArray("[S]\nK=-2147483648\n") << "int"
                                    << "S"
                                    << "K"
                                    << "0"
                                    << "-2147483648";
    // Booleans are read as integers, so any non-zero value, hex included, is true. A word such as
    // yes or true is not a number, so it gives the default either way.
    QTest::newRow("bool 1") << QByteArray("[S]\nK=1\n") << "bool"
                            << "S"
                            << "K"
                            << "0"
                            << "1";
    QTest::newRow("bool 0") << QByteArray("[S]\nK=0\n") << "bool"
                            << "S"
                            << "K"
                            << "1"
                            << "0";
    QTest::newRow("bool any non-zero") << QByteArray("[S]\nK=-3\n") << "bool"
                                       << "S"
                                       << "K"
                                       << "0"
                                       << "1";
    QTest::newRow("bool hex") << QByteArray("[S]\nK=$10\n") << "bool"
                              << "S"
                              << "K"
                              << "0"
                              << "1";
    QTest::newRow("bool word gives default true") << QByteArray("[S]\nK=yes\n") << "bool"
                                                  << "S"
                                                  << "K"
                                                  << "1"
                                                  << "1";
    QTest::newRow("bool word gives default false") << QByteArray("[S]\nK=true\n") << "bool"
                                                   << "S"
                                                   << "K"
                                                   << "0"
                                                   << "0";
    // Values longer than 2047 characters are cut to 2047, and a value of exactly 2047 is kept
    // whole.
    QTest::newRow("string cut to 2047") << QByteArray("[S]\nK=") + QByteArray(3000, 'x') + "\n"
                                        << "str"
                                        << "S"
                                        << "K"
                                        << "" << QString(2047, QLatin1Char('x'));
    QTest::newRow("string of 2047 kept whole")
        << QByteArray("[S]\nK=") + QByteArray(2047, 'y') + "\n"
        << "str"
        << "S"
        << "K"
        << "" << QString(2047, QLatin1Char('y'));
    // After 2046 characters, the four-byte sequence becomes two UTF-16 units that would end at
    // 2048, past the limit. So the whole pair is dropped along with the tail rather than keeping
    // half of it.
    QTest::newRow("cut does not split a surrogate pair")
        << QByteArray("[S]\nK=") + QByteArray(2046, 'z') + "\xF0\x9F\x98\x80tail\n"
        << "str"
        << "S"
        << "K"
        << "" << QString(2046, QLatin1Char('z'));
    // Only the first equals sign splits key from value.
    QTest::newRow("value holding =") << QByteArray("[S]\nK=a=b\n") << "str"
                                     << "S"
                                     << "K"
                                     << ""
                                     << "a=b";
    // A pair of enclosing double quotes is removed and the spaces inside them are kept, which is
    // how outer spaces survive the trimming.
    QTest::newRow("enclosing quotes removed") << QByteArray("[S]\nK=\"  padded  \"\n") << "str"
                                              << "S"
                                              << "K"
                                              << ""
                                              << "  padded  ";
    QTest::newRow("Japanese UTF-8") << QByteArray("[S]\nK=日本語の件名\n") << "str"
                                    << "S"
                                    << "K"
                                    << "" << QString::fromUtf8("日本語の件名");
    // A leading UTF-8 byte-order mark is skipped, so the first section name still matches.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[S]\nK=9\n") << "int"
                                     << "S"
                                     << "K"
                                     << "0"
                                     << "9";
    QTest::newRow("CR LF lines") << QByteArray("[S]\r\nK=v\r\nL=w\r\n") << "str"
                                 << "S"
                                 << "K"
                                 << ""
                                 << "v";
    // Duplicates are compared without case, and the first key wins; the next row shows the same
    // for sections.
    QTest::newRow("first of two equal keys") << QByteArray("[S]\nK=first\nk=second\n") << "str"
                                             << "S"
                                             << "K"
                                             << ""
                                             << "first";
    QTest::newRow("first of two equal sections")
        << QByteArray("[S]\nK=first\n[s]\nK=second\n") << "str"
        << "S"
        << "K"
        << ""
        << "first";
    // Lines starting with a semicolon are comments; the two rows after it show that lines before
    // any header belong to no section and that a lookup stays within its own section.
    QTest::newRow("comment is no key") << QByteArray("[S]\n;K=commented\n") << "str"
                                       << "S"
                                       << "K"
                                       << "dflt"
                                       << "dflt";
    QTest::newRow("key before any section is ignored") << QByteArray("K=loose\n[S]\n") << "str"
                                                       << "S"
                                                       << "K"
                                                       << "dflt"
                                                       << "dflt";
    QTest::newRow("key of the next section not taken")
        << QByteArray("[S]\nA=1\n[T]\nK=2\n") << "str"
        << "S"
        << "K"
        << "dflt"
        << "dflt";
}

void TestIniFile::readRules()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, kind);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, defaultValue);
    QFETCH(QString, expected);

    // writeFile returns the path of the file it wrote, so each row reads its own freshly written
    // text.
    const IniFile ini(m_dir.writeFile(QStringLiteral("read.ini"), file));
    QString got;
    // For bool rows the default column holds 0 or 1, and the result is turned back into "1" or "0"
    // so all kinds compare as strings.
    if (kind == QLatin1String("str"))
        got = ini.readString(section, key, defaultValue);
    else if (kind == QLatin1String("int"))
        got = QString::number(ini.readInteger(section, key, defaultValue.toInt()));
    else
        got = ini.readBool(section, key, defaultValue.toInt() != 0) ? QStringLiteral("1")
                                                                    : QStringLiteral("0");
    QCOMPARE(got, expected);
}

// Direct parser cases: a plus sign is allowed, a minus may precede a $ prefix, and 32-bit hex
// wraps while 33 bits fail. Inner spaces, non-ASCII digits, a lone sign and overlong input also
// fail.
void TestIniFile::parseInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("plus sign") << "+7" << true << 7;
    QTest::newRow("negative hex") << "-$10" << true << -16;
    QTest::newRow("all ones hex") << "$FFFFFFFF" << true << -1;
    QTest::newRow("hex too wide") << "$100000000" << false << 0;
    QTest::newRow("inner space") << "1 2" << false << 0;
    QTest::newRow("full-width digits") << QString::fromUtf8("１２") << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("very long") << "123456789012345678901234567890" << false << 0;
}

void TestIniFile::parseInteger()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    int got = 0;
    QCOMPARE(IniFile::parseInteger(text, &got), ok);
    // On failure only the return value is checked, not what was stored.
    if (ok)
        QCOMPARE(got, value);
}

// Writes stay in memory, so the file is not created until save. Reads already see them, with names
// matched without case, and only a successful save clears isModified.
void TestIniFile::nothingWrittenBeforeSave()
{
    const QString path = m_dir.filePath(QStringLiteral("late.ini"));
    IniFile ini(path);
    ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
    ini.writeInteger(QStringLiteral("S"), QStringLiteral("N"), 3);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(ini.readString(QStringLiteral("s"), QStringLiteral("k"), QString()),
             QStringLiteral("v"));
    QVERIFY(ini.isModified());
    QVERIFY(ini.save());
    QVERIFY(QFile::exists(path));
    QVERIFY(!ini.isModified());
}

// Save with nothing written returns true without creating the file. After a mere read it rewrites
// nothing, so the CR LF endings, the comment and the spaces stay byte for byte.
void TestIniFile::saveWithoutWritesTouchesNothing()
{
    const QString missing = m_dir.filePath(QStringLiteral("never.ini"));
    IniFile none(missing);
    QVERIFY(none.save());
    QVERIFY(!QFile::exists(missing));

    const QByteArray content = "; hand-made\r\n[S]\r\n K = v \r\n";
    const QString path = m_dir.writeFile(QStringLiteral("kept.ini"), content);
    IniFile ini(path);
    (void)ini.readString(QStringLiteral("S"), QStringLiteral("K"), QString());
    QVERIFY(ini.save());
    QCOMPARE(FixtureFolder::readAll(path), content);
}

// Each value would be changed by plain reading: outer spaces, quotes, a semicolon, a bracket or an
// equals sign. Every one must come back unchanged, so the writer has to store them in a form the
// reader undoes.
void TestIniFile::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "C:/mail/archive";
    QTest::newRow("Japanese") << QString::fromUtf8("受信トレイ／２０２４年 メモ");
    QTest::newRow("empty") << "";
    QTest::newRow("outer spaces") << "  spaced  ";
    QTest::newRow("enclosing quotes") << "\"quoted\"";
    QTest::newRow("single quotes") << "'x'";
    QTest::newRow("lone quote") << "\"";
    QTest::newRow("equals and semicolon") << "a=b;c";
    QTest::newRow("brackets") << "[not a section]";
}

void TestIniFile::roundTrip()
{
    QFETCH(QString, value);
    const QString path = m_dir.filePath(QStringLiteral("round.ini"));
    // Every row uses the same path, so the previous row's file is removed first.
    QFile::remove(path);
    {
        IniFile ini(path);
        ini.writeString(QStringLiteral("Condition"), QStringLiteral("Value"), value);
        ini.writeString(QStringLiteral("Condition"), QStringLiteral("After"), QStringLiteral("z"));
        ini.writeInteger(QStringLiteral("Condition"), QStringLiteral("Number"), -16777208);
        ini.writeBool(QStringLiteral("Condition"), QStringLiteral("Yes"), true);
        ini.writeBool(QStringLiteral("Condition"), QStringLiteral("No"), false);
        QVERIFY(ini.save());
    }
    const IniFile back(path);
    // The value is read back under different case, which also checks name matching on a saved
    // file.
    QCOMPARE(back.readString(QStringLiteral("condition"), QStringLiteral("value"), "dflt"), value);
    QCOMPARE(back.readString(QStringLiteral("Condition"), QStringLiteral("After"), "dflt"),
             QStringLiteral("z"));
    QCOMPARE(back.readInteger(QStringLiteral("Condition"), QStringLiteral("Number"), 0), -16777208);
    QCOMPARE(back.readBool(QStringLiteral("Condition"), QStringLiteral("Yes"), false), true);
    QCOMPARE(back.readBool(QStringLiteral("Condition"), QStringLiteral("No"), true), false);
    // The raw text shows integers written in decimal and booleans as 1 and 0, each line ending in
    // a single line feed.
    const QByteArray text = FixtureFolder::readAll(path);
    QVERIFY(text.contains("Number=-16777208\n"));
    QVERIFY(text.contains("Yes=1\n"));
    QVERIFY(text.contains("No=0\n"));
}

void TestIniFile::keepsWhatItDoesNotKnow()
{
    const QByteArray before = "; written by hand\n"
                              "[Window]\n"
                              "LEFT=5\n"
                              "Unknown=keep me\n"
                              "\n"
                              "[Foreign]\n"
                              "X=1\n";
    const QString path = m_dir.writeFile(QStringLiteral("foreign.ini"), before);
    IniFile ini(path);
    // Section and key names match without case, so this updates LEFT instead of adding a new key.
    ini.writeInteger(QStringLiteral("window"), QStringLiteral("Left"), 77);
    ini.writeInteger(QStringLiteral("Window"), QStringLiteral("Top"), 9);
    QVERIFY(ini.save());
    // The existing key keeps its spelling and place; the new one goes after
    // the section's last key, before the blank line.
    QCOMPARE(FixtureFolder::readAll(path), QByteArray("; written by hand\n"
                                                      "[Window]\n"
                                                      "LEFT=77\n"
                                                      "Unknown=keep me\n"
                                                      "Top=9\n"
                                                      "\n"
                                                      "[Foreign]\n"
                                                      "X=1\n"));
}

// Sections and keys keep the order of their first write. A later write of the same key in
// different case updates it in place and keeps the first spelling.
void TestIniFile::newKeysAndSectionsInWriteOrder()
{
    const QString path = m_dir.filePath(QStringLiteral("order.ini"));
    QFile::remove(path);
    IniFile ini(path);
    ini.writeInteger(QStringLiteral("B"), QStringLiteral("two"), 2);
    ini.writeInteger(QStringLiteral("A"), QStringLiteral("one"), 1);
    ini.writeInteger(QStringLiteral("B"), QStringLiteral("three"), 3);
    ini.writeInteger(QStringLiteral("b"), QStringLiteral("TWO"), 22);
    QCOMPARE(ini.sections(), (QStringList{"B", "A"}));
    QCOMPARE(ini.keys(QStringLiteral("b")), (QStringList{"two", "three"}));
    QVERIFY(ini.save());
    // Sections are separated by one blank line, and the file ends right after the last key.
    QCOMPARE(FixtureFolder::readAll(path), QByteArray("[B]\ntwo=22\nthree=3\n\n[A]\none=1\n"));
}

void TestIniFile::saveCreatesMissingFolder()
{
    const QString path = m_dir.filePath(QStringLiteral("deep/er/config/pomkari.ini"));
    IniFile ini(path);
    ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
    // If save fails, the error string is printed with the failure.
    QVERIFY2(ini.save(), qPrintable(ini.errorString()));
    QVERIFY(QFile::exists(path));
}

void TestIniFile::saveFailureIsReported()
{
    // A regular file where the folder should be.
    const QString blocker = m_dir.writeFile(QStringLiteral("blocker"), "x");
    IniFile ini(blocker + QStringLiteral("/pomkari.ini"));
    ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
    // Save fails because the folder cannot be created. It must still describe the error and leave
    // the blocking file as it was.
    QVERIFY(!ini.save());
    QVERIFY(!ini.errorString().isEmpty());
    QCOMPARE(FixtureFolder::readAll(blocker), QByteArray("x"));
}

// With logging on, each read and write adds R or W plus section/key, in call order. The file need
// not exist, and a read of a missing key is logged too.
void TestIniFile::accessLog()
{
    IniFile ini(m_dir.filePath(QStringLiteral("log.ini")));
    ini.setAccessLogging(true);
    ini.readInteger(QStringLiteral("Window"), QStringLiteral("Left"), 0);
    ini.writeBool(QStringLiteral("Condition"), QStringLiteral("HomeFlg"), true);
    QCOMPARE(ini.accessLog(), (QStringList{"R Window/Left", "W Condition/HomeFlg"}));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
