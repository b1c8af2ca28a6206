/*
 * Tests the TNEF property reader against byte streams assembled with the tnefbuild helpers.
 * ListFixture wraps a property list in one attachment attribute, moves a TnefReader onto that
 * attribute and loads it, so each test starts at the first property. The tests then walk
 * properties and values with nextProperty and nextValue, checking read positions, decoded values
 * and the message that tnefErrorOf captures, where an empty message means success. A ptLong
 * sentinel placed after the property under test shows that the reader lands exactly on the next
 * tag after skipping or partly reading a value. The last two tests check tag decoding and the
 * property id table without any stream.
 */
#include "TnefStreamBuilder.h"
#include "TnefTestSupport.h"

#include "tnef/TnefAttribute.h"
#include "tnef/TnefProperty.h"
#include "tnef/TnefPropertyReader.h"
#include "tnef/TnefReader.h"

#include <QBuffer>
#include <QTest>

#include <memory>

using namespace tnefbuild;

namespace {

/** A stream holding one attachment property list, with the reader standing on it. */
struct ListFixture
{
    // Stores the list's checksum off by checksumDelta so that faults can be forged. A code page of
    // zero writes no code page attribute. The loop stops on the first attribute tagged
    // agAttachment, or when the stream ends, and load() must run before properties() is used.
    explicit ListFixture(const QByteArray& list, int checksumDelta = 0, quint32 codePage = 0)
    {
        Stream s;
        if (codePage)
            s.codePage(codePage);
        s.attributeWithChecksum(Attachment, AttachmentProps, list,
                                quint16(checksumOf(list) + checksumDelta));
        bytes = s.bytes();
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        reader = std::make_unique<TnefReader>(&buffer);
        while (reader->nextAttribute() &&
               reader->attributeTag() != TnefAttributeTag::agAttachment) {
        }
        attribute = std::make_unique<AttachmentAttribute>(reader.get());
        attribute->load();
    }
    // The property reader is reached through the loaded attribute, so it is usable only while the
    // fixture is alive.
    TnefPropertyReader& properties() { return *attribute->propertyReader(); }

    // Declaration order matters because members are destroyed in reverse. The attribute and reader
    // go first, then the buffer, and the bytes the buffer points at go last.
    QByteArray bytes;
    QBuffer buffer;
    std::unique_ptr<TnefReader> reader;
    std::unique_ptr<AttachmentAttribute> attribute;
};

// This property follows the one under test. Reading back its 4-byte value proves the reader
// resumed at the right tag, and its id is expected to map to piAttachSize.
const quint16 SentinelId = 0x0E20;
const qint32 SentinelValue = 0x11223344;

} // namespace

class TestTnefPropertyReader : public QObject
{
    Q_OBJECT

private slots:
    void emptyList();
    void skipping_data();
    void skipping();
    void names_data();
    void names();
    void faults_data();
    void faults();
    void stringValues_data();
    void stringValues();
    void bytesValues();
    void propertyClasses_data();
    void propertyClasses();
    void partlyReadValueIsFinished();
    void valueReadPastItsEnd();
    void multiValuedUnicode();
    void tags_data();
    void tags();
    void propertyIds();
};

// A count of zero ends the list at once. The reader has then also consumed the 2-byte checksum, so
// the buffer is exhausted and no attribute follows. With the sum off by one, the same call fails,
// so even a list holding only its count is checksummed.
void TestTnefPropertyReader::emptyList()
{
    ListFixture right(le32(0));
    QVERIFY(!right.properties().nextProperty());
    QCOMPARE(right.reader->rawReadPosition(), right.buffer.size()); // checksum read
    QVERIFY(!right.reader->nextAttribute());

    ListFixture wrong(le32(0), 1);
    QCOMPARE(tnefErrorOf([&] { wrong.properties().nextProperty(); }),
             QStringLiteral("Invalid checksum"));
}

