// Reading .msg items: the corpus, its expected values and msgconvert's
// view of the same files, built items for code pages and RTF-only bodies,
// attached items written out, and damaged files.

#include "MsgFixture.h"

#include "reading/msg/LzFu.h"
#include "reading/msg/MsgMessage.h"
#include "reading/msg/RtfText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The path is the build-time POMKARI_CORPUS_DIR joined by literal concatenation, so the macro must
// expand to a string literal.
QString corpusDir()
{
    return QStringLiteral(POMKARI_CORPUS_DIR "/msg");
}
QString dataDir()
{
    return QStringLiteral(POMKARI_TEST_DATA "/msg");
}

// Entries are sorted by name, so data rows keep the same order from run to run.
QStringList corpusItems()
{
    QStringList out;
    const QDir dir(corpusDir());
    for (const QString& name : dir.entryList({QStringLiteral("*.msg")}, QDir::Files, QDir::Name)) {
        // "tmp_" copies are what a read leaves beside the file it is given.
        if (!name.startsWith(QLatin1String("tmp_")))
            out << dir.filePath(name);
    }
    return out;
}

// A missing file or unparsable JSON yields an empty object, which makes every optional check in
// corpus() a no-op.
QJsonObject expectedFor(const QString& path)
{
    QFile file(path + QStringLiteral(".expected.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// java.lang.String#hashCode, the figure the corpus notes give for long bodies.
qint32 javaHash(const QString& s)
{
    // Arithmetic is unsigned so that overflow wraps modulo 2^32, as a Java int does, before the
    // cast back to signed. For example, "ab" gives 31*97+98 = 3105.
    quint32 h = 0;
    for (QChar c : s)
        h = 31 * h + c.unicode();
    return qint32(h);
}

// msgconvert starts slowly: it converts copies of every corpus item in
// one run, and each test row takes the .eml written for its item.
QString msgconvertOutput(const QString& tool, const QString& item)
{
    // The temporary directory and the flag are static, so only the first test row pays for the
    // conversion. If the tool fails, the flag stays set, so it is not retried and later rows find
    // no .eml and skip.
    static QTemporaryDir dir;
    static bool converted = false;
    if (!converted) {
        converted = true;
        QStringList copies;
        for (const QString& path : corpusItems()) {
            MsgReader probe;
            // Each file is checked with MsgReader first, so one non-item does not stop the tool's
            // batch.
            if (!probe.read(path))
                continue; // msgconvert stops at a file that is no item
            const QString copy = dir.filePath(QFileInfo(path).fileName());
            if (QFile::copy(path, copy))
                copies << QFileInfo(copy).fileName();
        }
        QProcess run;
        run.setWorkingDirectory(dir.path());
        // Only bare file names are passed, resolved through the working directory. The exit status
        // is not checked; success is judged by whether the .eml exists.
        run.start(tool, copies);
        run.waitForFinished(120000);
    }
    // completeBaseName keeps inner dots, so "a.b.msg" maps to "a.b.eml".
    const QString eml = dir.filePath(QFileInfo(item).completeBaseName() + QStringLiteral(".eml"));
    return QFileInfo::exists(eml) ? eml : QString();
}

// Collects each attachment's text() in attachment order, for comparison with a QStringList.
QStringList names(const QList<MsgAttachment>& attachments)
{
    QStringList out;
    for (const MsgAttachment& a : attachments)
        out << a.text();
    return out;
}

} // namespace

class TestMsgReader : public QObject
{
    Q_OBJECT

private slots:
    void corpus_data();
    void corpus();
    void agreesWithMsgconvert_data();
    void agreesWithMsgconvert();
    void eightBitCodePages_data();
    void eightBitCodePages();
    void itemCodePage_data();
    void itemCodePage();
    void rtfOnlyBody_data();
    void rtfOnlyBody();
    void rtfTextAgreesWithPlainBody_data();
    void rtfTextAgreesWithPlainBody();
    void attachedItemIsWrittenAsItsOwnItem();
    void fileAttachmentIsWrittenAsItIs();
    void deeplyNestedItemsStopAtTheLimit();
    void badInput_data();
    void badInput();
    void truncatedCorpusFiles();
};

void TestMsgReader::corpus_data()
{
    // Rows are named by file name, so a failure names the corpus file.
    QTest::addColumn<QString>("path");
    for (const QString& path : corpusItems())
        QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
}

void TestMsgReader::corpus()
{
    QFETCH(QString, path);
    const QJsonObject expected = expectedFor(path);
    MsgReader reader;
    const bool ok = reader.read(path);
    // Items whose notes say they are not OLE2 files must fail with the generic read error, and no
    // other checks apply.
    if (expected.value(QLatin1String("expected"))
            .toString()
            .startsWith(QLatin1String("reject: not an OLE2"))) {
        QVERIFY(!ok);
        QVERIFY(reader.errorString().startsWith(QLatin1String("The file cannot be read")));
        return;
    }
    // From here on the item must read, and the reader's error text is shown if it does not.
    QVERIFY2(ok, qPrintable(reader.errorString()));
    const MsgMessage& m = *reader.message();

    // Every item of the corpus has a subject or a body.
    QVERIFY(!m.subject().isEmpty() || !m.body().isEmpty());

    // Every check below runs only when its key is present in the notes, so an item without notes
    // is checked only for a non-empty subject or body.
    if (expected.contains(QLatin1String("subject")))
        QCOMPARE(m.subject(), expected.value(QLatin1String("subject")).toString());
    if (expected.contains(QLatin1String("internet_message_id")))
        QCOMPARE(m.internetMessageId(),
                 expected.value(QLatin1String("internet_message_id")).toString());
    if (expected.contains(QLatin1String("display_from")))
        QCOMPARE(m.senderName(), expected.value(QLatin1String("display_from")).toString());
    if (expected.contains(QLatin1String("display_from_startswith")))
        QVERIFY(m.senderName().startsWith(
            expected.value(QLatin1String("display_from_startswith")).toString()));
    if (expected.contains(QLatin1String("message_class")))
        QCOMPARE(m.messageClass(), expected.value(QLatin1String("message_class")).toString());
    if (expected.contains(QLatin1String("text_body")))
        QCOMPARE(m.body(), expected.value(QLatin1String("text_body")).toString());
    if (expected.contains(QLatin1String("text_body_startswith")))
        QVERIFY2(
            m.body().startsWith(expected.value(QLatin1String("text_body_startswith")).toString()),
            qPrintable(m.body().left(80)));
    // A missing key gives an empty array, so the loop does not run.
    for (const QJsonValue v : expected.value(QLatin1String("body_contains")).toArray())
        QVERIFY2(m.body().contains(v.toString()), qPrintable(v.toString()));
    // The "main text" of the notes is subject and body together.
    for (const QJsonValue v : expected.value(QLatin1String("main_text_contains")).toArray())
        QVERIFY2((m.subject() + m.body()).contains(v.toString()), qPrintable(v.toString()));
    // text_contains is also used with non-string values, which the isString test skips.
    if (expected.contains(QLatin1String("text_contains")) &&
        expected.value(QLatin1String("text_contains")).isString())
        QVERIFY(m.body().contains(expected.value(QLatin1String("text_contains")).toString()));
    if (expected.contains(QLatin1String("html_body_startswith")))
        QVERIFY(m.htmlBody().startsWith(
            expected.value(QLatin1String("html_body_startswith")).toString()));
    if (expected.value(QLatin1String("html_body_contains")).isString())
        QVERIFY(
            m.htmlBody().contains(expected.value(QLatin1String("html_body_contains")).toString()));
    // The notes' "HTML body" is the HTML property itself; without it the
    // item may still carry HTML inside its RTF body.
    if (expected.contains(QLatin1String("has_html_body")))
        QCOMPARE(m.properties.contains(0x10130102) || m.properties.contains(0x1013001F),
                 expected.value(QLatin1String("has_html_body")).toBool());
    if (expected.contains(QLatin1String("has_transport_headers")))
        QCOMPARE(!m.transportHeaders().isEmpty(),
                 expected.value(QLatin1String("has_transport_headers")).toBool());
    // Empty parts are dropped, so a trailing CRLF adds no line, while folded continuation lines
    // still count separately.
    if (expected.contains(QLatin1String("transport_header_lines"))) {
        const QStringList lines =
            m.transportHeaders().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), expected.value(QLatin1String("transport_header_lines")).toInt());
        QVERIFY(lines.first().startsWith(
            expected.value(QLatin1String("first_header_line_startswith")).toString()));
    }
    // All three hashes are checked whenever the object is present. The RTF bytes are widened as
    // Latin-1, one code unit per byte, to match the string the notes hashed.
    if (expected.contains(QLatin1String("java_string_hashCode"))) {
        const QJsonObject hashes = expected.value(QLatin1String("java_string_hashCode")).toObject();
        QCOMPARE(javaHash(m.body()), hashes.value(QLatin1String("text_body")).toInt());
        QCOMPARE(javaHash(m.htmlBody()), hashes.value(QLatin1String("html_body")).toInt());
        QCOMPARE(javaHash(QString::fromLatin1(m.rtfBody())),
                 hashes.value(QLatin1String("rtf_body")).toInt());
    }
    if (expected.contains(QLatin1String("recipient_count")))
        QCOMPARE(m.recipients.size(), expected.value(QLatin1String("recipient_count")).toInt());
    if (expected.contains(QLatin1String("recipient_emails"))) {
        QStringList addresses;
        for (const MsgRecipient& r : m.recipients)
            addresses << r.address();
        QStringList wanted;
        for (const QJsonValue v : expected.value(QLatin1String("recipient_emails")).toArray())
            wanted << v.toString();
        QCOMPARE(addresses, wanted);
    }
    // QList::value returns a default recipient instead of failing when the list is empty.
    if (expected.contains(QLatin1String("recipient_email")))
        QCOMPARE(m.recipients.value(0).address(),
                 expected.value(QLatin1String("recipient_email")).toString());
    if (expected.contains(QLatin1String("attachment_count")))
        QCOMPARE(m.attachments.size(), expected.value(QLatin1String("attachment_count")).toInt());

    const QJsonArray attachments = expected.value(QLatin1String("attachments")).toArray();
    // QCOMPARE returns from the test on a mismatch, so the indexing below stays in range.
    if (!attachments.isEmpty())
        QCOMPARE(m.attachments.size(), attachments.size());
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        const QJsonObject a = attachments[i].toObject();
        const MsgAttachment& got = m.attachments[i];
        if (a.contains(QLatin1String("filename")))
            QCOMPARE(got.text(), a.value(QLatin1String("filename")).toString());
        if (a.value(QLatin1String("long_filename")).isString())
            QCOMPARE(got.longFileName(), a.value(QLatin1String("long_filename")).toString());
        if (a.value(QLatin1String("extension")).isString())
            QCOMPARE(got.extension(), a.value(QLatin1String("extension")).toString());
        if (a.contains(QLatin1String("size_bytes")))
            QCOMPARE(got.data().size(), a.value(QLatin1String("size_bytes")).toInt());
        if (a.contains(QLatin1String("data")))
            QCOMPARE(QString::fromLatin1(got.data()), a.value(QLatin1String("data")).toString());
        if (a.contains(QLatin1String("sha1")))
            QCOMPARE(QCryptographicHash::hash(got.data(), QCryptographicHash::Sha1).toHex(),
                     a.value(QLatin1String("sha1")).toString().toLatin1());
        // Only the first listed recipient name of an embedded item is compared.
        if (a.contains(QLatin1String("embedded"))) {
            QVERIFY(got.embedded);
            const QJsonObject e = a.value(QLatin1String("embedded")).toObject();
            QCOMPARE(got.embedded->subject(), e.value(QLatin1String("subject")).toString());
            QCOMPARE(got.embedded->recipients.value(0).displayName(),
                     e.value(QLatin1String("recipient_names")).toArray().first().toString());
        }
    }
    // The text must be found in the single embedded item and not in the outer body, which shows
    // the attached item's text is kept apart from its holder.
    if (expected.contains(QLatin1String("embedded_message_text_contains"))) {
        QCOMPARE(m.attachments.size(), 1);
        QVERIFY(m.attachments[0].embedded);
        for (const QJsonValue v :
             expected.value(QLatin1String("embedded_message_text_contains")).toArray()) {
            QVERIFY(m.attachments[0].embedded->body().contains(v.toString()) ||
                    m.attachments[0].embedded->subject().contains(v.toString()));
            QVERIFY(!m.body().contains(v.toString()));
        }
    }
}

