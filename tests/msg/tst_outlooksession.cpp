// The Outlook session layer: the native session over real items (property
// access by DASL name, errors where Outlook raises them, sending that
// fails), the fake session's script, and the compressed-RTF decoder.

#include "reading/msg/FakeOutlookSession.h"
#include "reading/msg/LzFu.h"
#include "reading/msg/NativeOutlookSession.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Joins a file name onto the msg folder of the test corpus, whose root is fixed at build time
// through POMKARI_CORPUS_DIR.
QString corpus(const char* name)
{
    return QStringLiteral(POMKARI_CORPUS_DIR "/msg/") + QLatin1String(name);
}

// Opens a file the way a reader does: create an application, take the MAPI namespace, open the
// shared item; callers keep using the item after the session object has gone out of scope.
std::shared_ptr<OutlookItem> openNative(const QString& path)
{
    NativeOutlookSession session;
    return session.create()->getNameSpace(QStringLiteral("MAPI"))->openSharedItem(path);
}

} // namespace

class TestOutlookSession : public QObject
{
    Q_OBJECT

private slots:
    void daslNames_data();
    void daslNames();
    void nativePropertiesAsOutlookGivesThem();
    void nativeErrorsWhereOutlookRaisesThem();
    void nativeCannotSend();
    void fakeSessionScript();
    void lzfuDamage_data();
    void lzfuDamage();
    void lzfuRoundTrip_data();
    void lzfuRoundTrip();
};

// Upper- and lower-case hex digits are both accepted; a seven-digit tag, a named-property string
// and an empty name are refused.
void TestOutlookSession::daslNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("tag");
    QTest::newRow("lower hex") << "http://schemas.microsoft.com/mapi/proptag/0x1035001f" << true
                               << 0x1035001Fu;
    QTest::newRow("upper hex") << "http://schemas.microsoft.com/mapi/proptag/0x0C1A001F" << true
                               << 0x0C1A001Fu;
    QTest::newRow("seven digits") << "http://schemas.microsoft.com/mapi/proptag/0x1035001" << false
                                  << 0u;
    QTest::newRow("named property")
        << "http://schemas.microsoft.com/mapi/string/{00020386-0000-0000-C000-000000000046}/x"
        << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
}

void TestOutlookSession::daslNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QFETCH(quint32, tag);
    // A refused name must throw OutlookError rather than return 0, so a zero tag is never a
    // failure value.
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(OutlookError, tagFromDasl(name));
        return;
    }
    QCOMPARE(tagFromDasl(name), tag);
    // daslName must give a name that tagFromDasl reads back to the same tag; only the tag is
    // compared, so the case daslName writes its hex in does not matter.
    QCOMPARE(tagFromDasl(daslName(tag)), tag);
}

void TestOutlookSession::nativePropertiesAsOutlookGivesThem()
{
    auto item = openNative(corpus("poi__simple_test_msg.msg"));
    QCOMPARE(item->getProperty(daslName(0x1035001F)).toString(),
             QStringLiteral("<PGEFIIKPGDMKMJKEOPLDIEBICAAA.travis@overwrittenstack.com>"));
    // Stored as an 8-bit string, asked for as Unicode: the same text.
    QCOMPARE(item->getProperty(daslName(0x0C1A001F)).toString(), QStringLiteral("Travis Ferguson"));
    QCOMPARE(item->getProperty(daslName(0x0C1A001E)).toString(), QStringLiteral("Travis Ferguson"));
    QVERIFY(item->getProperty(daslName(0x007D001F))
                .toString()
                .startsWith(QLatin1String("Return-path:")));
    // A time property arrives as a QVariant holding a QDateTime, not as text or a number.
    const QVariant delivered = item->getProperty(daslName(0x0E060040));
    QCOMPARE(delivered.typeId(), int(QMetaType::QDateTime));
    // Both sides are compared in UTC, so the time zone of the machine running the tests does not
    // change the result.
    QCOMPARE(delivered.toDateTime().toUTC(),
             QDateTime(QDate(2007, 7, 6), QTime(5, 27, 26), Qt::UTC));
    // receivedTime must agree with the raw property read just above.
    QCOMPARE(item->receivedTime().toUTC(), delivered.toDateTime().toUTC());
    QCOMPARE(item->subject(), QStringLiteral("test message"));
    QCOMPARE(item->body(), QStringLiteral("This is a test message."));
    // An item without an HTML body gives a null QString rather than an error.
    QCOMPARE(item->htmlBody(), QString());
    QCOMPARE(item->attachmentCount(), 0);

    auto withFiles = openNative(corpus("poi__attachment_test_msg.msg"));
    QCOMPARE(withFiles->attachmentCount(), 2);
    // Attachment indexes start at 1, as the error for index 0 in
    // nativeErrorsWhereOutlookRaisesThem also shows; index 1 of this sample is the .doc file.
    auto doc = withFiles->attachment(1);
    QCOMPARE(doc->text(), QStringLiteral("test-unicode.doc"));
    QCOMPARE(doc->getProperty(daslName(0x3703001F)).toString(), QStringLiteral(".doc"));
    QCOMPARE(doc->getProperty(daslName(0x3707001F)).toString(), QStringLiteral("test-unicode.doc"));
    // The binary data property and the file written by saveAsFile must both be 24064 bytes long.
    QCOMPARE(doc->getProperty(daslName(0x37010102)).toByteArray().size(), 24064);
    QTemporaryDir dir;
    doc->saveAsFile(dir.filePath(QStringLiteral("x.doc")));
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("x.doc"))).size(), 24064);
}