// skipped is the number of value bytes after the first 4-byte tag. It includes the 4-byte count
// and length of variable-length types and the padding to a multiple of 4. For example, ptBinary of
// 5 bytes is count 4 + length 4 + data 5 padded to 8, which gives 16.
void TestTnefPropertyReader::skipping_data()
{
    QTest::addColumn<quint16>("type");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("skipped");

    QTest::newRow("ptLong") << quint16(0x0003) << le32(5) << 4;
    // A 2-byte ptI2 still occupies a 4-byte slot.
    QTest::newRow("ptI2 padded to 4") << quint16(0x0002) << le32(5) << 4;
    QTest::newRow("ptBoolean") << quint16(0x000B) << le32(1) << 4;
    QTest::newRow("ptDouble") << quint16(0x0005) << QByteArray(8, 'd') << 8;
    QTest::newRow("ptSysTime") << quint16(0x0040) << QByteArray(8, 't') << 8;
    QTest::newRow("ptClassId") << quint16(0x0048) << QByteArray(16, 'g') << 16;
    QTest::newRow("ptBinary of 5 bytes")
        << quint16(0x0102) << le32(1) + le32(5) + QByteArray("abcde\0\0\0", 8) << 16;
    QTest::newRow("ptString8 of 4 bytes")
        << quint16(0x001E) << le32(1) + le32(4) + QByteArray("abc\0", 4) << 12;
    // A zero-length ptObject value is just its count and length, 8 bytes, with no padding.
    QTest::newRow("ptObject of 0 bytes") << quint16(0x000D) << le32(1) + le32(0) << 8;
    QTest::newRow("ptBinary with two values")
        << quint16(0x0102) << le32(2) + le32(1) + QByteArray("a\0\0\0", 4) + le32(0) << 16;
    // A multi-valued fixed type has one count followed by the values and no per-value length: 4 +
    // 3 × 4 = 16.
    QTest::newRow("multi-valued ptLong, three values")
        << quint16(0x1003) << le32(3) + le32(1) + le32(2) + le32(3) << 16;
    QTest::newRow("multi-valued ptLong, no values") << quint16(0x1003) << le32(0) << 4;
    // Unknown types and ptNull consume no value bytes, so the sentinel's tag follows right after
    // the first tag.
    QTest::newRow("unknown type 0x0999 takes nothing") << quint16(0x0999) << QByteArray() << 0;
    QTest::newRow("ptNull takes nothing") << quint16(0x0001) << QByteArray() << 0;
    // A length of -3 rounded up to a multiple of 4 is 0, so only the count and length are skipped.
    // The -8 row in faults_data does not round to zero and fails instead.
    QTest::newRow("negative length rounds to an empty value")
        << quint16(0x0102) << le32(1) + le32(quint32(-3)) << 8;
    // Base type 0x0001 values take no bytes, so a count of 0x7FFFFFFF moves the reader only past
    // the 4-byte count. The row passes only if skipping ends without hanging.
    QTest::newRow("forged count of empty values does not hang")
        << quint16(0x1001) << le32(0x7FFFFFFF) << 4;
    // A negative count is treated like an empty one: only the count itself is consumed.
    QTest::newRow("negative value count") << quint16(0x101E) << le32(quint32(-5)) << 4;
}

// Only the first tag is read; the second nextProperty skips its value unread. Reading the sentinel
// and then reaching the end of the list without an error shows that the checksum covered the
// skipped bytes.
void TestTnefPropertyReader::skipping()
{
    QFETCH(quint16, type);
    QFETCH(QByteArray, value);
    QFETCH(int, skipped);
    Properties list;
    list.raw(type, 0x0E21, value).longValue(SentinelId, SentinelValue);
    ListFixture f(list.bytes());
    TnefPropertyReader& p = f.properties();

    QVERIFY(p.nextProperty());
    QCOMPARE(p.propertyTag()->rawId(), qint16(0x0E21));
    const qint64 afterFirstTag = f.reader->rawReadPosition();
    QVERIFY(p.nextProperty());
    // The distance covers the skipped value bytes plus the sentinel's own 4-byte tag.
    QCOMPARE(f.reader->rawReadPosition() - afterFirstTag, qint64(skipped + 4));
    QCOMPARE(p.propertyTag()->id(), TnefPropertyId::piAttachSize);
    QVERIFY(p.nextValue());
    QCOMPARE(p.valueLength(), qint64(4));
    QCOMPARE(p.readBytes(4), le32(SentinelValue));
    QVERIFY(!p.nextValue());
    QVERIFY(!p.nextProperty()); // checksum checked over every byte read or skipped
    QVERIFY(!f.reader->nextAttribute());
}