void TestMsgReader::agreesWithMsgconvert_data()
{
    // This uses the same rows as corpus(), so each item is compared once against msgconvert's
    // output.
    corpus_data();
}

void TestMsgReader::agreesWithMsgconvert()
{
    QFETCH(QString, path);
    // The test skips when the tool is not installed, when the file is not an item, or when no .eml
    // came out.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("msgconvert"));
    if (tool.isEmpty())
        QSKIP("msgconvert is not installed");
    MsgReader reader;
    if (!reader.read(path))
        QSKIP("not an item");

    const QString out = msgconvertOutput(tool, path);
    if (out.isEmpty())
        QSKIP("msgconvert does not run here");
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray eml = file.readAll();
    // A LF-only blank line is tried first, then CRLF, whichever form the .eml uses.
    const qsizetype headerEnd =
        eml.indexOf("\n\n") >= 0 ? eml.indexOf("\n\n") : eml.indexOf("\r\n\r\n");
    // Unfold the top-level header block.
    QString head = QString::fromLatin1(eml.left(headerEnd));
    // Unfolds continuation lines, so "Subject: a\r\n b" becomes "Subject: a b".
    head.replace(QRegularExpression(QStringLiteral("\r?\n[ \t]+")), QStringLiteral(" "));
    const MsgMessage& m = *reader.message();

    const QRegularExpressionMatch subject =
        QRegularExpression(QStringLiteral("^Subject: (.*)$"), QRegularExpression::MultilineOption)
            .match(head);
    // msgconvert writes 8-bit subjects raw and others as encoded words:
    // only plain ASCII subjects compare directly.
    static const QRegularExpression ascii(QStringLiteral("^[\\x20-\\x7E]*$"));
    // The subject is compared only when it has no encoded words and only printable ASCII, and the
    // captured text is trimmed of spaces or a CR.
    if (subject.hasMatch() && !subject.captured(1).contains(QLatin1String("=?")) &&
        ascii.match(subject.captured(1)).hasMatch())
        QCOMPARE(m.subject(), subject.captured(1).trimmed());

    const QRegularExpressionMatch from =
        QRegularExpression(QStringLiteral("^From: (.*)$"), QRegularExpression::MultilineOption)
            .match(head);
    // Only addresses with '@' that do not start with '/' are expected in angle brackets on the
    // From line.
    if (from.hasMatch() && m.senderEmailAddress().contains(QLatin1Char('@')) &&
        !m.senderEmailAddress().startsWith(QLatin1Char('/')))
        QVERIFY2(
            from.captured(1).contains(QLatin1Char('<') + m.senderEmailAddress() + QLatin1Char('>')),
            qPrintable(from.captured(1)));

    // File names of the parts msgconvert writes for file attachments.
    QSet<QString> theirs;
    // The pattern also matches inside filename=, quoted or not, so `filename="a b.pdf"` yields "a
    // b.pdf". The whole .eml is searched, not just the top header.
    const QRegularExpression nameParam(QStringLiteral("name=\"?([^\";\r\n]+)"));
    for (auto it = nameParam.globalMatch(QString::fromLatin1(eml)); it.hasNext();)
        theirs.insert(it.next().captured(1));
    for (const MsgAttachment& a : m.attachments) {
        // Embedded items and attachments without text have no file part to look for.
        if (a.embedded || a.text().isEmpty())
            continue;
        QVERIFY2(theirs.contains(a.text()), qPrintable(a.text()));
    }
}

