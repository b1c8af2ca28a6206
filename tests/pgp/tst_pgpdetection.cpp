// Detection, names, command line, reconstruction and completion data of the
// OpenPGP support: everything that needs neither gpg nor a window.

#include "reading/pgp/GpgCommandLine.h"
#include "reading/pgp/GpgDecryptor.h"
#include "reading/pgp/GpgOutput.h"
#include "reading/pgp/GpgWorkFiles.h"
#include "reading/pgp/PgpDetection.h"
#include "shell/ParameterTable.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

// Test class for the OpenPGP functions whose results depend only on their arguments. Each _data
// slot fills a table of rows, and QtTest calls the slot of the same name once per row, fetching
// the columns by name.
class TestPgpDetection : public QObject
{
    Q_OBJECT

private slots:
    void inlineArmour_data();
    void inlineArmour();
    void armouredFile();
    void binaryEncrypted_data();
    void binaryEncrypted();
    void listRules_data();
    void listRules();
    void workFiles_data();
    void workFiles();
    void readInputName_data();
    void readInputName();
    void gpgPath_data();
    void gpgPath();
    void commandLine();
    void decodeOutput();
    void reconstruction_data();
    void reconstruction();
    void displayDelimiter();
    void looksLikeMessage_data();
    void looksLikeMessage();
    void displayCompletion();
    void saveCompletion();
    void proposedSaveName_data();
    void proposedSaveName();

private:
    // Scratch folder for the files made in gpgPath_data. It lives as long as the test object, so
    // the paths put into the rows are still valid when gpgPath runs.
    QTemporaryDir m_tmp;
};

// The opening armour line of an encrypted message, used to build rows. The signed-message line in
// the "no armour" row does not count as armour.
static const QString Armour = QStringLiteral("-----BEGIN PGP MESSAGE-----");

// Columns: the part's lines, whether armour is found, whether the ISO-2022-JP flag is set, and the
// index of the armour line (-1 when none is found). The rows show three things. Only the two lines
// after the armour are searched for a Charset header. Letter case and a leading "> " quote do not
// hide the armour. The first armour line alone decides.
void TestPgpDetection::inlineArmour_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("jis");
    QTest::addColumn<int>("line");

    QTest::newRow("no armour") << QStringList{"Hello", "-----BEGIN PGP SIGNED MESSAGE-----"}
                               << false << false << -1;
    QTest::newRow("utf-8") << QStringList{"Hi", Armour, "", "hQEMA"} << true << false << 1;
    QTest::newRow("charset next line")
        << QStringList{Armour, "Charset: ISO-2022-JP", "", "hQEMA"} << true << true << 0;
    QTest::newRow("charset on the line after")
        << QStringList{"x", Armour, "Version: GnuPG v2", "Charset: iso-2022-jp", ""} << true << true
        << 1;
    // Charset sits at index 3, three lines below the armour and beyond the two lines looked at, so
    // the flag stays false although armour is found.
    QTest::newRow("charset three lines down is not looked at")
        << QStringList{Armour, "Version: 1", "Comment: c", "Charset: ISO-2022-JP"} << true << false
        << 0;
    QTest::newRow("armour on the last line") << QStringList{"a", Armour} << true << false << 1;
    // Only one line follows the armour here. The search stops at the end of the list instead of
    // reading past it, and it still finds the charset.
    QTest::newRow("armour one before the last")
        << QStringList{Armour, "Charset: ISO-2022-JP"} << true << true << 0;
    QTest::newRow("letter case and quoting")
        << QStringList{"> -----begin pgp message-----", "charset: Iso-2022-Jp"} << true << true
        << 0;
    // The Charset header follows the second armour line, which is never examined, so jis is false
    // and the line is 0.
    QTest::newRow("first armour decides")
        << QStringList{Armour, "", Armour, "Charset: ISO-2022-JP"} << true << false << 0;
    QTest::newRow("empty part") << QStringList{} << false << false << -1;
}

