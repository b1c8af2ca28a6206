/*
 * Runs TnefAttachmentParser, through the parseInto helper, over streams built with tnefbuild's
 * Stream and Properties, each into a fresh QTemporaryDir. Each test then checks which files
 * appear, the order in which writtenFiles lists them, their bytes and the error text. The cases
 * cover how a name is chosen and numbered when it is taken, where message bodies go, that files
 * written before a fault are kept, how hostile names and symbolic links are handled, and that
 * nothing lands outside the destination. The last two tests cover AttachmentInfo::plainFileName
 * and the extractTnefFile wrapper, which returns full paths and an ok flag instead of throwing.
 */
#include "TnefStreamBuilder.h"
#include "TnefTestSupport.h"

#include "tnef/AttachmentInfo.h"
#include "tnef/TnefAttachmentParser.h"
#include "tnef/TnefExtraction.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tnefbuild;

namespace {

// 16 header characters plus 5000 filler bytes, 5016 bytes in all, so a mismatch in any part of a
// larger file shows up in a byte compare.
const QByteArray PdfBytes = QByteArray("%PDF-1.4 report ") + QByteArray(5000, 'r');

/** Message properties with a plain-text body "Hello" (8-bit, terminator, padding). */
Stream& addPlainBody(Stream& s, const QByteArray& text = "Hello")
{
    // The body is expected on disk as "Hello\0\0\0": five characters, one terminator and two bytes
    // of padding, 8 bytes in all.
    Properties p;
    p.string8(0x0037, "Subject").string8(PidBody, text);
    return s.attribute(Message, MapiProperties, p.bytes());
}

/** The usual stream: version, code page, a plain-text body and report.pdf. */
QByteArray reportStream()
{
    // Version and code page come first, then the message list holding the body, then the whole
    // attachment. So Body.txt is written before report.pdf and writtenFiles lists it first.
    Stream s;
    s.version().codePage(1252);
    addPlainBody(s);
    addAttachment(s, "REPORT~1.PDF", "report.pdf", PdfBytes);
    return s.bytes();
}

// A missing file reads as "<missing>" rather than as empty, so it never matches expected content,
// not even an empty expectation.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// QVERIFY in a void helper only returns from the helper. The calling test goes on, and its later
// compares then fail.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Hidden and System entries are included so dot files and symbolic links are counted. The names
// are sorted so the list does not depend on directory order.
QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                               QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

/** Parses @p bytes into @p folder (with its trailing "/"); returns the error, if any. */
QString parseInto(const QByteArray& bytes, const QString& folder, QStringList* written = nullptr)
{
    // QBuffer needs a non-const QByteArray, so the const input is copied.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TnefAttachmentParser parser;
    // Any TnefException becomes its message, and success gives an empty string. writtenFiles is
    // read afterwards either way, so a failed parse still reports what it wrote before the fault.
    const QString error = tnefErrorOf([&] { parser.parse(&buffer, folder); });
    if (written) {
        written->clear();
        // Only base names are kept, in write order, so the tests compare them with lists that do
        // not depend on the temporary path.
        for (const QString& path : parser.writtenFiles())
            *written << QFileInfo(path).fileName();
    }
    return error;
}

} // namespace

class TestTnefAttachmentParser : public QObject
{
    Q_OBJECT

private slots:
    void attachmentAndBody();
    void uniqueNames_data();
    void uniqueNames();
    void secondParseIntoTheSameFolder();
    void untitledExistsBeforeTheParse();
    void namesCarryOverWithoutData();
    void bodies_data();
    void bodies();
    void dataObjectInPropertyList();
    void notTnef();
    void damagedEnd_data();
    void damagedEnd();
    void refusedNameKeepsTemporaryName();
    void hostileNames_data();
    void hostileNames();
    void danglingLinkIsNotFollowed();
    void plainFileName_data();
    void plainFileName();
    void extractTnefFile();
};