void TestMsgReader::eightBitCodePages_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("encoding");
    // When true, the code page is set only as the Internet code page instead of the message code
    // page.
    QTest::addColumn<bool>("internetCpidOnly");
    QTest::newRow("shift_jis") << 932 << QByteArray("Shift_JIS") << false;
    QTest::newRow("iso-2022-jp 50220") << 50220 << QByteArray("ISO-2022-JP") << false;
    QTest::newRow("iso-2022-jp 50221") << 50221 << QByteArray("ISO-2022-JP") << false;
    QTest::newRow("iso-2022-jp 50222") << 50222 << QByteArray("ISO-2022-JP") << false;
    QTest::newRow("euc-jp") << 51932 << QByteArray("EUC-JP") << false;
    QTest::newRow("shift_jis from internet cpid") << 932 << QByteArray("Shift_JIS") << true;
}

void TestMsgReader::eightBitCodePages()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, encoding);
    QFETCH(bool, internetCpidOnly);
    const QString subject = QStringLiteral("会議のお知らせ（第３回）");
    const QString sender = QStringLiteral("山田 太郎");
    const QString body = QStringLiteral("こんにちは。\r\n資料を添付します。\r\n");
    const QString attachment = QStringLiteral("資料.txt");
    // The encoding must exist in this Qt build; otherwise the encoded bytes below would be
    // meaningless.
    QVERIFY(QStringEncoder(encoding.constData()).isValid());
    // A fresh encoder per text: ISO-2022-JP keeps its shift state between calls.
    auto enc = [&](const QString& text) {
        QStringEncoder encoder(encoding.constData());
        return QByteArray(encoder.encode(text));
    };

    MsgFixture item;
    // Every string is 8-bit and encoded in the row's encoding. The HTML is binary, so it also
    // depends on the code page.
    item.setInt32(internetCpidOnly ? MapiId::InternetCodePage : MapiId::MessageCodePage, codePage)
        .setString8(MapiId::Subject, enc(subject))
        .setString8(MapiId::SenderName, enc(sender))
        .setString8(MapiId::Body, enc(body))
        .setBinary(MapiId::Html, enc(QStringLiteral("<p>") + subject + QStringLiteral("</p>")));
    MsgFixture file;
    file.setString8(MapiId::AttachLongFilename, enc(attachment))
        .setBinary(MapiId::AttachDataBinary, "x");
    item.addAttachment(file);
    MsgFixture recipient;
    recipient.setString8(MapiId::DisplayName, enc(sender));
    item.addRecipient(recipient);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("japanese.msg"));
    QVERIFY(item.write(path));
    MsgReader reader;
    QVERIFY2(reader.read(path), qPrintable(reader.errorString()));
    const MsgMessage& m = *reader.message();
    QCOMPARE(m.subject(), subject);
    QCOMPARE(m.senderName(), sender);
    QCOMPARE(m.body(), body);
    QCOMPARE(m.htmlBody(), QStringLiteral("<p>") + subject + QStringLiteral("</p>"));
    QCOMPARE(names(m.attachments), QStringList{attachment});
    QCOMPARE(m.recipients.value(0).displayName(), sender);
    // Asked for as a Unicode property, an 8-bit one reads the same.
    QCOMPARE(m.properties.value(0x0037001F).toString(), subject);
}