// Every field of the result is compared, so each row also checks the flag and the line index when
// nothing is found.
void TestPgpDetection::inlineArmour()
{
    QFETCH(QStringList, lines);
    const auto found = PgpDetection::detectInlineArmour(lines);
    QTEST(found.found, "found");
    QTEST(found.JISFlg, "jis");
    QTEST(found.line, "line");
}

// isArmouredFile gets the header lines joined with CR LF, as they would stand in a file. A mail
// header that only mentions a PGP marker, without the full message line, is refused.
void TestPgpDetection::armouredFile()
{
    const QStringList header{Armour, "Version: GnuPG v2", "Charset: ISO-2022-JP"};
    const QStringList body{"hQEMA", "=abcd", "-----END PGP MESSAGE-----"};
    QVERIFY(PgpDetection::isArmouredFile(header.join("\r\n")));
    QVERIFY(!PgpDetection::isArmouredFile("From: a@b\r\nSubject: -----BEGIN PGP-----"));
    // armouredFileLines keeps the armour line, puts one empty line in place of the armour headers
    // ("Version", "Charset") and then appends the body. With this three-line header the result is
    // Armour, "" and then the three body lines.
    QCOMPARE(PgpDetection::armouredFileLines(header, body),
             (QStringList{Armour, "", "hQEMA", "=abcd", "-----END PGP MESSAGE-----"}));
    // The charset comes from the file's own armour headers, nothing else.
    QVERIFY(PgpDetection::armouredFileIsJis(header));
    QVERIFY(!PgpDetection::armouredFileIsJis({Armour, "Version: GnuPG v2"}));
}

// Each row gives the first bytes of a file and whether isBinaryEncrypted treats it as encrypted;
// the row captions name what the bytes are. Plain text and an empty array are not taken for
// encrypted.
void TestPgpDetection::binaryEncrypted_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("old format public-key session key") << QByteArray("\x85\x01\x0c", 3) << true;
    QTest::newRow("old format symmetric session key") << QByteArray("\x8c\x0d", 2) << true;
    QTest::newRow("new format public-key session key") << QByteArray("\xc1\x5e", 2) << true;
    QTest::newRow("new format symmetric session key") << QByteArray("\xc3\x0d", 2) << true;
    QTest::newRow("signature packet") << QByteArray("\x89\x01", 2) << false;
    QTest::newRow("text") << QByteArray("Hello") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestPgpDetection::binaryEncrypted()
{
    QFETCH(QByteArray, head);
    QTEST(PgpDetection::isBinaryEncrypted(head), "encrypted");
}

// Columns hold, for one attachment caption: the two command flags of the first list, whether a
// double click there decrypts, whether the second list opens the attachment, and whether it treats
// it as encrypted. The rows show that .asc, .gpg and .pgp match in any letter case, and that a dot
// in a folder part gives the name no extension.
void TestPgpDetection::listRules_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("openWith");
    QTest::addColumn<bool>("gnupg");
    QTest::addColumn<bool>("doubleClickDecrypts");
    QTest::addColumn<bool>("secondOpenable");
    QTest::addColumn<bool>("secondEncrypted");

    QTest::newRow("encrypted.asc") << "encrypted.asc" << true << true << true << false << true;
    QTest::newRow("msg.pgp") << "msg.pgp" << false << true << true << false << true;
    QTest::newRow("secret.GPG") << "secret.GPG" << false << true << true << false << true;
    // A caption without an extension is offered to GnuPG and decrypted by a double click in the
    // first list. The second list opens it as a plain attachment.
    QTest::newRow("encrypted without extension")
        << "encrypted" << false << true << true << true << false;
    QTest::newRow("data.dat") << "data.dat" << false << false << false << false << false;
    QTest::newRow("x.DAT") << "x.DAT" << false << false << false << false << false;
    QTest::newRow("report.pdf") << "report.pdf" << true << false << false << true << false;
    QTest::newRow("dot in folder part only")
        << "a.asc/readme" << true << false << false << true << false;
    // The first list's rules take ".ascii" like ".asc", but the second list's encrypted check
    // returns false for it.
    QTest::newRow("key.ascii") << "key.ascii" << true << true << true << true << false;
}

