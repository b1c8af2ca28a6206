/*
 * Tests TnefReader, the attribute walker that lies under the property reader. Each test builds a
 * stream with tnefbuild::Stream, wraps it in a read-only QBuffer and steps through attributes with
 * nextAttribute. The tests check the header, tag and type decoding, levels and lengths, checksums,
 * string and code page decoding, little-endian reads and chunked copying. Failures are compared as
 * the message captured by tnefErrorOf, where an empty string means success.
 */
#include "TnefStreamBuilder.h"
#include "TnefTestSupport.h"

#include "tnef/TnefAttribute.h"
#include "tnef/TnefReader.h"

#include <QBuffer>
#include <QTest>

using namespace tnefbuild;

class TestTnefReader : public QObject
{
    Q_OBJECT

private slots:
    void header_data();
    void header();
    void walk_data();
    void walk();
    void tags_data();
    void tags();
    void readingPastAnAttribute();
    void checksum_data();
    void checksum();
    void readString_data();
    void readString();
    void codePage_data();
    void codePage();
    void littleEndianReads();
    void copyGoesInPieces();
    void attributeClasses();
};

// A stream starts with a 4-byte signature and a 2-byte attachment key. Input shorter than that is
// a stream error, and a different signature is a format error.
void TestTnefReader::header_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("key");

    QTest::newRow("empty") << QByteArray() << "Invalid Stream" << 0;
    QTest::newRow("three bytes") << QByteArray("\x78\x9f\x3e", 3) << "Invalid Stream" << 0;
    QTest::newRow("other signature")
        << QByteArray("PK\x03\x04\0\0", 6) << "Invalid TNEF format" << 0;
    QTest::newRow("signature without key") << le32(0x223E9F78) << "Invalid Stream" << 0;
    QTest::newRow("header only") << Stream(0x223E9F78, 0x1234).bytes() << QString() << 0x1234;
    // The key is read as a signed 16-bit value, so 0xFFFE gives -2.
    QTest::newRow("negative key") << Stream(0x223E9F78, 0xFFFE).bytes() << QString() << -2;
}

// The reader is built inside tnefErrorOf because its constructor reads the header and may fail
// there. A header-only stream yields its key and no attributes.
void TestTnefReader::header()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(int, key);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    bool hadAttribute = true;
    int readKey = 0;
    const QString message = tnefErrorOf([&] {
        TnefReader reader(&buffer);
        readKey = reader.attachmentKey();
        hadAttribute = reader.nextAttribute();
    });
    QCOMPARE(message, error);
    if (error.isEmpty()) {
        QCOMPARE(readKey, key);
        QVERIFY(!hadAttribute);
    }
}