void TestMsgReader::itemCodePage_data()
{
    // The 8-bit strings of an item are in its own code page: the message
    // code page, else the one of its locale. The Internet code page is the
    // one it travelled in and says nothing of them while those are known.
    QTest::addColumn<int>("messageCodePage");  // 0: absent
    QTest::addColumn<int>("locale");           // 0: absent
    QTest::addColumn<int>("internetCodePage"); // 0: absent
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("text");
    QTest::newRow("Japanese item, ISO-2022-JP mail")
        << 0 << 0x0411 << 50220 << QByteArray("Shift_JIS")
        << QStringLiteral("会議のお知らせ①（第３回）");
    // The Internet code page differs from the locale's, so a reader that used it would decode the
    // German text wrongly.
    QTest::newRow("German item, mail in windows-1251")
        << 0 << 0x0407 << 1251 << QByteArray("windows-1252") << QStringLiteral("öäü Grüße");
    QTest::newRow("Russian item, mail in KOI8-R")
        << 0 << 0x0419 << 20866 << QByteArray("windows-1251") << QStringLiteral("Привет, мир");
    QTest::newRow("Chinese item") << 0 << 0x0804 << 936 << QByteArray("GBK")
                                  << QStringLiteral("会议通知");
    QTest::newRow("Taiwanese item")
        << 0 << 0x0404 << 0 << QByteArray("windows-950") << QStringLiteral("會議通知");
    QTest::newRow("Korean item, mail in EUC-KR")
        << 0 << 0x0412 << 51949 << QByteArray("windows-949")
        << QStringLiteral("회의 안내 똠방각하");
    QTest::newRow("message code page before locale")
        << 1252 << 0x0411 << 50220 << QByteArray("windows-1252") << QStringLiteral("café");
    QTest::newRow("only the Internet code page: its script's ANSI code page")
        << 0 << 0 << 50220 << QByteArray("Shift_JIS") << QStringLiteral("日本語");
    QTest::newRow("nothing known: windows-1252")
        << 0 << 0 << 0 << QByteArray("windows-1252") << QStringLiteral("öäü");
}