void TestPgpDetection::listRules()
{
    QFETCH(QString, caption);
    const auto c = PgpDetection::firstListCommands(caption);
    QTEST(c.OpenWith, "openWith");
    QTEST(c.GnuPG, "gnupg");
    QTEST(PgpDetection::firstListDoubleClickDecrypts(caption), "doubleClickDecrypts");
    QTEST(PgpDetection::secondListOpenable(caption), "secondOpenable");
    QTEST(PgpDetection::secondListEncrypted(caption), "secondEncrypted");
}

// Columns: the attachment name, the input file name that forName puts in the work folder, and the
// output name. The output name is "Dcr_" plus the name without its last extension plus ".txt".
void TestPgpDetection::workFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("asc") << "encrypted.asc"
                         << "encrypted.asc"
                         << "Dcr_encrypted.txt";
    QTest::newRow("no extension") << "encrypted"
                                  << "encrypted"
                                  << "Dcr_encrypted.txt";
    // Only the last extension goes: "a.b.gpg" loses ".gpg" and becomes "Dcr_a.b.txt".
    QTest::newRow("two dots") << "a.b.gpg"
                              << "a.b.gpg"
                              << "Dcr_a.b.txt";
    QTest::newRow("eml") << "mail 1.eml"
                         << "mail 1.eml"
                         << "Dcr_mail 1.txt";
    // Folder parts are stripped, with "/" here and with "\" in the next row, so only "passwd" is
    // kept inside the work folder.
    QTest::newRow("path in name") << "../../etc/passwd"
                                  << "passwd"
                                  << "Dcr_passwd.txt";
    QTest::newRow("windows path") << "C:\\x\\y.asc"
                                  << "y.asc"
                                  << "Dcr_y.txt";
    // A name that leaves nothing usable (".." or empty) is replaced by "noname" for both files.
    QTest::newRow("dot dot") << ".."
                             << "noname"
                             << "Dcr_noname.txt";
    QTest::newRow("empty") << ""
                           << "noname"
                           << "Dcr_noname.txt";
}

// forName joins the work folder and each file name with "/", so both fields are full paths.
void TestPgpDetection::workFiles()
{
    QFETCH(QString, name);
    const GpgWorkFiles files = GpgWorkFiles::forName("/data/mail_dat", name);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(files.MLItemFileStr, "/data/mail_dat/" + input);
    QCOMPARE(files.DcrMLItemFileStr, "/data/mail_dat/" + output);
}

// Columns: the file chosen in the open dialog, the message file read, the working copy (awk) in
// the work folder, and the expected base name. The name comes from the dialog if one was chosen,
// otherwise from the message file. If it would clash with the working copy, "PGP_" goes in front,
// and again if the prefixed name is taken too.
void TestPgpDetection::readInputName_data()
{
    QTest::addColumn<QString>("openDialog");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("awk");
    QTest::addColumn<QString>("expected");
    const QString md = "/d/mail_dat/";
    QTest::newRow("chosen in the open dialog") << "/home/u/in.eml"
                                               << "/home/u/in.eml"
                                               << ""
                                               << "in.eml";
    QTest::newRow("nothing chosen: the file read") << ""
                                                   << "/store/x/Message 1.eml"
                                                   << ""
                                                   << "Message 1.eml";
    QTest::newRow("nothing chosen, dropped: never the working copy")
        << "" << md + "drop.eml" << md + "drop.eml"
        << "PGP_drop.eml";
    // The dialog name "drop.eml" equals the working copy in mail_dat, so "PGP_" is put in front.
    QTest::newRow("chosen name equal to the working copy")
        << "/home/u/drop.eml" << md + "drop.eml" << md + "drop.eml"
        << "PGP_drop.eml";
    // The working copy is "Dcr_a.txt", the output name that input "a.eml" would get, so the input
    // becomes "PGP_a.eml".
    QTest::newRow("working copy named like the output")
        << "/home/u/a.eml" << md + "Dcr_a.txt" << md + "Dcr_a.txt"
        << "PGP_a.eml";
    // The message read is "PGP_b.eml" and the working copy is "b.eml". Both the base name and its
    // first prefixed form are in use, so a second prefix is added.
    QTest::newRow("both prefixed names taken") << "" << md + "PGP_b.eml" << md + "b.eml"
                                               << "PGP_PGP_b.eml";
    // With no name from anywhere, the result is "PGP_Message".
    QTest::newRow("no name at all") << ""
                                    << ""
                                    << ""
                                    << "PGP_Message";
}