// A named tag (id 0x8001 here) is followed by a GUID and a kind: 1 for a string name, which has a
// byte length and UTF-16 text padded to 4, or 0 for a numeric id. le32(9) after the name is the
// ptLong value itself.
void TestTnefPropertyReader::names_data()
{
    QTest::addColumn<QByteArray>("nameBytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("id");

    const QByteArray guid = QByteArray::fromHex("0820060000000000c000000000000046");
    // The stated length is 10, and the two zero bytes pad it to 12 in the stream.
    QTest::newRow("string name of 10 bytes")
        << guid + le32(1) + le32(10) + utf16("abcd") + QByteArray(2, '\0')
        << int(TnefNameIdKind::ikName) << "abcd" << quint32(0);
    // A length of 8 is already a multiple of 4, so nothing follows the text.
    QTest::newRow("string name of 8 bytes, no padding")
        << guid + le32(1) + le32(8) + utf16("abc") << int(TnefNameIdKind::ikName) << "abc"
        << quint32(0);
    QTest::newRow("numeric name") << guid + le32(0) + le32(0x8503) << int(TnefNameIdKind::ikId)
                                  << QString() << quint32(0x8503);
}

void TestTnefPropertyReader::names()
{
    QFETCH(QByteArray, nameBytes);
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(quint32, id);
    Properties list;
    list.raw(0x0003, 0x8001, nameBytes + le32(9)).longValue(SentinelId, SentinelValue);
    ListFixture f(list.bytes());
    TnefPropertyReader& p = f.properties();

    // After the named first property, the next nextProperty must clear propertyName, because the
    // sentinel's id is below 0x8000.
    QVERIFY(p.nextProperty());
    QVERIFY(p.propertyTag()->isNamed());
    QVERIFY(p.propertyName());
    QCOMPARE(int(p.propertyName()->kind()), kind);
    QCOMPARE(p.propertyName()->name(), name);
    QCOMPARE(p.propertyName()->id(), id);
    // The 16 stored bytes are compared with their QUuid form, which fixes the byte order in which
    // the reader builds the GUID.
    QCOMPARE(p.propertyName()->guid(), QUuid("{00062008-0000-0000-c000-000000000046}"));
    QVERIFY(p.nextValue());
    QCOMPARE(p.readBytes(4), le32(9));
    QVERIFY(p.nextProperty());
    QVERIFY(!p.propertyName());
    QVERIFY(!p.nextProperty());
}

// Each row is a list walked to its end, with the message expected from the walk. checksumDelta
// forges a wrong sum.
void TestTnefPropertyReader::faults_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("checksumDelta");
    QTest::addColumn<QString>("error");

    const QByteArray guid(16, 'g');
    // bytesWithCount writes a property count that differs from the number of properties actually
    // present.
    QTest::newRow("negative property count")
        << Properties().longValue(SentinelId, 1).bytesWithCount(-1) << 0
        << "Invalid Property Count";
    // The count claims two properties but the data holds one, so reading runs out of stream.
    QTest::newRow("more properties than data")
        << Properties().longValue(SentinelId, 1).bytesWithCount(2) << 0 << "Invalid Stream";
    // A huge count must end in the stream error as soon as the data runs out.
    QTest::newRow("huge property count")
        << Properties().longValue(SentinelId, 1).bytesWithCount(0x7FFFFFFF) << 0
        << "Invalid Stream";
    // 0x1000 is the multi-valued flag with no base type, and it is rejected as a type.
    QTest::newRow("type 0x1000 alone")
        << Properties().raw(0x1000, 0x0E21, le32(1)).bytes() << 0 << "Invalid Property Type";
    // Kind 2 is neither a string name nor a numeric id.
    QTest::newRow("name kind 2")
        << Properties().raw(0x0003, 0x8001, guid + le32(2) + le32(0)).bytes() << 0
        << "Invalid NameId";
    QTest::newRow("huge name length")
        << Properties().raw(0x0003, 0x8001, guid + le32(1) + le32(0x7FFFFFF0)).bytes() << 0
        << "Invalid Stream";
    // A value length beyond what remains fails as a stream error; the value count in the next row
    // fails the same way.
    QTest::newRow("huge value length")
        << Properties().raw(0x0102, 0x0E21, le32(1) + le32(0x7FFFFFFF) + le32(0)).bytes() << 0
        << "Invalid Stream";
    QTest::newRow("huge value count")
        << Properties().raw(0x1003, 0x0E21, le32(0x7FFFFFFF) + le32(0)).bytes() << 0
        << "Invalid Stream";
    // A length of -8 stays negative after rounding and is reported as a misread property, unlike
    // -3 in skipping_data.
    QTest::newRow("negative value length")
        << Properties().raw(0x0102, 0x0E21, le32(1) + le32(quint32(-8)) + le32(0)).bytes() << 0
        << "The property was read incorrectly";
    QTest::newRow("wrong checksum")
        << Properties().longValue(SentinelId, 1).bytes() << 1 << "Invalid checksum";
    // A list holding a ptLong and an 8-bit string reads cleanly. This shows the other rows fail
    // only because of their forged field.
    QTest::newRow("sound list")
        << Properties().longValue(SentinelId, 1).string8(0x3001, "x").bytes() << 0 << QString();
}