void TestTnefAttachmentParser::attachmentAndBody()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QStringList written;
    QCOMPARE(parseInto(reportStream(), folder, &written), QString());
    QCOMPARE(entries(folder), QStringList({"Body.txt", "report.pdf"}));
    QCOMPARE(written, QStringList({"Body.txt", "report.pdf"}));
    // writtenFiles is in write order while entries() is sorted. They agree here only because
    // "Body.txt" sorts before "report.pdf".
    QCOMPARE(readFile(folder + "report.pdf"), PdfBytes);
    // The body as it stands: terminator and padding included.
    QCOMPARE(readFile(folder + "Body.txt"), QByteArray("Hello\0\0\0", 8));
}

void TestTnefAttachmentParser::uniqueNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QByteArray>("shortName");
    QTest::addColumn<QString>("longName");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("expected");

    // Expected names show the rule. The long name is used if free. Otherwise a number goes into
    // the short name before its extension, so REPORT~1.PDF becomes REPORT~11.PDF, and
    // REPORT~12.PDF if that is taken too. Without a short name the number stands alone as "1", "2"
    // and so on.
    QTest::newRow("long name free") << QStringList() << QByteArray("REPORT~1.PDF") << "report.pdf"
                                    << QByteArray("REPORT~1.PDF") << "report.pdf";
    QTest::newRow("long name taken: number on the short name")
        << QStringList{"report.pdf"} << QByteArray("REPORT~1.PDF") << "report.pdf"
        << QByteArray("REPORT~1.PDF") << "REPORT~11.PDF";
    QTest::newRow("long name and first number taken")
        << QStringList{"report.pdf", "REPORT~11.PDF"} << QByteArray("REPORT~1.PDF") << "report.pdf"
        << QByteArray() << "REPORT~12.PDF";
    QTest::newRow("taken, no short name: 1")
        << QStringList{"report.pdf"} << QByteArray() << "report.pdf" << QByteArray() << "1";
    QTest::newRow("taken, no short name, 1 taken: 2")
        << QStringList{"report.pdf", "1"} << QByteArray() << "report.pdf" << QByteArray() << "2";
    QTest::newRow("short name only")
        << QStringList() << QByteArray("NOTES.TXT") << QString() << QByteArray() << "NOTES.TXT";
    QTest::newRow("short name without extension")
        << QStringList{"notes"} << QByteArray("NOTES") << "notes" << QByteArray() << "NOTES1";
    // With a leading dot only, the expected result ".profile1.profile" repeats the whole name as
    // the extension after the number.
    QTest::newRow("short name with only a leading dot")
        << QStringList{"x"} << QByteArray(".profile") << "x" << QByteArray() << ".profile1.profile";
    // A title alone gets ".dat" appended. When that name is taken the fallback is the bare number
    // "1", not a numbered title.
    QTest::newRow("title only: memo.dat")
        << QStringList() << QByteArray() << QString() << QByteArray("memo") << "memo.dat";
    QTest::newRow("title taken") << QStringList{"memo.dat"} << QByteArray() << QString()
                                 << QByteArray("memo") << "1";
    QTest::newRow("no name at all: Untitled.dat")
        << QStringList() << QByteArray() << QString() << QByteArray() << "Untitled.dat";
    // A folder is no file, so its name is chosen; the move onto it fails
    // and the data keeps its temporary name.
    QTest::newRow("a folder of that name does not count")
        << QStringList{"report.pdf/"} << QByteArray() << "report.pdf" << QByteArray()
        << "Untitled.dat";
}