void TestPgpDetection::readInputName()
{
    QFETCH(QString, openDialog);
    QFETCH(QString, message);
    QFETCH(QString, awk);
    QTEST(GpgWorkFiles::readInputName("/d/mail_dat", openDialog, message, awk), "expected");
}

// Columns: the GPGPath value, whether PATH holds a gpg, and the path usableGpgPath should return
// (empty when none is usable). The files are made here so the rows can name them.
void TestPgpDetection::gpgPath_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("gpgInPath");
    QTest::addColumn<QString>("expected");
    // A plain file with a blank in its name and no execute permission. The "existing file" row
    // accepts it, so a set path is only checked to be an existing file.
    QFile exe(m_tmp.filePath("my gpg"));
    QVERIFY(exe.open(QIODevice::WriteOnly));
    exe.close();
    // A folder that stands for PATH, holding an executable "gpg".
    QVERIFY(QDir().mkpath(m_tmp.filePath("bin")));
    QFile gpg(m_tmp.filePath("bin/gpg"));
    QVERIFY(gpg.open(QIODevice::WriteOnly));
    gpg.close();
    // Execute permission for the owner makes this the file that the lookup in PATH finds.
    QVERIFY(gpg.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString inPath = m_tmp.filePath("bin/gpg");

    // Nothing set: the gpg in PATH, and no path while there is none.
    for (const QString& unset : {QStringLiteral("Dummy Data"), QString(), QStringLiteral("   ")}) {
        // "Dummy Data", an empty value and blanks all count as unset. Each gives two rows, one
        // with a gpg in PATH and one without.
        QTest::addRow("'%s', gpg in PATH", qPrintable(unset)) << unset << true << inPath;
        QTest::addRow("'%s', no gpg in PATH", qPrintable(unset)) << unset << false << QString();
    }
    // What the user set is used as set, a gpg in PATH notwithstanding.
    QTest::newRow("missing file") << m_tmp.filePath("nothing") << true << QString();
    QTest::newRow("a folder") << m_tmp.path() << true << QString();
    QTest::newRow("existing file") << exe.fileName() << true << exe.fileName();
    QTest::newRow("existing file with blanks around")
        << "  " + exe.fileName() + " " << false << exe.fileName();
    // A bare name without a slash is looked up in PATH: "gpg" is found in bin, and an unknown name
    // yields an empty path.
    QTest::newRow("bare name from PATH") << "gpg" << true << inPath;
    QTest::newRow("bare name not in PATH") << "no-such-gpg-program" << true << QString();
}

void TestPgpDetection::gpgPath()
{
    QFETCH(QString, value);
    QFETCH(bool, gpgInPath);
    QFETCH(QString, expected);
    // PATH is set either to the bin folder or to a folder that was never made, so only the test's
    // gpg can be found. It is restored right after the call and before QCOMPARE. A failing
    // QCOMPARE returns from the slot and would otherwise leave PATH changed for later rows.
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(gpgInPath ? m_tmp.filePath("bin") : m_tmp.filePath("none")));
    ParameterTable table;
    table.setValue("GPGPath", value);
    const QString path = GpgCommandLine::usableGpgPath(table);
    qputenv("PATH", savedPath);
    QCOMPARE(path, expected);
    // The table keeps showing what the user set.
    QCOMPARE(table.value("GPGPath"), value);
}