// Errors may surface on any nextProperty call, so the whole walk runs inside tnefErrorOf.
void TestTnefPropertyReader::faults()
{
    QFETCH(QByteArray, list);
    QFETCH(int, checksumDelta);
    QFETCH(QString, error);
    ListFixture f(list, checksumDelta);
    QCOMPARE(tnefErrorOf([&] {
                 while (f.properties().nextProperty()) {
                 }
             }),
             error);
}

// readStringValue decodes 8-bit strings and binary values with the stream's code page, dropping
// every trailing zero, and reads Unicode values as UTF-16. Types that hold no text fail with
// Invalid property value.
void TestTnefPropertyReader::stringValues_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("8-bit string with terminator")
        << Properties().variable(0x001E, 0x3001, QByteArray("abc\0", 4)).bytes() << "abc"
        << QString();
    QTest::newRow("8-bit string, every trailing zero dropped")
        << Properties().variable(0x001E, 0x3001, QByteArray("ab\0\0\0\0\0", 7)).bytes() << "ab"
        << QString();
    // Binary is accepted as 8-bit text; the byte x and its two zero bytes give "x".
    QTest::newRow("binary as text")
        << Properties().variable(0x0102, 0x3001, QByteArray("x\0\0", 3)).bytes() << "x"
        << QString();
    QTest::newRow("unicode") << Properties().unicode(0x3001, QString::fromUtf8("Grüße")).bytes()
                             << QString::fromUtf8("Grüße") << QString();
    // The padding after an odd length completes the last character.
    QTest::newRow("unicode of odd length")
        << Properties().variable(0x001F, 0x3001, utf16("ab", false) + 'c').bytes() << "abc"
        << QString();
    // An empty Unicode value yields an empty string, not an error.
    QTest::newRow("empty unicode")
        << Properties().variable(0x001F, 0x3001, QByteArray()).bytes() << QString() << QString();
    QTest::newRow("long value") << Properties().longValue(0x3001, 3).bytes() << QString()
                                << "Invalid property value";
    QTest::newRow("class id") << Properties().raw(0x0048, 0x3001, QByteArray(16, 'c')).bytes()
                              << QString() << "Invalid property value";
}