// attributes counts how many times nextAttribute returned true before the walk ended or failed.
// Each attribute is a level byte, a 4-byte tag, a 4-byte length, the data and a 2-byte checksum.
void TestTnefReader::walk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("attributes");
    QTest::addColumn<QString>("error");

    const QByteArray four("abcd");
    // The data is never read, so its wrong sum is never checked and the attribute is skipped.
    QTest::newRow("unread attribute with wrong checksum is skipped")
        << Stream().attributeWithChecksum(Attachment, AttachTitle, four, 0xBEEF).bytes() << 1
        << QString();
    QTest::newRow("two attributes") << Stream().version().title("x").bytes() << 2 << QString();
    QTest::newRow("unknown tag is skipped whole")
        << Stream().attribute(Message, 0x12345678, QByteArray(300, 'x')).version().bytes() << 2
        << QString();
    // Each attribute here is handed out once, and moving past it then fails. In this row the
    // 2-byte checksum is missing; in the next the data is shorter than the stated 40 bytes.
    QTest::newRow("checksum missing")
        << Stream().raw(QByteArray("\x02", 1) + le32(AttachTitle) + le32(4) + four).bytes() << 1
        << "Invalid stream";
    QTest::newRow("data cut short")
        << Stream().raw(QByteArray("\x02", 1) + le32(AttachTitle) + le32(40) + four).bytes() << 1
        << "Invalid stream";
    QTest::newRow("huge length is not allocated")
        << Stream().raw(QByteArray("\x02", 1) + le32(AttachData) + le32(0x7FFFFFFF) + four).bytes()
        << 1 << "Invalid stream";
    // A length of -100 is reported as a misread attribute rather than as a stream error.
    QTest::newRow("negative length")
        << Stream()
               .raw(QByteArray("\x02", 1) + le32(AttachData) + le32(quint32(-100)) + four)
               .bytes()
        << 1 << "The attribute was read incorrectly";
    QTest::newRow("level 3") << Stream().version().raw(QByteArray("\x03", 1)).bytes() << 1
                             << "Invalid attribute level";
    // The CR after the last attribute is taken as a level byte, 0x0D, which is invalid.
    QTest::newRow("trailing line end")
        << Stream().version().raw("\r\n").bytes() << 1 << "Invalid attribute level";
    // A level byte and two of the four tag bytes: the walk fails before any attribute is counted.
    QTest::newRow("header cut in the tag")
        << Stream().raw(QByteArray("\x01\x06\x90", 3)).bytes() << 0 << "Invalid Stream";
    // The reader reads and checks a message-level version on its own, so the wrong sum fails with
    // nothing counted. The same attribute at attachment level is only skipped.
    QTest::newRow("message version with wrong checksum")
        << Stream().attributeWithChecksum(Message, TnefVersion, le32(0x10000), 7).bytes() << 0
        << "Invalid checksum";
    QTest::newRow("attachment-level version is not read")
        << Stream().attributeWithChecksum(Attachment, TnefVersion, le32(0x10000), 7).bytes() << 1
        << QString();
    // The reader reads 8 bytes from a message-level code page, as attributeClasses shows, so 4
    // bytes of data are read past their end.
    QTest::newRow("code page of 4 bytes is read past its end")
        << Stream().attribute(Message, OemCodepage, le32(932)).version().bytes() << 1
        << "The attribute was read incorrectly";
    // Here the length says 8 but only 4 bytes are present, so the read runs out of stream instead.
    QTest::newRow("code page attribute cut short")
        << Stream().raw(QByteArray("\x01", 1) + le32(OemCodepage) + le32(8) + le32(932)).bytes()
        << 0 << "Invalid Stream";
}

// seen is compared even when the walk fails, fixing how many attributes come out before the error.
void TestTnefReader::walk()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, attributes);
    QFETCH(QString, error);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    int seen = 0;
    const QString message = tnefErrorOf([&] {
        TnefReader reader(&buffer);
        while (reader.nextAttribute())
            ++seen;
    });
    QCOMPARE(message, error);
    QCOMPARE(seen, attributes);
}

// raw holds the type in its high 16 bits and the id in its low 16, and decoding uses both. Id 6
// therefore maps to different tags by type, and to agNull for a pair that is not in the table.
void TestTnefReader::tags_data()
{
    QTest::addColumn<quint32>("raw");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("type");

    QTest::newRow("original message class")
        << quint32(0x00070006) << int(TnefAttributeTag::agOriginalMessageClass)
        << int(TnefAttributeType::atWord);
    QTest::newRow("date start shares the id")
        << quint32(0x00030006) << int(TnefAttributeTag::agDateStart)
        << int(TnefAttributeType::atDate);
    QTest::newRow("id 6 with another type") << quint32(0x00050006) << int(TnefAttributeTag::agNull)
                                            << int(TnefAttributeType::atTriples);
    QTest::newRow("attach data") << quint32(0x0006800F) << int(TnefAttributeTag::agAttachData)
                                 << int(TnefAttributeType::atByte);
    QTest::newRow("from") << quint32(0x00008000) << int(TnefAttributeTag::agFrom)
                          << int(TnefAttributeType::atTriples);
    QTest::newRow("version") << quint32(0x00089006) << int(TnefAttributeTag::agTnefVersion)
                             << int(TnefAttributeType::atDWord);
}

void TestTnefReader::tags()
{
    QFETCH(quint32, raw);
    QFETCH(int, tag);
    QFETCH(int, type);
    QByteArray bytes = Stream().attribute(Attachment, raw, QByteArray(7, 'z')).bytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TnefReader reader(&buffer);
    QVERIFY(reader.nextAttribute());
    QCOMPARE(int(reader.attributeTag()), tag);
    QCOMPARE(int(reader.attributeType()), type);
    QCOMPARE(reader.attributeLength(), 7);
    QCOMPARE(reader.attributeLevel(), TnefAttributeLevel::alAttachment);
    QVERIFY(!reader.nextAttribute());
}