// The folder has a blank and the name has quotes, so both the separate arguments and the joined
// text are checked. By the forName rule, "enc \"x\".asc" gives the output "Dcr_enc \"x\".txt".
void TestPgpDetection::commandLine()
{
    const GpgWorkFiles files = GpgWorkFiles::forName("/d/mail dat", "enc \"x\".asc");
    // Blanks around the program path are trimmed away.
    const GpgCommandLine cmd = GpgCommandLine::forFiles(" /usr/bin/gpg ", files);
    QCOMPARE(cmd.program, QString("/usr/bin/gpg"));
    // One argument per item: blanks and quotes in names reach gpg unchanged.
    QCOMPARE(cmd.arguments, (QStringList{"--output", "/d/mail dat/Dcr_enc \"x\".txt", "--quiet",
                                         "--decrypt", "/d/mail dat/enc \"x\".asc"}));
    // text() wraps each path argument in double quotes and leaves the quotes inside it as they
    // are; the options stay bare.
    QCOMPARE(cmd.text(), QString("/usr/bin/gpg --output \"/d/mail dat/Dcr_enc \"x\".txt\" "
                                 "--quiet --decrypt \"/d/mail dat/enc \"x\".asc\""));
}

// decode reads the bytes as ISO-2022-JP when its flag is true and as UTF-8 otherwise. A UTF-8
// byte-order mark in front is dropped.
void TestPgpDetection::decodeOutput()
{
    const QString japanese = QString::fromUtf8("日本語のテキスト\r\n二行目");
    QStringEncoder jis("ISO-2022-JP");
    QVERIFY(jis.isValid());
    const QByteArray jisBytes = jis.encode(japanese);
    QCOMPARE(GpgOutput::decode(jisBytes, true), japanese);
    QCOMPARE(GpgOutput::decode(japanese.toUtf8(), false), japanese);
    QCOMPARE(GpgOutput::decode("\xEF\xBB\xBF" + japanese.toUtf8(), false), japanese);
    // Read with the wrong charset the text is not what was written.
    QVERIFY(GpgOutput::decode(jisBytes, false) != japanese);
}

// Builds one MIME part, bounded by "--=-=-=", whose body is the base64 of inner, as a list of
// lines.
static QStringList exampleLines()
{
    // A decrypted body without MIME parts, as a mail program may write it.
    // Each replacement of "RemoveLF" is one pass from left to right, so three
    // line breaks in a row become two, not one.
    const QByteArray inner = "First line\r\n\r\n\r\nSecond\r\n\n\nThird\r\n";
    return {"--=-=-=",
            "Content-Type: text/plain",
            "Content-Transfer-Encoding: base64",
            "",
            QString::fromLatin1(inner.toBase64()),
            "--=-=-=--"};
}

// Columns: the lines, the delimiter prefix, the RemoveLF flag and the expected result. If a line
// starting with the delimiter is followed by a base64 transfer encoding, the base64 lines up to
// the next delimiter line are decoded into one string. Otherwise the lines come back unchanged.
void TestPgpDetection::reconstruction_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<bool>("removeLF");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("example") << exampleLines() << "--=-=" << false
                             << QStringList{"First line\r\n\r\n\r\nSecond\r\n\n\nThird\r\n"};
    // With RemoveLF, "\r\n\r\n\r\n" becomes "\r\n\r\n" and "\r\n\n\n" becomes "\r\n\n": each run
    // loses one line break.
    QTest::newRow("example with RemoveLF")
        << exampleLines() << "--=-=" << true
        << QStringList{"First line\r\n\r\nSecond\r\n\nThird\r\n"};
    // The decoded bytes are read as UTF-8, so the Japanese text comes back as written.
    QTest::newRow("japanese") << QStringList{"--=-=-=", "Content-Transfer-Encoding: base64", "",
                                             QString::fromUtf8("日本語").toUtf8().toBase64(),
                                             "--=-=-="}
                              << "--=-=" << false << QStringList{QString::fromUtf8("日本語")};
    const QStringList noBase64{"--=-=-=", "Content-Type: text/plain", "", "plain", "--=-=-="};
    QTest::newRow("no base64: unchanged") << noBase64 << "--=-=" << true << noBase64;
    const QStringList noDelimiter{"just", "text", "base64"};
    QTest::newRow("no delimiter: unchanged") << noDelimiter << "--=-=" << false << noDelimiter;
    // A base64 marker counts only between the first delimiter line and the next one. Here it
    // follows the second, so nothing is decoded.
    QTest::newRow("base64 after the second delimiter is not taken")
        << QStringList{"--=-=-=", "plain", "--=-=-=", "base64", "aGk="} << "--=-=" << false
        << QStringList{"--=-=-=", "plain", "--=-=-=", "base64", "aGk="};
    // Without a closing delimiter the base64 is decoded to the end of the list, so "aGVsbG8="
    // yields "hello".
    QTest::newRow("other delimiter")
        << QStringList{"##", "Content-Transfer-Encoding: base64", "", "aGVsbG8="} << "##" << false
        << QStringList{"hello"};
}