// Code page 1252 is written before the list. After a successful read the list must end cleanly,
// which shows the read left the reader in the right place and the checksum still matched.
void TestTnefPropertyReader::stringValues()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, text);
    QFETCH(QString, error);
    ListFixture f(list, 0, 1252);
    TnefPropertyReader& p = f.properties();
    QVERIFY(p.nextProperty());
    QVERIFY(p.nextValue());
    QString value;
    QCOMPARE(tnefErrorOf([&] { value = p.readStringValue(); }), error);
    QCOMPARE(value, text);
    if (error.isEmpty())
        QVERIFY(!p.nextProperty());
}

// readBytesValue returns a 16-byte class id and a binary value as stored, and refuses a ptLong
// with Invalid property value.
void TestTnefPropertyReader::bytesValues()
{
    const QByteArray classId = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    Properties list;
    list.raw(0x0048, 0x3001, classId).binary(0x3002, "hello").longValue(0x3003, 1);
    ListFixture f(list.bytes());
    TnefPropertyReader& p = f.properties();
    QVERIFY(p.nextProperty() && p.nextValue());
    QCOMPARE(p.readBytesValue(), classId);
    QVERIFY(p.nextProperty() && p.nextValue());
    // The 5 bytes of "hello" are padded to 8 in the stream, and all 8 come back.
    QCOMPARE(p.readBytesValue(), QByteArray("hello\0\0\0", 8)); // padding is part of the value
    QVERIFY(p.nextProperty() && p.nextValue());
    QCOMPARE(tnefErrorOf([&] { p.readBytesValue(); }), QStringLiteral("Invalid property value"));
}

// kind selects AttachStreamProperty or AttachDataProperty, and content is what that class writes
// to the device.
void TestTnefPropertyReader::propertyClasses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<quint16>("type");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("content");

    QByteArray hundred(100, '\0');
    for (int i = 0; i < 100; ++i)
        hundred[i] = char(i);
    QTest::newRow("stream: abc with its terminator")
        << "stream" << quint16(0x001E) << QByteArray("abc\0", 4) << QByteArray("abc\0", 4);
    // The 3-byte value is padded to 4 in the list. The stream property writes the padding byte
    // too, while the data property below stops at the stated length.
    QTest::newRow("stream: padding is copied")
        << "stream" << quint16(0x001E) << QByteArray("abc") << QByteArray("abc\0", 4);
    // A ptObject (0x000D) value starts with a 16-byte GUID that is not written, so 100 bytes yield
    // the last 84.
    QTest::newRow("data object: GUID then 84 bytes")
        << "data" << quint16(0x000D) << hundred << hundred.mid(16);
    QTest::newRow("binary data is kept whole") << "data" << quint16(0x0102) << hundred << hundred;
    QTest::newRow("binary data without its padding")
        << "data" << quint16(0x0102) << QByteArray("12345") << QByteArray("12345");
    // 9001 bytes exceed the 4096-byte limit checked on each write, so the copy must be split into
    // several writes.
    QTest::newRow("large data object")
        << "data" << quint16(0x000D) << QByteArray(16, 'g') + QByteArray(9001, 'x')
        << QByteArray(9001, 'x');
}

// load() is given the reader standing on the property tag. Reading the sentinel afterwards shows
// that loading left the reader at the end of the value.
void TestTnefPropertyReader::propertyClasses()
{
    QFETCH(QString, kind);
    QFETCH(quint16, type);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, content);
    Properties list;
    list.variable(type, 0x3701, value).longValue(SentinelId, SentinelValue);
    ListFixture f(list.bytes());
    TnefPropertyReader& p = f.properties();
    QVERIFY(p.nextProperty());
    RecordingDevice device;
    if (kind == QLatin1String("stream")) {
        AttachStreamProperty property(&p, &device);
        property.load();
    } else {
        AttachDataProperty property(&p, &device);
        property.load();
        // Only ptObject values carry a GUID, taken from their first 16 bytes; for binary values
        // the GUID stays null.
        if (type == 0x000D)
            QCOMPARE(property.guid(), tnefGuidFromBytes(value.left(16)));
        else
            QVERIFY(property.guid().isNull());
    }
    QCOMPARE(device.data, content);
    // largestWrite is the biggest single write the device received, so this caps each chunk at
    // 4096 bytes.
    QVERIFY(device.largestWrite <= 4096);
    QVERIFY(p.nextProperty());
    QVERIFY(p.nextValue());
    QCOMPARE(p.readBytes(4), le32(SentinelValue));
    QVERIFY(!p.nextProperty());
}