void TestMsgReader::itemCodePage()
{
    QFETCH(int, messageCodePage);
    QFETCH(int, locale);
    QFETCH(int, internetCodePage);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, text);
    // Returns an empty array when any character cannot be encoded, so the check below rejects rows
    // whose text does not fit the encoding.
    auto enc = [&](const QString& t) {
        QStringEncoder encoder(encoding.constData());
        const QByteArray bytes = encoder.encode(t);
        return encoder.hasError() ? QByteArray() : bytes;
    };
    QVERIFY(!enc(text).isEmpty());

    MsgFixture item;
    if (messageCodePage)
        item.setInt32(MapiId::MessageCodePage, messageCodePage);
    if (locale)
        item.setInt32(MapiId::MessageLocaleId, locale);
    if (internetCodePage)
        item.setInt32(MapiId::InternetCodePage, internetCodePage);
    item.setString8(MapiId::Subject, enc(text))
        .setString8(MapiId::SenderName, enc(text))
        .setString8(MapiId::Body, enc(text + QStringLiteral("\r\n")));
    MsgFixture recipient;
    recipient.setString8(MapiId::DisplayName, enc(text));
    item.addRecipient(recipient);
    MsgFixture file;
    file.setString8(MapiId::AttachLongFilename, enc(text + QStringLiteral(".txt")))
        .setBinary(MapiId::AttachDataBinary, "x");
    // An attached item without code page or locale of its own is in the
    // code page of the item it is attached to.
    MsgFixture inner;
    inner.setString8(MapiId::Subject, enc(text));
    MsgFixture holder;
    // The holder's attach method marks the attachment as an embedded message, and the inner
    // fixture is stored under it.
    holder.setInt32(MapiId::AttachMethod, AttachEmbeddedMessage);
    // The file attachment is index 0 and the embedded item is index 1, the order the checks below
    // use.
    item.addAttachment(file).addAttachment(holder, &inner);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("item.msg"));
    QVERIFY(item.write(path));
    MsgReader reader;
    QVERIFY2(reader.read(path), qPrintable(reader.errorString()));
    const MsgMessage& m = *reader.message();
    QCOMPARE(m.subject(), text);
    QCOMPARE(m.senderName(), text);
    QCOMPARE(m.body(), text + QStringLiteral("\r\n"));
    QCOMPARE(m.recipients.value(0).displayName(), text);
    QCOMPARE(m.attachments.value(0).text(), text + QStringLiteral(".txt"));
    QVERIFY(m.attachments.value(1).embedded);
    // The inner fixture sets no code page or locale, so decoding its subject exercises the
    // inheritance rule stated above.
    QCOMPARE(m.attachments.value(1).embedded->subject(), text);
}