void TestTnefAttachmentParser::uniqueNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QByteArray, shortName);
    QFETCH(QString, longName);
    QFETCH(QByteArray, title);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    for (const QString& name : existing) {
        // A trailing "/" in the existing list makes a folder instead of a file, which the last
        // data row uses.
        if (name.endsWith('/'))
            QVERIFY(QDir().mkpath(folder + name));
        else
            writeFile(folder + name, "old " + name.toUtf8());
    }

    Stream s;
    // renderData starts the attachment, then the optional title and the data follow. The name
    // properties come last, so the name is chosen only after the data has been written under a
    // temporary name.
    s.renderData();
    if (!title.isEmpty())
        s.title(title);
    s.data(PdfBytes);
    Properties p;
    if (!shortName.isEmpty())
        p.string8(PidAttachFilename, shortName);
    if (!longName.isEmpty())
        p.unicode(PidAttachLongFilename, longName);
    s.attribute(Attachment, AttachmentProps, p.bytes());

    QStringList written;
    const QString error = parseInto(s.bytes(), folder, &written);
    QCOMPARE(error, QString());
    QCOMPARE(written, QStringList{expected});
    QCOMPARE(readFile(folder + expected), PdfBytes);
    // Files that existed beforehand must keep their old content, so no name choice may overwrite
    // an existing file.
    for (const QString& name : existing) {
        if (!name.endsWith('/'))
            QCOMPARE(readFile(folder + name), "old " + name.toUtf8());
    }
    // Exactly one new entry is allowed. Any temporary file left beside the final one would make
    // the count too high.
    QCOMPARE(entries(folder).size(), existing.size() + 1);
}

void TestTnefAttachmentParser::secondParseIntoTheSameFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QCOMPARE(parseInto(reportStream(), folder), QString());
    QStringList written;
    QCOMPARE(parseInto(reportStream(), folder, &written), QString());
    // Body.txt is taken and nothing is known at message level: the body is "1".
    QCOMPARE(written, QStringList({"1", "REPORT~11.PDF"}));
    QCOMPARE(entries(folder), QStringList({"1", "Body.txt", "REPORT~11.PDF", "report.pdf"}));
    QCOMPARE(readFile(folder + "1"), QByteArray("Hello\0\0\0", 8));
    QCOMPARE(readFile(folder + "REPORT~11.PDF"), PdfBytes);
}

void TestTnefAttachmentParser::untitledExistsBeforeTheParse()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    writeFile(folder + "Untitled.dat", "mine");
    // Neither attachment has a short name or title while its data is written. The pre-existing
    // Untitled.dat must stay untouched.
    Stream s;
    // The first attachment never gets a name record, yet its data must still survive under a
    // numbered name.
    s.renderData().data("first");
    s.renderData().data("second");
    Properties p;
    p.unicode(PidAttachLongFilename, "second.txt");
    s.attribute(Attachment, AttachmentProps, p.bytes());
    QStringList written;
    QCOMPARE(parseInto(s.bytes(), folder, &written), QString());
    // No short name is known while the data is written, so the data goes to "1".
    QCOMPARE(written, QStringList({"1", "second.txt"}));
    QCOMPARE(readFile(folder + "Untitled.dat"), QByteArray("mine"));
    QCOMPARE(readFile(folder + "1"), QByteArray("first"));
    QCOMPARE(readFile(folder + "second.txt"), QByteArray("second"));
}

void TestTnefAttachmentParser::namesCarryOverWithoutData()
{
    // An attachment that brings no data leaves its names to the next one.
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // The first renderData opens an attachment with no data. The name record that follows it is
    // expected to apply to the data of the second attachment.
    Stream s;
    s.renderData();
    s.attribute(Attachment, AttachmentProps,
                Properties().unicode(PidAttachLongFilename, "ghost.txt").bytes());
    s.renderData().data("real");
    QStringList written;
    QCOMPARE(parseInto(s.bytes(), folder, &written), QString());
    // Only one file is listed, so the attachment without data writes nothing.
    QCOMPARE(written, QStringList({"ghost.txt"}));
}