void TestPgpDetection::reconstruction()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, delimiter);
    QFETCH(bool, removeLF);
    // Every row uses the Save variant; displayDelimiter covers the Display one.
    QTEST(GpgOutput::reconstruct(lines, delimiter, GpgOutput::Variant::Save, removeLF), "expected");
}

// displayDelimiter looks for a quoted boundary parameter on the line after a multipart/alternative
// header and puts "--" in front. Here boundary "=-=abc=-=" gives "--=-=abc=-=", and the Display
// variant of reconstruct decodes by that delimiter.
void TestPgpDetection::displayDelimiter()
{
    const QStringList lines{"Content-Type: multipart/alternative;",
                            "\tboundary=\"=-=abc=-=\"",
                            "",
                            "--=-=abc=-=",
                            "Content-Transfer-Encoding: base64",
                            "",
                            QString::fromLatin1(QByteArray("shown").toBase64()),
                            "--=-=abc=-=--"};
    QCOMPARE(GpgOutput::displayDelimiter(lines, "--=-="), QString("--=-=abc=-="));
    QCOMPARE(GpgOutput::reconstruct(lines, "--=-=", GpgOutput::Variant::Display, false),
             QStringList{"shown"});
    // The save variant keeps to the parameter, which these lines do not hold.
    QCOMPARE(GpgOutput::reconstruct(lines, "##", GpgOutput::Variant::Save, false), lines);
    // Without a quoted boundary on the next line the parameter is used.
    QCOMPARE(GpgOutput::displayDelimiter({"multipart/alternative;", "boundary=x"}, "--=-="),
             QString("--=-="));
}

// Columns: the raw bytes and whether looksLikeMessage takes them for the start of a mail message.
// A header line or an mbox "From " line counts, also after a UTF-8 byte-order mark. Body text, a
// MIME delimiter, a non-ASCII word before a colon and empty input do not.
void TestPgpDetection::looksLikeMessage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("message");
    QTest::newRow("header") << QByteArray("Content-Type: text/plain\r\n\r\nx") << true;
    QTest::newRow("mbox line") << QByteArray("From a@b Sat Jan  1\n") << true;
    QTest::newRow("with BOM") << QByteArray("\xEF\xBB\xBFSubject: x\n") << true;
    QTest::newRow("plain text") << QByteArray("This is the message body.\n") << false;
    QTest::newRow("delimiter first") << QByteArray("--=-=-=\r\nContent-Type: x\r\n") << false;
    QTest::newRow("japanese") << QString::fromUtf8("日本語: です\n").toUtf8() << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestPgpDetection::looksLikeMessage()
{
    QFETCH(QByteArray, bytes);
    QTEST(GpgOutput::looksLikeMessage(bytes), "message");
}

// Seven parts, each with: whether it is an attachment, its content type, its file name, its lines
// and its index. There are two text/plain and two text/html parts, to check that only the first of
// each kind is used. Three attachments fill the second list.
static DecryptedContent sampleContent()
{
    DecryptedContent c;
    c.parts = {{false, "text/plain; charset=utf-8", "", {"Hello", "World"}, 0},
               {false, "text/html; charset=utf-8", "", {"<p>Hello</p>"}, 1},
               {true, "application/pdf", "report.pdf", {}, 2},
               {false, "text/plain", "", {"second text"}, 3},
               {false, "text/html", "", {"<p>second</p>"}, 4},
               {true, "application/pgp-signature", "OpenPGP_signature", {}, 5},
               {true, "application/octet-stream", "readme", {}, 6}};
    return c;
}