void TestMsgReader::rtfOnlyBody_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("html");
    QTest::newRow("plain rtf")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}"
                      "{\\colortbl;\\red0\\green0\\blue0;}\\pard Hello \\b world\\b0 .\\par "
                      "Caf\\'e9 \\u8364?5\\par}")
        << QStringLiteral("Hello world.\r\nCafé €5\r\n") << QString();
    QTest::newRow("japanese rtf")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0 MS Gothic;}}"
                      "\\pard \\'93\\'fa\\'96\\'7b\\par}")
        << QStringLiteral("日本\r\n") << QString();
    // Each font's charset says how its \'hh bytes read.
    QTest::newRow("fonts of charsets 0, 128, 134 and 129")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                      "{\\f1\\fnil\\fcharset128 MS Gothic;}{\\f2\\fnil\\fcharset134 SimSun;}"
                      "{\\f3\\fnil\\fcharset129 Gulim;}}"
                      "\\pard\\f0 Gr\\'fc\\'df \\f1\\'93\\'fa\\'96\\'7b \\f2\\'d6\\'d0\\'ce\\'c4 "
                      "\\f3\\'c7\\'d1\\'b1\\'b9\\par}")
        << QStringLiteral("Grüß 日本 中文 한국\r\n") << QString();
    QTest::newRow("font of a group ends with the group")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}"
                      "{\\f1\\fcharset128 MS Mincho;}}\\pard a{\\f1 \\'93\\'fa}\\'e9\\par}")
        << QStringLiteral("a日é\r\n") << QString();
    QTest::newRow("Japanese document with a Western font")
        << QByteArray(
               "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS Gothic;}"
               "{\\f1\\fswiss\\fcharset0 Arial;}}\\pard\\'93\\'fa\\f1 caf\\'e9\\plain "
               "\\'96\\'7b\\par}")
        << QStringLiteral("日café本\r\n") << QString();
    QTest::newRow("font table without groups, charset by code page")
        << QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl\\f0\\fnil\\cpg1251 Courier;}"
                      "\\pard\\'cf\\'f0\\'e8\\par}")
        << QStringLiteral("При\r\n") << QString();
    QTest::newRow("html in rtf with a Chinese font")
        << QByteArray(
               "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 "
               "Arial;}{\\f1\\fnil\\fcharset134 SimSun;}}\r\n"
               "{\\*\\htmltag19 <html>}{\\*\\htmltag34 <body>}\\htmlrtf {\\htmlrtf0 \r\n"
               "{\\*\\htmltag64 <p>}\\htmlrtf {\\htmlrtf0 {\\f1\\'d6\\'d0\\'ce\\'c4} caf\\'e9\r\n"
               "{\\*\\htmltag72 </p>}\\htmlrtf \\par }\\htmlrtf0 \r\n"
               "{\\*\\htmltag35 </body>}{\\*\\htmltag27 </html>}}")
        << QStringLiteral("中文 café\r\n")
        << QStringLiteral("<html><body><p>中文 café</p></body></html>");
    QTest::newRow("html in rtf")
        << QByteArray(
               "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
               "{\\*\\htmltag19 <html>}{\\*\\htmltag34 <body>}\\htmlrtf {\\htmlrtf0 \r\n"
               "{\\*\\htmltag64 <p>}\\htmlrtf {\\htmlrtf0 Caf\\'e9 \\{ok\\}\r\n"
               "{\\*\\htmltag72 </p>}\\htmlrtf \\par }\\htmlrtf0 \r\n"
               "{\\*\\htmltag35 </body>}{\\*\\htmltag27 </html>}}")
        << QStringLiteral("Café {ok}\r\n")
        << QStringLiteral("<html><body><p>Café {ok}</p></body></html>");
}

void TestMsgReader::rtfOnlyBody()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, body);
    QFETCH(QString, html);
    MsgFixture item;
    // The item carries no plain or HTML body, so body() and htmlBody() can only come from the
    // compressed RTF.
    item.setUnicode(MapiId::Subject, QStringLiteral("rtf only"))
        .setBinary(MapiId::RtfCompressed, LzFu::compress(rtf));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rtf.msg"));
    QVERIFY(item.write(path));
    MsgReader reader;
    QVERIFY2(reader.read(path), qPrintable(reader.errorString()));
    // The RTF must come back byte for byte, which checks LzFu::compress and decompression
    // together.
    QCOMPARE(reader.message()->rtfBody(), rtf);
    QCOMPARE(reader.message()->body(), body);
    // Rows that are not HTML in RTF expect an empty HTML body.
    QCOMPARE(reader.message()->htmlBody(), html);
}