// Reading the 4 data bytes, the 2-byte checksum and one byte of the next attribute moves the
// reader past the first attribute's end, and nextAttribute detects this.
void TestTnefReader::readingPastAnAttribute()
{
    QByteArray bytes = Stream().title("abc").title("def").bytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TnefReader reader(&buffer);
    QVERIFY(reader.nextAttribute());
    reader.readBytes(4 + 2 + 1); // data, checksum and one byte more
    QCOMPARE(tnefErrorOf([&] { reader.nextAttribute(); }),
             QStringLiteral("The attribute was read incorrectly"));
}

// bytesRead is how many of the 6 data bytes are read before validating. The sum is checked only
// once all the data has been read.
void TestTnefReader::checksum_data()
{
    QTest::addColumn<int>("bytesRead");
    QTest::addColumn<bool>("rightSum");
    QTest::addColumn<QString>("error");

    QTest::newRow("all read, right sum") << 6 << true << QString();
    QTest::newRow("all read, wrong sum") << 6 << false << "Invalid checksum";
    QTest::newRow("part read, wrong sum is not checked") << 5 << false << QString();
    QTest::newRow("nothing read, wrong sum is not checked") << 0 << false << QString();
}

void TestTnefReader::checksum()
{
    QFETCH(int, bytesRead);
    QFETCH(bool, rightSum);
    QFETCH(QString, error);
    // Bytes above 0x7F check that the sum is taken over unsigned bytes.
    const QByteArray data("\xff\xfe\x80\x01\x00\x7f", 6);
    // Adding 1 makes the stored sum wrong.
    const quint16 sum = checksumOf(data) + (rightSum ? 0 : 1);
    QByteArray bytes = Stream().attributeWithChecksum(Attachment, AttachData, data, sum).bytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TnefReader reader(&buffer);
    QVERIFY(reader.nextAttribute());
    reader.readBytes(bytesRead);
    QCOMPARE(tnefErrorOf([&] { reader.validateChecksum(); }), error);
    // After a passing check, the walk ends cleanly at the end of the stream.
    if (error.isEmpty())
        QCOMPARE(tnefErrorOf([&] { QVERIFY(!reader.nextAttribute()); }), QString());
}

// readString drops a single trailing zero only; a second zero stays as QChar(0). Property string
// values, by contrast, drop every trailing zero.
void TestTnefReader::readString_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");

    QTest::newRow("one terminator dropped") << QByteArray("abc\0", 4) << "abc";
    QTest::newRow("second terminator kept")
        << QByteArray("abc\0\0", 5) << QString("abc") + QChar(0);
    QTest::newRow("no terminator") << QByteArray("abc") << "abc";
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("only a terminator") << QByteArray("\0", 1) << QString();
}

void TestTnefReader::readString()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QByteArray bytes = Stream().attribute(Attachment, AttachTitle, data).bytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TnefReader reader(&buffer);
    QVERIFY(reader.nextAttribute());
    QCOMPARE(reader.readString(), text);
    reader.validateChecksum();
    QVERIFY(!reader.nextAttribute());
}

// Titles are decoded with the message-level code page. Rows without a code page or with an unknown
// one expect the same text as 932.
void TestTnefReader::codePage_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");

    const QByteArray sjis("\x93\xfa\x96\x7b\x8c\xea.txt", 10); // 日本語.txt in Shift-JIS
    const QString japanese = QString::fromUtf8("日本語.txt");
    QTest::newRow("932") << 932 << sjis << japanese;
    QTest::newRow("none: the ANSI code page") << 0 << sjis << japanese;
    QTest::newRow("unknown code page: the ANSI code page") << 4711 << sjis << japanese;
    QTest::newRow("1252") << 1252 << QByteArray("\xe4\xfc\xf6") << QString::fromUtf8("äüö");
    QTest::newRow("1251") << 1251 << QByteArray("\xc4\xe0") << QString::fromUtf8("Да");
    QTest::newRow("65001") << 65001 << QByteArray("\xc3\xa4") << QString::fromUtf8("ä");
    QTest::newRow("backslash stays under 932") << 932 << QByteArray("a\\b") << "a\\b";
}