// Only 3 of the 40 bytes are read before moving on. nextProperty must skip the remaining 37 bytes
// plus the padding, so the sentinel's tag is found next.
void TestTnefPropertyReader::partlyReadValueIsFinished()
{
    Properties list;
    list.binary(0x3001, QByteArray(40, 'b')).longValue(SentinelId, SentinelValue);
    ListFixture f(list.bytes());
    TnefPropertyReader& p = f.properties();
    QVERIFY(p.nextProperty() && p.nextValue());
    QCOMPARE(p.readBytes(3), QByteArray("bbb"));
    QVERIFY(p.nextProperty());
    QCOMPARE(p.propertyTag()->rawId(), qint16(SentinelId));
    QVERIFY(p.nextValue());
    QCOMPARE(p.readBytes(4), le32(SentinelValue));
    QVERIFY(!p.nextProperty());
}

// Reading 8 bytes from a 4-byte long runs into the sentinel's tag. The next nextProperty finds the
// reader beyond the value's end and reports the misread instead of carrying on.
void TestTnefPropertyReader::valueReadPastItsEnd()
{
    Properties list;
    list.longValue(0x3001, 1).longValue(SentinelId, SentinelValue);
    ListFixture f(list.bytes());
    TnefPropertyReader& p = f.properties();
    QVERIFY(p.nextProperty() && p.nextValue());
    p.readBytes(8);
    QCOMPARE(tnefErrorOf([&] { p.nextProperty(); }),
             QStringLiteral("The property was read incorrectly"));
}

// The layout is a count of 2, then for each value a length and UTF-16 bytes padded to 4. "a" is 4
// bytes, and "bc" is 6 bytes padded to 8.
void TestTnefPropertyReader::multiValuedUnicode()
{
    const QByteArray value = le32(2) + le32(4) + utf16("a") + le32(6) + padded(utf16("bc"));
    Properties list;
    list.raw(0x101F, 0x3001, value).longValue(SentinelId, SentinelValue);
    ListFixture f(list.bytes());
    TnefPropertyReader& p = f.properties();
    QVERIFY(p.nextProperty());
    QVERIFY(p.propertyTag()->isMultiValued());
    QCOMPARE(p.propertyTag()->propertyType(), TnefPropertyType::ptUnicode);
    QStringList texts;
    while (p.nextValue())
        texts << p.readStringValue();
    // valueCount reports the stated count, and both values were read through nextValue.
    QCOMPARE(p.valueCount(), 2);
    QCOMPARE(texts, QStringList({"a", "bc"}));
    QVERIFY(p.nextProperty());
    QVERIFY(p.nextValue());
    QCOMPARE(p.readBytes(4), le32(SentinelValue));
    QVERIFY(!p.nextProperty());
}

// Bit 0x1000 of rawType is the multi-valued flag and the rest gives the base type. Ids 0x8000 to
// 0xFFFE are named, while 0x7FFF and 0xFFFF on either side are not.
void TestTnefPropertyReader::tags_data()
{
    QTest::addColumn<quint16>("rawType");
    QTest::addColumn<quint16>("rawId");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("multi");
    QTest::addColumn<bool>("named");

    QTest::newRow("ptLong") << quint16(0x0003) << quint16(0x0E20) << int(TnefPropertyType::ptLong)
                            << false << false;
    QTest::newRow("multi-valued ptLong")
        << quint16(0x1003) << quint16(0x0E20) << int(TnefPropertyType::ptLong) << true << false;
    // The flag with no base type maps to ptMultiValued itself rather than to a base type.
    QTest::newRow("flag alone") << quint16(0x1000) << quint16(0x0E20)
                                << int(TnefPropertyType::ptMultiValued) << true << false;
    // An unlisted base type maps to ptUnspecified instead of failing.
    QTest::newRow("unknown base type") << quint16(0x0999) << quint16(0x0E20)
                                       << int(TnefPropertyType::ptUnspecified) << false << false;
    QTest::newRow("binary") << quint16(0x0102) << quint16(0x3701) << int(TnefPropertyType::ptBinary)
                            << false << false;
    QTest::newRow("id 0x7FFF") << quint16(0x0003) << quint16(0x7FFF)
                               << int(TnefPropertyType::ptLong) << false << false;
    QTest::newRow("id 0x8000") << quint16(0x0003) << quint16(0x8000)
                               << int(TnefPropertyType::ptLong) << false << true;
    QTest::newRow("id 0xFFFE") << quint16(0x0003) << quint16(0xFFFE)
                               << int(TnefPropertyType::ptLong) << false << true;
    QTest::newRow("id 0xFFFF") << quint16(0x0003) << quint16(0xFFFF)
                               << int(TnefPropertyType::ptLong) << false << false;
}