void TestPgpDetection::displayCompletion()
{
    // The text is the first text/plain part's lines joined with "\n", and the HTML is the first
    // text/html part; parts 3 and 4 are not shown. Only the three attachment parts reach the
    // second list, in order, each carrying its own index.
    const auto d = GpgDecryptor::displayCompletion(sampleContent(), "--=-=", false);
    QVERIFY(d.hasText);
    QCOMPARE(d.text, QString("Hello\nWorld"));
    QVERIFY(d.hasHtml);
    QCOMPARE(d.html, QString("<p>Hello</p>"));
    QCOMPARE(d.secondList.size(), 3);
    QCOMPARE(d.secondList[0].caption, QString("report.pdf"));
    QCOMPARE(d.secondList[0].iconExtension, QString(".pdf"));
    QCOMPARE(d.secondList[1].caption, QString("OpenPGP_signature"));
    QCOMPARE(d.secondList[1].iconExtension, QString("dat"));
    QCOMPARE(d.secondList[2].iconExtension, QString(".dat"));
    // Each item stands for its own part.
    QCOMPARE(d.secondList[0].part, 2);
    QCOMPARE(d.secondList[1].part, 5);
    QCOMPARE(d.secondList[2].part, 6);

    // A result with no parts falls back to reconstructing bodyLines. With RemoveLF set, the line
    // ends come out as "\n", so the example's inner text becomes "First
    // line\n\nSecond\n\nThird\n".
    DecryptedContent noParts;
    noParts.bodyLines = exampleLines();
    const auto r = GpgDecryptor::displayCompletion(noParts, "--=-=", true);
    QVERIFY(r.hasText);
    QVERIFY(!r.hasHtml);
    QVERIFY(r.secondList.isEmpty());
    QCOMPARE(r.text, QString("First line\n\nSecond\n\nThird\n"));
}

// saveCompletionLines returns the lines of the first text/plain part, and an HTML part alone gives
// an empty list. Without parts it reconstructs bodyLines and keeps CR LF, unlike the display text.
void TestPgpDetection::saveCompletion()
{
    QCOMPARE(GpgDecryptor::saveCompletionLines(sampleContent(), "--=-=", false),
             (QStringList{"Hello", "World"}));
    DecryptedContent onlyHtml;
    onlyHtml.parts = {{false, "text/html", "", {"<p>x</p>"}}};
    QCOMPARE(GpgDecryptor::saveCompletionLines(onlyHtml, "--=-=", false), QStringList());
    DecryptedContent noParts;
    noParts.bodyLines = exampleLines();
    QCOMPARE(GpgDecryptor::saveCompletionLines(noParts, "--=-=", true),
             QStringList{"First line\r\n\r\nSecond\r\n\nThird\r\n"});
}

// Columns: the attachment caption and the file name the save dialog proposes, with ".txt" in place
// of the last extension. A "/" in the caption becomes "_", text before a "\" is dropped, and an
// empty caption gives "noname.txt".
void TestPgpDetection::proposedSaveName_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expected");
    QTest::newRow("asc") << "encrypted.asc"
                         << "encrypted.txt";
    QTest::newRow("slash") << "PGP/MIME version.asc"
                           << "PGP_MIME version.txt";
    QTest::newRow("no extension") << "encrypted"
                                  << "encrypted.txt";
    QTest::newRow("backslash") << "..\\x.gpg"
                               << "x.txt";
    QTest::newRow("empty") << ""
                           << "noname.txt";
}

void TestPgpDetection::proposedSaveName()
{
    QFETCH(QString, caption);
    QTEST(GpgDecryptor::proposedSaveName(caption), "expected");
}

// Runs the slots with a core application only, since nothing here needs a window.
QTEST_GUILESS_MAIN(TestPgpDetection)
#include "tst_pgpdetection.moc"