void TestTnefAttachmentParser::bodies_data()
{
    QTest::addColumn<quint16>("id");
    QTest::addColumn<quint16>("type");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    // Fifteen bytes with the terminator. The expected file adds one zero byte, making 16, a
    // multiple of four like "Hi\0" padded to "Hi\0\0".
    const QByteArray html("<html>x</html>\0", 15);
    QTest::newRow("8-bit text") << PidBody << quint16(0x001E) << QByteArray("Hi\0", 3) << "Body.txt"
                                << QByteArray("Hi\0\0", 4) << QString();
    QTest::newRow("unicode text") << PidBody << quint16(0x001F) << utf16("Hé") << "Body.txt"
                                  << utf16("Hé") + QByteArray(2, '\0') << QString();
    QTest::newRow("html as binary")
        << PidBodyHtml << quint16(0x0102) << html << "Body.html" << html + '\0' << QString();
    QTest::newRow("compressed rtf")
        << PidRtfCompressed << quint16(0x0102) << QByteArray("LZFu-bytes!!", 12)
        << "RtfCompressed.dat" << QByteArray("LZFu-bytes!!", 12) << QString();
    // A long or object value cannot be a body and must end the parse with the body error. The
    // value column is unused for the long row.
    QTest::newRow("long body") << PidBody << quint16(0x0003) << QByteArray() << QString()
                               << QByteArray() << "Invalid tnef format for the message body";
    QTest::newRow("object body") << PidBodyHtml << quint16(0x000D) << QByteArray("x") << QString()
                                 << QByteArray() << "Invalid tnef format for the message body";
}

void TestTnefAttachmentParser::bodies()
{
    QFETCH(quint16, id);
    QFETCH(quint16, type);
    QFETCH(QByteArray, value);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    Stream s;
    // A first message list writes a body that must survive a later fault.
    s.attribute(Message, MapiProperties, Properties().string8(PidBodyHtml, "<p>").bytes());
    Properties p;
    // A long value is written by longValue, since variable() takes the type and raw bytes for the
    // other rows.
    if (type == 0x0003)
        p.longValue(id, 1);
    else
        p.variable(type, id, value);
    s.attribute(Message, MapiProperties, p.bytes());
    addAttachment(s, "A.TXT", "a.txt", "attachment");

    // Both the fault and the success cases must leave the earlier Body.html intact.
    QCOMPARE(parseInto(s.bytes(), folder), error);
    QCOMPARE(readFile(folder + "Body.html"), QByteArray("<p>\0", 4));
    if (error.isEmpty()) {
        const QString name = file == "Body.html" ? QStringLiteral("1") : file;
        QCOMPARE(readFile(folder + name), content);
        QCOMPARE(readFile(folder + "a.txt"), QByteArray("attachment"));
    } else {
        // On the body error, the attachment after the faulty list must not be written, so only
        // Body.html remains.
        QCOMPARE(entries(folder), QStringList{"Body.html"});
    }
}

void TestTnefAttachmentParser::dataObjectInPropertyList()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // An object value: the 16-byte prefix is expected to be dropped, leaving only "embedded" in
    // the file.
    const QByteArray object = QByteArray(16, 'G') + "embedded";
    Stream s;
    s.renderData();
    // The MIME tag and display name are present but must not change the chosen name: the short
    // name OBJ.BIN wins.
    s.attribute(Attachment, AttachmentProps,
                Properties()
                    .string8(PidAttachFilename, "OBJ.BIN")
                    .variable(0x000D, PidAttachData, object)
                    .string8(PidAttachMimeTag, "application/octet-stream")
                    .string8(PidDisplayName, "shown")
                    .bytes());
    s.renderData();
    // A binary data property inside the list is written whole, unlike the object value above.
    s.attribute(Attachment, AttachmentProps,
                Properties()
                    .unicode(PidAttachLongFilename, "whole.bin")
                    .binary(PidAttachData, "0123456789ABCDEFGHIJ")
                    .bytes());
    QStringList written;
    QCOMPARE(parseInto(s.bytes(), folder, &written), QString());
    QCOMPARE(written, QStringList({"OBJ.BIN", "whole.bin"}));
    QCOMPARE(readFile(folder + "OBJ.BIN"), QByteArray("embedded"));
    QCOMPARE(readFile(folder + "whole.bin"), QByteArray("0123456789ABCDEFGHIJ"));
}

void TestTnefAttachmentParser::notTnef()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // Text that is not TNEF must fail with this message and write nothing at all.
    QCOMPARE(parseInto("From: someone\r\n\r\nbody\r\n", folder),
             QStringLiteral("Invalid TNEF format"));
    QCOMPARE(entries(folder), QStringList());
}