void TestMsgReader::rtfTextAgreesWithPlainBody_data()
{
    // Items that carry both a plain body and a compressed RTF body written
    // by Outlook from the same text: plain RTF, and RTF made from HTML.
    QTest::addColumn<QString>("path");
    // These files sit in the corpus directory. A missing one fails at reader.read rather than
    // being skipped.
    for (const char* name :
         {"mvz__gpg_signed.msg", "mvz__plain_jpeg_attached.msg", "poi__quick.msg",
          "poi__outlook_30_msg.msg", "poi__cyrillic_message.msg", "rubymsg__qwerty_1-orig.msg",
          "oxmsg__message.msg", "poi__58214_with_attachment.msg", "poi__attachment_msg_pdf.msg",
          "poi__attachment_test_msg.msg", "poi__msgClassAppointment.msg"})
        QTest::newRow(name) << corpusDir() + QLatin1Char('/') + QLatin1String(name);
}

void TestMsgReader::rtfTextAgreesWithPlainBody()
{
    QFETCH(QString, path);
    MsgReader reader;
    QVERIFY(reader.read(path));
    const MsgMessage& m = *reader.message();
    const QByteArray rtf = m.rtfBody();
    QVERIFY(!rtf.isEmpty());
    // Runs of whitespace and no-break spaces collapse to one space and the ends are trimmed, so
    // only the words and their order are compared.
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{00A0}]+"));
    auto normalised = [](QString text) {
        return text.replace(blanks, QStringLiteral(" ")).trimmed();
    };
    // The RTF is converted by RtfText directly and compared with the stored plain-body property,
    // not with body().
    QCOMPARE(normalised(RtfText::toText(rtf)), normalised(*m.properties.string(MapiId::Body)));
}

void TestMsgReader::attachedItemIsWrittenAsItsOwnItem()
{
    MsgReader reader;
    QVERIFY(reader.read(corpusDir() + QStringLiteral("/poi__attachment_msg_pdf.msg")));
    const MsgAttachment& attached = reader.message()->attachments.at(0);
    QVERIFY(attached.embedded);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("Test Attachment.msg"));
    QString error;
    // The embedded item is written as a separate .msg file, then read back as a top-level item.
    QVERIFY2(attached.saveAsFile(out, &error), qPrintable(error));

    MsgReader again;
    QVERIFY2(again.read(out), qPrintable(again.errorString()));
    const MsgMessage& m = *again.message();
    QCOMPARE(m.subject(), QStringLiteral("Test Attachment"));
    QCOMPARE(m.recipients.size(), attached.embedded->recipients.size());
    QCOMPARE(m.recipients.value(0).displayName(), QStringLiteral("Nick Booth"));
    QCOMPARE(m.body(), attached.embedded->body());
    // Recipients, body and received time must match what was read from the attachment itself.
    QCOMPARE(m.receivedTime(), attached.embedded->receivedTime());

    // A built item inside a built item, down two levels, survives the same way.
    MsgFixture inner;
    inner.setUnicode(MapiId::Subject, QStringLiteral("inner"))
        .setUnicode(MapiId::Body, QStringLiteral("deep body"));
    MsgFixture middle;
    // One holder serves both levels; addAttachment copies it each time.
    MsgFixture holder;
    holder.setUnicode(MapiId::DisplayName, QStringLiteral("inner"))
        .setInt32(MapiId::AttachMethod, AttachEmbeddedMessage);
    middle.setUnicode(MapiId::Subject, QStringLiteral("middle")).addAttachment(holder, &inner);
    MsgFixture outer;
    outer.setUnicode(MapiId::Subject, QStringLiteral("outer")).addAttachment(holder, &middle);
    const QString built = dir.filePath(QStringLiteral("outer.msg"));
    QVERIFY(outer.write(built));
    QVERIFY(again.read(built));
    const QString middlePath = dir.filePath(QStringLiteral("middle.msg"));
    // Only the middle item is written out. Its own attached item must still hold the deepest body
    // after the round trip.
    QVERIFY(again.message()->attachments.at(0).saveAsFile(middlePath, &error));
    QVERIFY(again.read(middlePath));
    QCOMPARE(again.message()->subject(), QStringLiteral("middle"));
    QVERIFY(again.message()->attachments.value(0).embedded);
    QCOMPARE(again.message()->attachments.at(0).embedded->body(), QStringLiteral("deep body"));
}