void TestTnefPropertyReader::tags()
{
    QFETCH(quint16, rawType);
    QFETCH(quint16, rawId);
    QFETCH(int, type);
    QFETCH(bool, multi);
    QFETCH(bool, named);
    const TnefPropertyTag tag(rawType, rawId);
    QCOMPARE(int(tag.propertyType()), type);
    QCOMPARE(tag.isMultiValued(), multi);
    QCOMPARE(tag.isNamed(), named);
    // rawId is signed, so 0xFFFF comes back as -1, and the expected value is cast the same way.
    QCOMPARE(tag.rawId(), qint16(rawId));
}

// The id table holds 496 names, and unknown raw ids such as 0x1234 give piNull. Names can share a
// raw id; lookup from raw returns the first one, so 0x3A21 gives piBeeperTelephoneNumber although
// piPagerTelephoneNumber has the same raw value.
void TestTnefPropertyReader::propertyIds()
{
    QCOMPARE(tnefPropertyIdCount(), 496);
    const struct
    {
        quint16 raw;
        const char* name;
    } rows[] = {
        {0x3A21, "piBeeperTelephoneNumber"},
        {0x3A1B, "piBusiness2TelephoneNumber"},
        {0x3A27, "piBusinessAddressCity"},
        {0x3A26, "piBusinessAddressCountry"},
        {0x3A1C, "piCellularTelephoneNumber"},
        {0x3A47, "piPreferredByName"},
        {0x1000, "piBody"},
        {0x3707, "piAttachLongFilename"},
        {0x0000, "piNull"},
        {0x1234, "piNull"},
        {0x67FF, "piPropIdSecureMax"},
        {0x3F06, "piYpos"},
    };
    for (const auto& row : rows)
        QCOMPARE(tnefPropertyIdName(tnefPropertyIdFromRaw(row.raw)), row.name);
    QCOMPARE(tnefPropertyIdFromRaw(0x3A21), TnefPropertyId::piBeeperTelephoneNumber);
    QVERIFY(TnefPropertyId::piBeeperTelephoneNumber != TnefPropertyId::piPagerTelephoneNumber);
    QCOMPARE(tnefPropertyIdRaw(TnefPropertyId::piPagerTelephoneNumber), quint16(0x3A21));

    // Every name maps back to itself unless an earlier name has its raw id.
    int seconds = 0;
    // seconds counts the later names that lose their raw id to an earlier entry; the table has
    // exactly 10 of them.
    for (int i = 0; i < tnefPropertyIdCount(); ++i) {
        const auto id = static_cast<TnefPropertyId>(i);
        const TnefPropertyId found = tnefPropertyIdFromRaw(tnefPropertyIdRaw(id));
        if (found != id) {
            // A name that does not map back must resolve to a lower index, which shows that lookup
            // always returns the earliest entry.
            QVERIFY(int(found) < i);
            ++seconds;
        }
    }
    QCOMPARE(seconds, 10);
}

QTEST_GUILESS_MAIN(TestTnefPropertyReader)
#include "tst_TnefPropertyReader.moc"