void TestTnefAttachmentParser::damagedEnd_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("lastFile");
    QTest::addColumn<QByteArray>("lastData");

    // Every stream begins with one whole attachment, one.txt.
    auto begin = [] {
        Stream s;
        // version() is the only header here. No code page is set, and the attachment still gets
        // its names.
        s.version();
        addAttachment(s, "ONE.TXT", "one.txt", "first");
        return s;
    };
    const QByteArray second = QByteArray("second ") + QByteArray(9000, 's');
    const QByteArray names = Properties()
                                 .string8(PidAttachFilename, "TWO.TXT")
                                 .unicode(PidAttachLongFilename, "two.txt")
                                 .bytes();

    {
        Stream s = begin();
        addAttachment(s, "TWO.TXT", "two.txt", second);
        // Bytes after the last complete attribute fail as a bad attribute level. Both files must
        // already be complete by then.
        s.raw("\r\n");
        QTest::newRow("line end after the last attribute")
            << s.bytes() << "Invalid attribute level" << QStringList{"one.txt", "two.txt"}
            << "two.txt" << second;
    }
    {
        Stream s = begin();
        addAttachment(s, "TWO.TXT", "two.txt", second);
        s.raw(QByteArray(37, '\xCC'));
        QTest::newRow("garbage after the last attribute")
            << s.bytes() << "Invalid attribute level" << QStringList{"one.txt", "two.txt"}
            << "two.txt" << second;
    }
    {
        Stream s = begin();
        s.renderData().data(second);
        // The checksum is off by one. The names in the record are still expected to rename the
        // data to two.txt before the fault is reported.
        s.attributeWithChecksum(Attachment, AttachmentProps, names, checksumOf(names) + 1);
        QTest::newRow("last name record with a wrong checksum")
            << s.bytes() << "Invalid checksum" << QStringList{"one.txt", "two.txt"} << "two.txt"
            << second;
    }
    {
        // Cut inside the long file name: the short one was read before.
        Stream s = begin();
        s.renderData().data(second);
        Stream whole;
        whole.attribute(Attachment, AttachmentProps, names);
        // The first six bytes of a stream holding only the name record are dropped, so only the
        // record is appended. Cutting 12 bytes off its end leaves the short name readable but not
        // the long one.
        const QByteArray record = whole.bytes().mid(6);
        s.raw(record.left(record.size() - 12));
        QTest::newRow("last name record cut short")
            << s.bytes() << "Invalid Stream" << QStringList{"one.txt", "TWO.TXT"} << "TWO.TXT"
            << second;
    }
    {
        // Cut before the name record: the title names the file.
        Stream s = begin();
        // The title is known before the data, so the file is named picture.dat when the stream
        // ends before a name record.
        s.renderData().title("picture").data(second);
        s.raw(QByteArray("\x02\x05", 2));
        QTest::newRow("cut after the data, title known")
            << s.bytes() << "Invalid Stream" << QStringList{"one.txt", "picture.dat"}
            << "picture.dat" << second;
    }
    {
        // The data itself is cut: what was read keeps the temporary name.
        Stream s = begin();
        s.renderData();
        Stream whole;
        whole.data(second);
        // The same six-byte trim as above isolates the data record.
        const QByteArray record = whole.bytes().mid(6);
        // The cut leaves more than 4096 data bytes in the stream, yet only the first 4096 are
        // expected on disk under Untitled.dat.
        s.raw(record.left(9 + 4096 + 100));
        QTest::newRow("cut inside the data")
            << s.bytes() << "Invalid Stream" << QStringList{"one.txt", "Untitled.dat"}
            << "Untitled.dat" << second.left(4096);
    }
}

void TestTnefAttachmentParser::damagedEnd()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, error);
    QFETCH(QStringList, written);
    QFETCH(QString, lastFile);
    QFETCH(QByteArray, lastData);

    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QStringList names;
    QCOMPARE(parseInto(stream, folder, &names), error);
    QCOMPARE(names, written);
    QStringList sorted = written;
    sorted.sort();
    // The sorted listing must match exactly, so a damaged stream leaves no stray temporary file
    // behind.
    QCOMPARE(entries(folder), sorted);
    QCOMPARE(readFile(folder + "one.txt"), QByteArray("first"));
    QCOMPARE(readFile(folder + lastFile), lastData);
}