void TestMsgReader::deeplyNestedItemsStopAtTheLimit()
{
    MsgFixture holder;
    holder.setUnicode(MapiId::DisplayName, QStringLiteral("inner"))
        .setInt32(MapiId::AttachMethod, AttachEmbeddedMessage);
    MsgFixture item;
    item.setUnicode(MapiId::Subject, QStringLiteral("level 0"));
    // Each pass wraps the previous item as the embedded attachment of a new one. The outermost
    // item ends at level MaxNesting + 3, three levels past the limit.
    for (int level = 1; level <= MsgReader::MaxNesting + 3; ++level) {
        MsgFixture outer;
        outer.setUnicode(MapiId::Subject, QStringLiteral("level %1").arg(level))
            .addAttachment(holder, &item);
        // The assignment copies, so the next pass nests a full copy of the chain built so far.
        item = outer;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.msg"));
    QVERIFY(item.write(path));
    MsgReader reader;
    QVERIFY2(reader.read(path), qPrintable(reader.errorString()));
    int depth = 0;
    const MsgMessage* m = reader.message().get();
    // Follows the first attachment while it has an embedded item, counting how many levels the
    // reader opened.
    while (!m->attachments.isEmpty() && m->attachments.first().embedded) {
        m = m->attachments.first().embedded.get();
        ++depth;
    }
    // The reader opens exactly MaxNesting levels and stops there rather than failing the whole
    // read.
    QCOMPARE(depth, MsgReader::MaxNesting);
    // The deepest attachment read is still listed and can be written out.
    QCOMPARE(m->attachments.size(), 1);
    QCOMPARE(m->attachments.first().text(), QStringLiteral("inner"));
    QString error;
    // The attachment beyond the limit is not opened as an item, but saveAsFile still succeeds on
    // it.
    QVERIFY(m->attachments.first().saveAsFile(dir.filePath(QStringLiteral("rest.msg")), &error));
}

void TestMsgReader::fileAttachmentIsWrittenAsItIs()
{
    MsgReader reader;
    QVERIFY(reader.read(corpusDir() + QStringLiteral("/oxmsg__message.msg")));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("serveimage.jpg"));
    QString error;
    QVERIFY(reader.message()->attachments.at(0).saveAsFile(out, &error));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file bytes are compared by SHA-1 with a fixed digest, so any change to the saved data
    // fails the test.
    QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex(),
             QByteArray("c18fe5f2aeae76c40908a4f441d698bcb4c4b4f8"));
    // A folder that does not exist is an error, not a crash.
    QVERIFY(!reader.message()->attachments.at(0).saveAsFile(
        dir.filePath(QStringLiteral("no/such/x.jpg")), &error));
    // A failed save must also set the error text.
    QVERIFY(!error.isEmpty());
}

void TestMsgReader::badInput_data()
{
    QTest::addColumn<QString>("path");
    // This row is a PNG named as .msg and must be rejected.
    QTest::newRow("png") << corpusDir() + QStringLiteral("/oxmsg__not-a-MSG-file.msg");
    // Every fixture here is a damaged file named after its fault (empty,
    // signature only, cyclic sector chains and directories, oversized or
    // truncated streams) or an input the fuzz target found.
    const QDir fixtures(dataDir());
    // Each damaged fixture is one row, named by its file.
    for (const QString& name :
         fixtures.entryList({QStringLiteral("*.msg")}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << fixtures.filePath(name);
}

void TestMsgReader::badInput()
{
    QFETCH(QString, path);
    QVERIFY(QFile::exists(path));
    MsgReader reader;
    if (reader.read(path)) {
        // A damaged file that still holds a readable item is read; its
        // bodies and attachments must be reachable without fault.
        const MsgMessage& m = *reader.message();
        (void)m.body();
        (void)m.htmlBody();
        for (const MsgAttachment& a : m.attachments)
            (void)a.text();
        return;
    }
    // A rejection must use the reader's standard error text.
    QVERIFY(reader.errorString().startsWith(
        QLatin1String("The file cannot be read as an Outlook item")));
}

void TestMsgReader::truncatedCorpusFiles()
{
    // Every corpus item cut short at a few places: an error or a partial
    // item, never a crash.
    for (const QString& path : corpusItems()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // 511 is one byte short of the 512-byte compound file header, and 512 ends just after it.
        // The other cuts fall at half the file and one byte before the end.
        for (qsizetype cut : {qsizetype(511), qsizetype(512), qsizetype(1536), bytes.size() / 2,
                              bytes.size() - 1}) {
            // Small files skip cuts that would be empty or the whole file. Repeated cuts are not
            // removed and simply run again.
            if (cut <= 0 || cut >= bytes.size())
                continue;
            MsgReader reader;
            // Each truncated copy is read from memory, so no temporary file is written.
            if (reader.read(bytes.left(cut))) {
                (void)reader.message()->body();
                (void)reader.message()->htmlBody();
            } else {
                // A failed read must still give the standard error text, not some other failure.
                QVERIFY(reader.errorString().startsWith(QLatin1String("The file cannot be read")));
            }
        }
    }
}

// This runs the tests without a GUI application, which the reader does not need.
QTEST_GUILESS_MAIN(TestMsgReader)
#include "tst_msgreader.moc"