// The native session never reports a running instance, create still succeeds, and every failure
// below must surface as OutlookError; only the MAPI namespace is accepted.
void TestOutlookSession::nativeErrorsWhereOutlookRaisesThem()
{
    NativeOutlookSession session;
    QVERIFY(!session.getRunning());
    auto app = session.create();
    QVERIFY(app);
    QVERIFY_THROWS_EXCEPTION(OutlookError, app->getNameSpace(QStringLiteral("OTHER")));
    auto ns = app->getNameSpace(QStringLiteral("MAPI"));
    // try/catch is used instead of QVERIFY_THROWS_EXCEPTION so the message text can be checked as
    // well as the type.
    try {
        ns->openSharedItem(corpus("oxmsg__not-a-MSG-file.msg"));
        QFAIL("a PNG opened as an item");
    } catch (const OutlookError& e) {
        QVERIFY(e.message().startsWith(QLatin1String("The file cannot be read")));
    }
    QVERIFY_THROWS_EXCEPTION(OutlookError, ns->openSharedItem(QStringLiteral("/no/such/file.msg")));

    auto item = ns->openSharedItem(corpus("poi__quick.msg"));
    // An unsent item has no transport headers: Outlook raises, it does not give "".
    QVERIFY_THROWS_EXCEPTION(OutlookError, item->getProperty(daslName(0x007D001F)));
    // This sample has no attachment at index 1, and index 0 throws as well.
    QVERIFY_THROWS_EXCEPTION(OutlookError, item->attachment(1));
    QVERIFY_THROWS_EXCEPTION(OutlookError, item->attachment(0));
    auto withFile = ns->openSharedItem(corpus("oxmsg__message.msg"));
    QTemporaryDir dir;
    // Saving into a folder that does not exist throws instead of creating the folder.
    QVERIFY_THROWS_EXCEPTION(OutlookError, withFile->attachment(1)->saveAsFile(
                                               dir.filePath(QStringLiteral("no/dir/x"))));
}

void TestOutlookSession::nativeCannotSend()
{
    NativeOutlookSession session;
    // Sending is refused as early as createItem, before any field is set.
    QVERIFY_THROWS_EXCEPTION(OutlookError, session.create()->createItem(0));
}

// The fake is driven by public flags (running, creatable, createItemFails, accounts) and records
// what happened in mailItems, openedPaths and calls.
void TestOutlookSession::fakeSessionScript()
{
    FakeOutlookSession fake;
    fake.running = true;
    fake.accounts = {QStringLiteral("Work")};
    auto app = fake.getRunning();
    auto mail = app->createItem(0);
    mail->addRecipient(QStringLiteral("a@example.jp"));
    mail->setSubject(QStringLiteral("s"));
    mail->setBody(QStringLiteral("b"));
    // An account that is not configured throws, while "work" matches "Work" regardless of case,
    // and the stored account takes the configured spelling.
    QVERIFY_THROWS_EXCEPTION(OutlookError, mail->setSendUsingAccount(QStringLiteral("Home")));
    mail->setSendUsingAccount(QStringLiteral("work"));
    // Attaching a missing file throws, and the mail can still be sent without it.
    QVERIFY_THROWS_EXCEPTION(OutlookError, mail->addAttachment(QStringLiteral("/no/such/file")));
    mail->send();
    QCOMPARE(fake.mailItems.size(), 1);
    QCOMPARE(fake.mailItems[0].recipients, QStringList{"a@example.jp"});
    QCOMPARE(fake.mailItems[0].account, QStringLiteral("Work"));
    QVERIFY(fake.mailItems[0].sent);

    // The flag acts on an application obtained earlier, so a failure can be scripted mid-session.
    fake.createItemFails = true;
    QVERIFY_THROWS_EXCEPTION(OutlookError, app->createItem(0));
    fake.running = false;
    fake.creatable = false;
    // With running and creatable both false, getRunning and create both return null, the case
    // outlookUnavailable in tst_readoutlookitem reads as Outlook being unavailable.
    QVERIFY(!fake.getRunning());
    QVERIFY(!fake.create());

    // Items are handed out in order, the last one again and again.
    FakeOutlookSession reads;
    FakeOutlookSession::Item first;
    first.subject = QStringLiteral("first");
    FakeOutlookSession::Item second;
    second.subject = QStringLiteral("second");
    reads.items = {first, second};
    auto ns = reads.create()->getNameSpace(QStringLiteral("MAPI"));
    QCOMPARE(ns->openSharedItem(QStringLiteral("a"))->subject(), QStringLiteral("first"));
    QCOMPARE(ns->openSharedItem(QStringLiteral("b"))->subject(), QStringLiteral("second"));
    QCOMPARE(ns->openSharedItem(QStringLiteral("c"))->subject(), QStringLiteral("second"));
    // Every requested path is recorded, including those for which the last item is handed out
    // again.
    QCOMPARE(reads.openedPaths, (QStringList{"a", "b", "c"}));
}