void TestTnefAttachmentParser::refusedNameKeepsTemporaryName()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    Stream s;
    // With no short name and a 304-character long name that is refused, the data keeps its
    // temporary name Untitled.dat and the parse still succeeds.
    addAttachment(s, QByteArray(), QString(300, 'n') + ".txt", "data");
    QStringList written;
    QCOMPARE(parseInto(s.bytes(), folder, &written), QString());
    QCOMPARE(written, QStringList{"Untitled.dat"});
}

void TestTnefAttachmentParser::hostileNames_data()
{
    QTest::addColumn<QByteArray>("shortName");
    QTest::addColumn<QString>("longName");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");

    // Every path form is cut to its last component, so parent steps, absolute paths and drive
    // paths all end inside the folder.
    QTest::newRow("parent folders")
        << QByteArray() << "../../evil.txt" << QByteArray() << QStringList() << "evil.txt";
    QTest::newRow("windows parent folders")
        << QByteArray() << "..\\..\\evil.txt" << QByteArray() << QStringList() << "evil.txt";
    QTest::newRow("absolute path")
        << QByteArray() << "/etc/passwd" << QByteArray() << QStringList() << "passwd";
    QTest::newRow("drive path") << QByteArray() << "C:\\Windows\\win.ini" << QByteArray()
                                << QStringList() << "win.ini";
    // A long name with no plain part, such as ".." or "some/dir/", falls back to the next source:
    // the short name, then the title.
    QTest::newRow("dot dot alone falls back to the short name")
        << QByteArray("A.TXT") << ".." << QByteArray() << QStringList() << "A.TXT";
    QTest::newRow("folder path falls back to the title")
        << QByteArray() << "some/dir/" << QByteArray("memo") << QStringList() << "memo.dat";
    QTest::newRow("hostile title")
        << QByteArray() << QString() << QByteArray("../../t") << QStringList() << "t.dat";
    QTest::newRow("hostile short name")
        << QByteArray("../../x.txt") << QString() << QByteArray() << QStringList() << "x.txt";
    // A short name with path steps is cut to x.txt before the number is inserted, giving x1.txt.
    QTest::newRow("hostile short name numbers in the folder")
        << QByteArray("../../x.txt") << "y.txt" << QByteArray() << QStringList{"y.txt"} << "x1.txt";
    // Control characters become underscores. A NUL counts as a separator, so only "b" is left.
    QTest::newRow("control characters")
        << QByteArray() << QString("a\nb\tc") << QByteArray() << QStringList() << "a_b_c";
    QTest::newRow("nul character")
        << QByteArray() << QString("a") + QChar(0) + "/b" << QByteArray() << QStringList() << "b";
}

void TestTnefAttachmentParser::hostileNames()
{
    QFETCH(QByteArray, shortName);
    QFETCH(QString, longName);
    QFETCH(QByteArray, title);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QTemporaryDir root;
    // The destination sits two levels down, so a write that escaped one or two levels would show
    // up beside "a" or "b".
    const QString folder = root.path() + "/a/b/";
    QVERIFY(QDir().mkpath(folder));
    for (const QString& name : existing)
        writeFile(folder + name, "old");

    Stream s;
    s.renderData();
    if (!title.isEmpty())
        s.title(title);
    s.data("payload");
    Properties p;
    if (!shortName.isEmpty())
        p.string8(PidAttachFilename, shortName);
    if (!longName.isEmpty())
        p.unicode(PidAttachLongFilename, longName);
    s.attribute(Attachment, AttachmentProps, p.bytes());

    QStringList written;
    QCOMPARE(parseInto(s.bytes(), folder, &written), QString());
    QCOMPARE(written, QStringList{expected});
    QCOMPARE(readFile(folder + expected), QByteArray("payload"));
    // The destination's parents must hold nothing beyond the one subfolder each.
    QCOMPARE(entries(root.path()), QStringList{"a"});
    QCOMPARE(entries(root.path() + "/a"), QStringList{"b"});
}