// The code page attribute comes after the version and before the title, so it is already known
// when the title loads; 0 writes none. oemCodePage and tnefVersion are taken from the
// message-level attributes met during the walk.
void TestTnefReader::codePage()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    Stream s;
    s.version();
    if (codePage != 0)
        s.codePage(quint32(codePage));
    // The appended terminator is the one zero that readString drops.
    s.attribute(Attachment, AttachTitle, data + '\0');
    QByteArray bytes = s.bytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TnefReader reader(&buffer);
    while (reader.nextAttribute()) {
        if (reader.attributeTag() == TnefAttributeTag::agAttachTitle) {
            AttachTitleAttribute title(&reader);
            title.load();
            QCOMPARE(title.title(), text);
        }
    }
    QCOMPARE(reader.oemCodePage(), quint32(codePage));
    QCOMPARE(reader.tnefVersion(), quint32(0x10000));
}

// The data is one byte, a 16-bit value, a 32-bit value and 4 raw bytes, 11 bytes in all. Read as
// signed values, 0x8001 is -32767 and 0xFFFFFFFE is -2. With all 11 bytes read the checksum
// passes, and a further read beyond the stream fails.
void TestTnefReader::littleEndianReads()
{
    const QByteArray data = QByteArray("\xfe", 1) + le16(0x8001) + le32(0xFFFFFFFE) + le32(7);
    QByteArray bytes = Stream().attribute(Attachment, AttachData, data).bytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TnefReader reader(&buffer);
    QVERIFY(reader.nextAttribute());
    const qint64 start = reader.rawReadPosition();
    QCOMPARE(reader.readByte(), quint8(0xFE));
    QCOMPARE(reader.readInt16(), qint16(-32767));
    QCOMPARE(reader.readInt32(), -2);
    QCOMPARE(reader.readBytes(4), le32(7));
    QCOMPARE(reader.rawReadPosition(), start + 11);
    QCOMPARE(tnefErrorOf([&] { reader.validateChecksum(); }), QString());
    QCOMPARE(tnefErrorOf([&] { reader.readBytes(100); }), QStringLiteral("Invalid Stream"));
}

// 10000 patterned bytes copied through AttachDataAttribute into a RecordingDevice must arrive
// whole, in writes of 1 to 4096 bytes.
void TestTnefReader::copyGoesInPieces()
{
    QByteArray data(10000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    QByteArray bytes = Stream().data(data).bytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TnefReader reader(&buffer);
    QVERIFY(reader.nextAttribute());
    RecordingDevice content;
    AttachDataAttribute attribute(&reader, &content);
    attribute.load();
    QCOMPARE(content.data, data);
    QVERIFY(content.largestWrite <= 4096);
    QVERIFY(content.largestWrite > 0);
    // The data attribute does not check its sum; the reader stands before it.
    QCOMPARE(reader.rawReadPosition(), qint64(6 + 9 + 10000));
    // The position 6 + 9 + 10000 is the 6-byte header, 9 bytes of level, tag and length, and then
    // the data. nextAttribute still passes the 2-byte checksum and then finds the end.
    QVERIFY(!reader.nextAttribute());
}

// Version and code page attributes at attachment level load through their classes but leave the
// reader's own values at 0. The code page data holds 1252 and 437, and oemCodePage returns the
// first. The third attribute stores a sum of 0 over le32(3), whose bytes sum to 3, so load fails.
void TestTnefReader::attributeClasses()
{
    QByteArray bytes = Stream()
                           .attribute(Attachment, TnefVersion, le32(0x00010000))
                           .attribute(Attachment, OemCodepage, le32(1252) + le32(437))
                           .attributeWithChecksum(Attachment, TnefVersion, le32(3), 0)
                           .bytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TnefReader reader(&buffer);

    QVERIFY(reader.nextAttribute());
    TnefVersionAttribute version(&reader);
    version.load();
    QCOMPARE(version.tnefVersion(), quint32(0x00010000));
    QCOMPARE(reader.tnefVersion(), quint32(0)); // only message level counts

    QVERIFY(reader.nextAttribute());
    TnefOemCodePageAttribute codePage(&reader);
    codePage.load();
    QCOMPARE(codePage.oemCodePage(), quint32(1252));
    // At attachment level the reader's code page likewise stays 0.
    QCOMPARE(reader.oemCodePage(), quint32(0));

    QVERIFY(reader.nextAttribute());
    TnefVersionAttribute badSum(&reader);
    QCOMPARE(tnefErrorOf([&] { badSum.load(); }), QStringLiteral("Invalid checksum"));
}

QTEST_GUILESS_MAIN(TestTnefReader)
#include "tst_TnefReader.moc"