// Each row damages a valid compressed stream in one place and names a word the error text must
// contain; the header words rewritten are the little-endian size at offset 4 and the kind at
// offset 8, laid out as lzfuRoundTrip builds them.
void TestOutlookSession::lzfuDamage_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("error");
    const QByteArray good =
        LzFu::compress("{\\rtf1\\ansi\\deff0 {\\fonttbl} hello hello hello\\par}");
    QByteArray flipped = good;
    // Flipping one bit at byte 20, past the 16-byte header, keeps the sizes intact but breaks the
    // CRC check.
    flipped[20] = char(flipped[20] ^ 0x40);
    QTest::newRow("crc mismatch") << flipped << "CRC";
    // Twelve bytes are fewer than the 16-byte header.
    QTest::newRow("header only") << good.left(12) << "header";
    QByteArray shortData = good;
    // Dropping four bytes leaves less data than the word at offset 0 announces.
    shortData.chop(4);
    QTest::newRow("stream shorter than its size") << shortData << "size";
    QByteArray huge = good;
    // A raw size of 0x7FFFFFFF must be refused as too large rather than decoded.
    qToLittleEndian<quint32>(0x7FFFFFFF, huge.data() + 4);
    QTest::newRow("raw size too large") << huge << "too large";
    QByteArray small = good;
    // Announcing 5 raw bytes for a text that decodes longer must fail as longer than announced.
    qToLittleEndian<quint32>(5, small.data() + 4);
    QTest::newRow("longer than announced") << small << "longer";
    QByteArray kind = good;
    // Writing 'X' at offset 8 turns the kind marker into one the decoder does not know.
    kind[8] = 'X';
    QTest::newRow("unknown kind") << kind << "kind";
}

void TestOutlookSession::lzfuDamage()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, error);
    QString why;
    // Every damaged stream gives an empty QByteArray together with a reason, which QVERIFY2 prints
    // if the word is missing.
    QCOMPARE(LzFu::decompress(stream, &why), QByteArray());
    QVERIFY2(why.contains(error), qPrintable(why));
}

// The rows are empty input, a text equal to the ring's preset prefix, and 600 short lines whose
// numbers repeat every 37, long enough to run past the ring and repetitive enough for
// back-references.
void TestOutlookSession::lzfuRoundTrip_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("the ring's own prefix")
        << QByteArray("{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}");
    QByteArray longText;
    for (int i = 0; i < 600; ++i)
        longText += "{\\rtf1 line " + QByteArray::number(i % 37) + "\\par}";
    QTest::newRow("longer than the ring") << longText;
}

void TestOutlookSession::lzfuRoundTrip()
{
    QFETCH(QByteArray, rtf);
    const QByteArray stream = LzFu::compress(rtf);
    QString why;
    QCOMPARE(LzFu::decompress(stream, &why), rtf);
    // A successful decode leaves the reason empty.
    QVERIFY(why.isEmpty());
    // The stored-as-is kind ("MELA") gives its bytes back.
    QByteArray plain(16, '\0');
    // Offset 0 holds the data length plus 12, offset 4 the raw length and offset 8 the kind, with
    // bytes 12 to 15 left zero; for the empty row the first two words are 12 and 0.
    qToLittleEndian<quint32>(quint32(rtf.size() + 12), plain.data());
    qToLittleEndian<quint32>(quint32(rtf.size()), plain.data() + 4);
    qToLittleEndian<quint32>(0x414c454d, plain.data() + 8);
    // The reason pointer is optional, and the stored kind decodes even with a zero CRC word.
    QCOMPARE(LzFu::decompress(plain + rtf), rtf);
}

QTEST_GUILESS_MAIN(TestOutlookSession)
#include "tst_outlooksession.moc"