void TestTnefAttachmentParser::danglingLinkIsNotFollowed()
{
    QTemporaryDir root;
    const QString folder = root.path() + "/dest/";
    QVERIFY(QDir().mkpath(folder));
    const QString outside = root.path() + "/outside.txt";

    // A link under the final name: the link is no file, but the move does
    // not replace it, so the data keeps its temporary name.
    QVERIFY(QFile::link(outside, folder + "report.pdf"));
    QStringList written;
    QCOMPARE(parseInto(reportStream(), folder, &written), QString());
    // The data stays as Untitled.dat and the link target is never created.
    QCOMPARE(written, QStringList({"Body.txt", "Untitled.dat"}));
    QVERIFY(!QFileInfo::exists(outside));

    // A link under the temporary name: the file is not created through it.
    const QString other = root.path() + "/other/";
    QVERIFY(QDir().mkpath(other));
    // Here the link sits under the temporary name itself. Creating the temporary file must fail
    // rather than write through the link, which ends the parse after Body.txt.
    QVERIFY(QFile::link(outside, other + "Untitled.dat"));
    const QString error = parseInto(reportStream(), other, &written);
    QVERIFY2(error.startsWith("Cannot create file"), qPrintable(error));
    QCOMPARE(written, QStringList({"Body.txt"}));
    QVERIFY(!QFileInfo::exists(outside));
}

void TestTnefAttachmentParser::plainFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("plain");

    QTest::newRow("plain") << "report.pdf"
                           << "report.pdf";
    QTest::newRow("unix path") << "a/b/c.txt"
                               << "c.txt";
    QTest::newRow("windows path") << "a\\b\\c.txt"
                                  << "c.txt";
    // Names with no final plain component give an empty string. "..." and a colon are ordinary
    // characters and are kept.
    QTest::newRow("dot") << "." << QString();
    QTest::newRow("dot dot") << "x/.." << QString();
    QTest::newRow("trailing slash") << "x/" << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("three dots are a name") << "..."
                                           << "...";
    QTest::newRow("colon kept") << "a:b"
                                << "a:b";
    QTest::newRow("japanese") << QString::fromUtf8("報告書.pdf") << QString::fromUtf8("報告書.pdf");
}

void TestTnefAttachmentParser::plainFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, plain);
    QCOMPARE(AttachmentInfo::plainFileName(name), plain);
}

void TestTnefAttachmentParser::extractTnefFile()
{
    QTemporaryDir dir;
    const QString source = dir.path() + "/winmail.dat";
    writeFile(source, reportStream());

    // The destination has no trailing "/" and does not exist yet. The wrapper must create it and
    // report full paths for each file.
    const TnefExtractionResult ok = ::extractTnefFile(source, dir.path() + "/mail_dat/2nd");
    QVERIFY(ok.ok);
    QCOMPARE(ok.errorMessage, QString());
    QCOMPARE(ok.writtenFiles, QStringList({dir.path() + "/mail_dat/2nd/Body.txt",
                                           dir.path() + "/mail_dat/2nd/report.pdf"}));

    const QString bad = dir.path() + "/bad.dat";
    QByteArray truncated = reportStream();
    // Dropping the last three bytes cuts the stream after report.pdf's data and names. The result
    // is a failure whose files are still listed.
    truncated.chop(3);
    writeFile(bad, truncated);
    const TnefExtractionResult failed = ::extractTnefFile(bad, dir.path() + "/other/");
    QVERIFY(!failed.ok);
    QCOMPARE(failed.errorMessage, QStringLiteral("Invalid Stream"));
    // The stream is cut after report.pdf's data and names: it keeps its name.
    QCOMPARE(failed.writtenFiles,
             QStringList({dir.path() + "/other/Body.txt", dir.path() + "/other/report.pdf"}));

    // A missing source must report failure with some message rather than throw.
    const TnefExtractionResult missing = ::extractTnefFile(dir.path() + "/none", dir.path());
    QVERIFY(!missing.ok);
    QVERIFY(!missing.errorMessage.isEmpty());
}

QTEST_GUILESS_MAIN(TestTnefAttachmentParser)
#include "tst_TnefAttachmentParser.moc"
