// Reading a message file into what the window shows.
#include "reading/AttachmentFiles.h"
#include "reading/InternetMessageReader.h"
#include "shell/ParameterTable.h"

#include "../../bench/reading/MailCorpusGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {
QString fixture(const char* name)
{
    return QStringLiteral(POMKARI_TEST_DATA "/reading/") + QLatin1String(name);
}

QStringList captions(const QList<AttachmentItem>& items)
{
    QStringList out;
    for (const AttachmentItem& item : items)
        out << item.caption;
    return out;
}

QStringList corpusFiles()
{
    QStringList files;
    QDirIterator it(QStringLiteral(POMKARI_CORPUS_DIR "/eml"), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QLatin1String(".expected")))
            files << path;
    }
    files.sort();
    return files;
}
} // namespace

class TestInternetMessageReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void display_data();
    void display();
    void alternativeShowsBothViews();
    void zoomDefaultsWrittenBack_data();
    void zoomDefaultsWrittenBack();
    void dbUpdateFollowsPmode();
    void attachmentNamesAndIcons();
    void hostileNamesStayInWorkingFolder();
    void plainFileName_data();
    void plainFileName();
    void findByDescription();
    void tnefSeam();
    void pgpSeam();
    void pgpSeamCanEndTheRead();
    void notAMessage();
    void clearEmptiesEverything();
    void corpusLoads_data();
    void corpusLoads();
    void corpusExpectations();
    void truncatedVariants();
    void recordOnlyReadMatchesFullRead_data();
    void recordOnlyReadMatchesFullRead();

private:
    QTemporaryDir m_data;
};

void TestInternetMessageReader::initTestCase()
{
    QVERIFY(m_data.isValid());
}

void TestInternetMessageReader::display_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("mdatType");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("htmlTab");
    QTest::addColumn<QStringList>("attachments");

    QTest::newRow("two plain parts: the second is shown")
        << fixture("two_plain_parts.eml") << 1 << "あい second" << false << QStringList();
    QTest::newRow("attachments only") << fixture("attachments_only.eml") << 0 << "" << false
                                      << QStringList{"report.pdf", "ver.dat", "readme", "ver.dat"};
    QTest::newRow("no Content-Type")
        << fixture("no_content_type.eml") << 1 << "" << false << QStringList();
    QTest::newRow("single-part HTML")
        << fixture("html_single_part.eml") << 2 << "" << true << QStringList();
    QTest::newRow("inline OpenPGP")
        << fixture("inline_pgp.eml") << 3 << "" << false << QStringList();
    QTest::newRow("armoured file")
        << fixture("armoured_file.asc.eml") << 3 << "" << false << QStringList();
}

void TestInternetMessageReader::display()
{
    QFETCH(QString, file);
    QFETCH(int, mdatType);
    QFETCH(QString, body);
    QFETCH(bool, htmlTab);
    QFETCH(QStringList, attachments);

    ParameterTable parameters;
    InternetMessageReader reader(m_data.path(), &parameters);
    const MessageDisplay& shown = reader.ReadInternetMessage(file);
    QCOMPARE(shown.record.MDatType, mdatType);
    QCOMPARE(shown.record.body, body);
    QCOMPARE(shown.htmlTabVisible, htmlTab);
    QCOMPARE(shown.htmlShown, htmlTab);
    QCOMPARE(captions(shown.attachments1), attachments);
    QCOMPARE(shown.attachments1TabVisible, !attachments.isEmpty());
    QCOMPARE(shown.statusText, QStringLiteral("メッセージを表示しました"));
    QVERIFY(shown.completed);
}

void TestInternetMessageReader::alternativeShowsBothViews()
{
    ParameterTable parameters;
    InternetMessageReader reader(m_data.path(), &parameters);
    const MessageDisplay& shown = reader.ReadInternetMessage(fixture("alternative.eml"));
    QCOMPARE(shown.record.MDatType, 2);
    QCOMPARE(shown.record.body, QStringLiteral("こんにちは\nline two"));
    QVERIFY(shown.htmlShown);
    QVERIFY(shown.htmlText.contains(QStringLiteral("<p>こんにちは</p>")));
    QVERIFY(shown.htmlTabVisible);
    QVERIFY(shown.zoomCommandsEnabled);
    QCOMPARE(shown.currentPage, int(MessageDisplay::HtmlPage));
    QCOMPARE(shown.record.Edit8, QStringLiteral("テスト"));
    QCOMPARE(shown.record.Edit1, QStringLiteral("<alt@example.jp>"));
    // Memo1 holds the file, Memo2 its lines from the header count on.
    QVERIFY(shown.memo1.startsWith(QLatin1String("From: Taro")));
    QCOMPARE(shown.memo2.first(), QStringLiteral(""));
}

void TestInternetMessageReader::zoomDefaultsWrittenBack_data()
{
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("storedZoom");
    QTest::addColumn<bool>("fixedFlg");
    QTest::newRow("marker") << "Dummy Data"
                            << "Dummy Data" << 0.7 << "70" << true;
    QTest::newRow("empty") << ""
                           << "" << 0.7 << "70" << true;
    QTest::newRow("set") << "125"
                         << "0" << 1.25 << "125" << false;
    QTest::newRow("not a number keeps the text, uses 70") << "abc"
                                                          << "1" << 0.7 << "abc" << true;
}

void TestInternetMessageReader::zoomDefaultsWrittenBack()
{
    QFETCH(QString, zoom);
    QFETCH(QString, fixed);
    QFETCH(double, factor);
    QFETCH(QString, storedZoom);
    QFETCH(bool, fixedFlg);
    ParameterTable parameters;
    parameters.setValue(QStringLiteral("ZOOM"), zoom);
    parameters.setValue(QStringLiteral("ZoomFixed"), fixed);
    InternetMessageReader reader(m_data.path(), &parameters);
    const MessageDisplay& shown = reader.ReadInternetMessage(fixture("html_single_part.eml"));
    QCOMPARE(shown.zoomFactor, factor);
    QCOMPARE(shown.ZoomFixedFlg, fixedFlg);
    QCOMPARE(parameters.value(QStringLiteral("ZOOM")), storedZoom);
    QVERIFY(!parameters.isUnset(QStringLiteral("ZoomFixed")));
}

void TestInternetMessageReader::dbUpdateFollowsPmode()
{
    InternetMessageReader reader(m_data.path(), nullptr);
    QVERIFY(reader.ReadInternetMessage(fixture("two_plain_parts.eml")).dbUpdateEnabled);
    reader.setPmode(1);
    QVERIFY(!reader.ReadInternetMessage(fixture("two_plain_parts.eml")).dbUpdateEnabled);
}

void TestInternetMessageReader::attachmentNamesAndIcons()
{
    InternetMessageReader reader(m_data.path(), nullptr);
    const MessageDisplay& shown = reader.ReadInternetMessage(fixture("attachments_only.eml"));
    QVERIFY(shown.icons1);
    // One registration per item, in list order: image n belongs to item n.
    QCOMPARE(shown.icons1->extensions(), (QStringList{".PDF", ".DAT", ".DAT", ".DAT"}));
    QCOMPARE(shown.icons1->descriptions().size(), 4);
    for (int i = 0; i < shown.attachments1.size(); ++i)
        QCOMPARE(shown.attachments1[i].imageIndex, i);
    QVERIFY(shown.openWithEnabled); // report.pdf has an extension
    QCOMPARE(shown.currentPage, int(MessageDisplay::AttachmentsPage1));
    // The nameless part is known as "ver.dat" from now on.
    QCOMPARE(reader.message().partFileName(1), QStringLiteral("ver.dat"));

    QString error;
    const QString written = reader.writeWorkingCopy(QStringLiteral("report.pdf"), &error);
    QVERIFY2(!written.isEmpty(), qPrintable(error));
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("%PDF-1.4\n"));
    QCOMPARE(QFileInfo(written).absolutePath(),
             QFileInfo(AttachmentFiles::workingFolder(m_data.path())).absoluteFilePath());
    // Nothing of that caption: nothing written.
    QVERIFY(reader.writeWorkingCopy(QStringLiteral("missing.bin")).isEmpty());
}

void TestInternetMessageReader::hostileNamesStayInWorkingFolder()
{
    QTemporaryDir root;
    const QString dataFolder = root.filePath(QStringLiteral("a/b/data"));
    QDir().mkpath(dataFolder);
    QFile::remove(QStringLiteral("/tmp/pomkari-absolute.txt"));
    InternetMessageReader reader(dataFolder, nullptr);
    const MessageDisplay& shown =
        reader.ReadInternetMessage(fixture("hostile_attachment_names.eml"));
    QCOMPARE(shown.attachments1.size(), 4);
    const QString working =
        QFileInfo(AttachmentFiles::workingFolder(dataFolder)).absoluteFilePath();
    for (const AttachmentItem& item : shown.attachments1) {
        QCOMPARE(QFileInfo(item.workingPath).absolutePath(), working);
        const QString written = reader.writeWorkingCopy(item.caption);
        QVERIFY2(!written.isEmpty(), qPrintable(item.caption));
        QCOMPARE(QFileInfo(written).absolutePath(), working);
    }
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("a/escape.txt"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/pomkari-absolute.txt")));
    QCOMPARE(QDir(working).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"escape.txt", "pomkari-absolute.txt", "ver.dat", "win.txt"}));
}

void TestInternetMessageReader::plainFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("plain");
    QTest::newRow("ordinary") << "report.pdf"
                              << "report.pdf";
    QTest::newRow("climbing") << "../../x"
                              << "x";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "passwd";
    QTest::newRow("backslashes") << "..\\..\\x.txt"
                                 << "x.txt";
    QTest::newRow("dot dot") << ".."
                             << "ver.dat";
    QTest::newRow("dot") << "."
                         << "ver.dat";
    QTest::newRow("trailing slash") << "dir/"
                                    << "ver.dat";
    QTest::newRow("empty") << ""
                           << "ver.dat";
    QTest::newRow("control characters") << QStringLiteral("a\nb\u0000c.txt") << "abc.txt";
    QTest::newRow("Japanese") << "報告書.xlsx"
                              << "報告書.xlsx";
}

void TestInternetMessageReader::plainFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, plain);
    QCOMPARE(AttachmentFiles::plainFileName(name), plain);
    const QString longName = QString(300, QChar(0x3042)) + QStringLiteral(".txt");
    const QString cut = AttachmentFiles::plainFileName(longName);
    QVERIFY(cut.toUtf8().size() <= 255);
    QVERIFY(cut.endsWith(QLatin1String(".txt")));
}

void TestInternetMessageReader::findByDescription()
{
    QCOMPARE(AttachmentFiles::AttachmentFileName(QStringLiteral("PGP/MIME version identification")),
             QStringLiteral("PGP_MIME version identification.dat"));
    MimeMessage message;
    QVERIFY(message.loadFromFile(fixture("attachments_only.eml")));
    QCOMPARE(AttachmentFiles::findAttachment(message,
                                             QStringLiteral("PGP_MIME version identification.dat")),
             3);
    QCOMPARE(AttachmentFiles::findAttachment(
                 message, QStringLiteral("PGP_MIME version identification.dat"), false),
             -1);
}

void TestInternetMessageReader::tnefSeam()
{
    InternetMessageReader reader(m_data.path(), nullptr);
    QStringList parsed;
    reader.setTnefParser([&](const QString& input, const QString& out, QString*) {
        parsed << QFileInfo(input).fileName();
        QFile a(out + QStringLiteral("/report.pdf"));
        a.open(QIODevice::WriteOnly);
        QFile b(out + QStringLiteral("/Body.txt"));
        b.open(QIODevice::WriteOnly);
        QDir(out).mkdir(QStringLiteral("folder")); // folders are passed over
        return true;
    });
    const MessageDisplay& shown = reader.ReadInternetMessage(fixture("tnef_attachment.eml"));
    // Only the TNEF stream goes to the parser, not first.pdf before it.
    QCOMPARE(parsed, QStringList{"winmail.dat"});
    QVERIFY(shown.TnefFlg);
    QCOMPARE(captions(shown.attachments1), (QStringList{"first.pdf", "winmail.dat"}));
    QCOMPARE(captions(shown.attachments2), (QStringList{"Body.txt", "report.pdf"}));
    QVERIFY(shown.attachments2TabVisible);
    QCOMPARE(shown.currentPage, int(MessageDisplay::AttachmentsPage2));
    QCOMPARE(shown.attachments2[1].workingPath,
             AttachmentFiles::tnefFolder(m_data.path()) + QStringLiteral("/report.pdf"));
    QVERIFY(shown.completed);

    // A failing parse is reported and the read still completes.
    reader.setTnefParser([](const QString&, const QString&, QString* error) {
        *error = QStringLiteral("bad stream");
        return false;
    });
    const MessageDisplay& again = reader.ReadInternetMessage(fixture("tnef_attachment.eml"));
    QCOMPARE(again.messages, QStringList{"bad stream"});
    QVERIFY(again.attachments2.isEmpty());
    QVERIFY(again.completed);
}

void TestInternetMessageReader::pgpSeam()
{
    InternetMessageReader reader(m_data.path(), nullptr);
    QList<PgpDecryptRequest> requests;
    reader.setPgpDecryptor([&](const PgpDecryptRequest& request, MessageDisplay& display) {
        requests << request;
        display.record.body = QStringLiteral("decrypted");
        return true;
    });
    const MessageDisplay& shown = reader.ReadInternetMessage(fixture("inline_pgp.eml"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].source, PgpDecryptRequest::Source::InlinePart);
    QVERIFY(requests[0].JISFlg); // "Charset: ISO-2022-JP" follows the armour line
    QCOMPARE(requests[0].lines.first(), QStringLiteral("-----BEGIN PGP MESSAGE-----"));
    QCOMPARE(shown.record.body, QStringLiteral("decrypted"));
    QCOMPARE(shown.record.MDatType, 3);

    requests.clear();
    const MessageDisplay& file = reader.ReadInternetMessage(fixture("armoured_file.asc.eml"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].source, PgpDecryptRequest::Source::ArmouredFile);
    QCOMPARE(requests[0].lines, (QStringList{"-----BEGIN PGP MESSAGE-----", "", "hQEMAabc", "=xyz",
                                             "-----END PGP MESSAGE-----"}));
    QCOMPARE(file.record.MDatType, 3);
}

void TestInternetMessageReader::pgpSeamCanEndTheRead()
{
    InternetMessageReader reader(m_data.path(), nullptr);
    reader.setPgpDecryptor([](const PgpDecryptRequest&, MessageDisplay&) { return false; });
    const MessageDisplay& shown = reader.ReadInternetMessage(fixture("inline_pgp.eml"));
    QVERIFY(!shown.completed);
    QCOMPARE(shown.record.MDatType, 1);
    QVERIFY(shown.statusText.isEmpty());
    QVERIFY(!shown.dbUpdateEnabled);
}

void TestInternetMessageReader::notAMessage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("binary.eml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 7919) & 0xFF);
    f.write(junk);
    f.close();
    InternetMessageReader reader(m_data.path(), nullptr);
    for (const QString& p : {path, dir.filePath(QStringLiteral("missing.eml"))}) {
        const MessageDisplay& shown = reader.ReadInternetMessage(p);
        QVERIFY(shown.record.Edit1.isEmpty());
        QVERIFY(shown.record.Edit8.isEmpty());
        QCOMPARE(shown.statusText, QStringLiteral("メッセージを表示しました"));
    }
}

void TestInternetMessageReader::clearEmptiesEverything()
{
    InternetMessageReader reader(m_data.path(), nullptr);
    reader.ReadInternetMessage(fixture("alternative.eml"));
    reader.display().messageSaveEnabled = true;
    reader.display().TnefFlg = true;
    reader.ClearMessageView();
    const MessageDisplay& shown = reader.display();
    QVERIFY(shown.record.Edit1.isEmpty() && shown.record.Edit8.isEmpty());
    QVERIFY(shown.record.body.isEmpty() && shown.memo1.isEmpty() && shown.memo2.isEmpty());
    QVERIFY(!shown.htmlShown && !shown.htmlTabVisible && !shown.zoomCommandsEnabled);
    QVERIFY(shown.attachments1.isEmpty() && shown.attachments2.isEmpty());
    QVERIFY(!shown.messageSaveEnabled && !shown.TnefFlg);
    QCOMPARE(reader.message().partCount(), 0);
}

void TestInternetMessageReader::corpusLoads_data()
{
    QTest::addColumn<QString>("path");
    const QStringList files = corpusFiles();
    QVERIFY(files.size() >= 50);
    for (const QString& path : files)
        QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
}

void TestInternetMessageReader::corpusLoads()
{
    QFETCH(QString, path);
    InternetMessageReader reader(m_data.path(), nullptr);
    QElapsedTimer timer;
    timer.start();
    const MessageDisplay& shown = reader.ReadInternetMessage(path);
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(shown.completed);
    QVERIFY(shown.record.MDatType >= 0 && shown.record.MDatType <= 3);
    for (const AttachmentItem& item : shown.attachments1)
        QVERIFY(!item.caption.isEmpty());
}

void TestInternetMessageReader::corpusExpectations()
{
    struct Case
    {
        const char* file;
        const char* field;
        QString expected;
    };
    const Case cases[] = {
        {"mail__japanese_iso_2022.eml", "Edit8", QStringLiteral("まみむめも")},
        {"mail__japanese_iso_2022.eml", "body", QStringLiteral("すみません。")},
        {"mail__japanese_iso_2022.eml", "Edit6", QStringLiteral("みける")},
        {"mail__japanese_attachment.eml", "attachment", QStringLiteral("てすと.txt")},
        {"mail__japanese_attachment_long_name.eml", "attachment",
         QStringLiteral("かきくけこかきくけこかきくけこかきくけこかきくけこ.txt")},
        {"mail__ks_c_5601-1987.eml", "body", QStringLiteral("스티해")},
        // 8-bit Shift_JIS body.
        {"mail__japanese_shift_jis.eml", "bodyStart",
         QStringLiteral("あいうえお\n\nこのメールはテスト用")},
        // UTF-8 bytes under an ISO-2022-JP label.
        {"sisimai__make-test-31.eml", "bodyStart",
         QStringLiteral("このメールに添付されているメッセージは、送信できませんでした。")},
        // Lines ended by CR alone, after an mbox "From " separator line.
        {"sisimai__mac__lhost-ezweb-01.eml", "Edit8",
         QStringLiteral("Mail System Error - Returned Mail")},
        {"sisimai__lhost-trendmicro-01.eml", "Edit8",
         QStringLiteral("メッセージを配信できません。")},
        {"mail__utf8_headers.eml", "Edit8", QStringLiteral("Säying Hello")},
    };
    for (const Case& c : cases) {
        InternetMessageReader reader(m_data.path(), nullptr);
        const MessageDisplay& shown =
            reader.ReadInternetMessage(QStringLiteral(POMKARI_CORPUS_DIR "/eml/") + c.file);
        const QString field = QLatin1String(c.field);
        QString actual;
        if (field == QLatin1String("Edit8"))
            actual = shown.record.Edit8;
        else if (field == QLatin1String("Edit6"))
            actual = shown.record.Edit6;
        else if (field == QLatin1String("body"))
            actual = shown.record.body.trimmed();
        else if (field == QLatin1String("bodyStart"))
            actual = shown.record.body.left(c.expected.size());
        else
            actual = shown.attachments1.isEmpty() ? QString() : shown.attachments1.first().caption;
        QVERIFY2(actual == c.expected,
                 qPrintable(QStringLiteral("%1 %2: %3").arg(QLatin1String(c.file), field, actual)));
    }
    // The attachment's text comes out in its charset.
    InternetMessageReader reader(m_data.path(), nullptr);
    reader.ReadInternetMessage(
        QStringLiteral(POMKARI_CORPUS_DIR "/eml/mail__japanese_attachment.eml"));
    const QString written = reader.writeWorkingCopy(QStringLiteral("てすと.txt"));
    QFile f(written);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(f.readAll()).contains(QStringLiteral("これわてすと")) ||
            reader.message().partText(1).contains(QStringLiteral("これわてすと")));
}

void TestInternetMessageReader::truncatedVariants()
{
    // Every prefix length class of every corpus file: cut in headers, in a
    // boundary, inside base64 data.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.eml"));
    InternetMessageReader reader(m_data.path(), nullptr);
    int reads = 0;
    for (const QString& source : corpusFiles()) {
        QFile in(source);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray data = in.readAll();
        for (const double fraction : {0.0, 0.01, 0.1, 0.33, 0.5, 0.77, 0.99}) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(data.left(qsizetype(data.size() * fraction) + 1));
            out.close();
            const MessageDisplay& shown = reader.ReadInternetMessage(path);
            QVERIFY(shown.completed);
            ++reads;
        }
    }
    QVERIFY(reads > 300);
}

namespace {

/** What a read gives that storing a message depends on. */
struct StoredPart
{
    BibliographicRecord record;
    bool openPgpFound = false;
    bool JISFlg = false;
    bool dbUpdateEnabled = false;
    bool completed = false;
    int headerCount = 0;
    QStringList requests;
};

StoredPart storedPart(const InternetMessageReader& reader, const QStringList& requests)
{
    StoredPart p;
    p.record = reader.display().record;
    p.openPgpFound = reader.display().openPgpFound;
    p.JISFlg = reader.display().JISFlg;
    p.dbUpdateEnabled = reader.display().dbUpdateEnabled;
    p.completed = reader.display().completed;
    p.headerCount = reader.message().headerCount();
    p.requests = requests;
    return p;
}

/** The first difference between two reads, or empty. */
QString difference(const StoredPart& a, const StoredPart& b)
{
    const BibliographicRecord& x = a.record;
    const BibliographicRecord& y = b.record;
    const struct
    {
        const char* name;
        QString left, right;
    } texts[] = {{"Edit1", x.Edit1, y.Edit1},
                 {"Edit2", x.Edit2, y.Edit2},
                 {"Edit3", x.Edit3, y.Edit3},
                 {"Edit4", x.Edit4, y.Edit4},
                 {"Edit5", x.Edit5, y.Edit5},
                 {"Edit6", x.Edit6, y.Edit6},
                 {"Edit7", x.Edit7, y.Edit7},
                 {"Edit8", x.Edit8, y.Edit8},
                 {"body", x.body, y.body},
                 {"decryption requests", a.requests.join('|'), b.requests.join('|')}};
    for (const auto& t : texts) {
        // Null and empty are told apart too: the store binds them differently.
        if (t.left != t.right || t.left.isNull() != t.right.isNull())
            return QStringLiteral("%1: \"%2\" / \"%3\"")
                .arg(QLatin1String(t.name), t.left.left(200), t.right.left(200));
    }
    if (x.MDatType != y.MDatType)
        return QStringLiteral("MDatType %1 / %2").arg(x.MDatType).arg(y.MDatType);
    if (a.openPgpFound != b.openPgpFound || a.JISFlg != b.JISFlg ||
        a.dbUpdateEnabled != b.dbUpdateEnabled || a.completed != b.completed)
        return QStringLiteral("states differ");
    if (a.headerCount != b.headerCount)
        return QStringLiteral("header count %1 / %2").arg(a.headerCount).arg(b.headerCount);
    return QString();
}

/** The same message with other line ends and cuts: the body's lines are the risky part. */
QList<QPair<QString, QByteArray>> variants(const QByteArray& data)
{
    QByteArray lf = data;
    lf.replace("\r\n", "\n");
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    QByteArray cr = lf;
    cr.replace('\n', '\r');
    QList<QPair<QString, QByteArray>> out{{QStringLiteral("as is"), data},
                                          {QStringLiteral("LF"), lf},
                                          {QStringLiteral("CR LF"), crlf},
                                          {QStringLiteral("CR"), cr},
                                          {QStringLiteral("blank lines added"), lf + "\n\n\r\n"},
                                          {QStringLiteral("last line end cut"), lf.chopped(1)}};
    for (const double fraction : {0.05, 0.33, 0.77})
        out.append({QStringLiteral("cut at %1").arg(fraction),
                    data.left(qsizetype(data.size() * fraction) + 1)});
    return out;
}

} // namespace

void TestInternetMessageReader::recordOnlyReadMatchesFullRead_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("generated");

    QStringList fixtures;
    const QFileInfoList data = QDir(QStringLiteral(POMKARI_TEST_DATA "/reading"))
                                   .entryInfoList({QStringLiteral("*.eml")}, QDir::Files);
    for (const QFileInfo& info : data)
        fixtures << info.filePath();
    QStringList pgp;
    const QFileInfoList pgpFiles = QDir(QStringLiteral(POMKARI_CORPUS_DIR "/pgp"))
                                       .entryInfoList({QStringLiteral("*.eml")}, QDir::Files);
    for (const QFileInfo& info : pgpFiles)
        pgp << info.filePath();
    QVERIFY(fixtures.size() >= 5);
    QVERIFY(corpusFiles().size() >= 50);

    QTest::newRow("test data") << fixtures << 0;
    QTest::newRow("corpus") << corpusFiles() << 0;
    QTest::newRow("OpenPGP corpus") << pgp << 0;
    QTest::newRow("generated (Japanese charsets, HTML, attachments)") << QStringList() << 300;
}

void TestInternetMessageReader::recordOnlyReadMatchesFullRead()
{
    // The import stores what ReadRecord() gives; the window stores what
    // ReadInternetMessage() gives. Both must be the same, with and without a
    // decryptor and with accounts to map, whatever read came before.
    QFETCH(QStringList, files);
    QFETCH(int, generated);

    QList<QPair<QString, QByteArray>> messages;
    for (const QString& path : files) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        for (const auto& [variant, data] : variants(bytes))
            messages.append(
                {QFileInfo(path).fileName() + QStringLiteral(" (") + variant + QLatin1Char(')'),
                 data});
    }
    MailCorpusGenerator generator;
    for (int i = 0; i < generated; ++i)
        messages.append({QStringLiteral("generated #%1").arg(i), generator.next(i)});
    QVERIFY(!messages.isEmpty());

    ParameterTable parameters;
    parameters.setValue(QStringLiteral("MailAccount1"),
                        QStringLiteral("会計 <accounts@example.co.jp>"));
    parameters.setValue(QStringLiteral("MailAccount2"),
                        QStringLiteral("Support Desk <support@example.com>"));
    InternetMessageReader plain(m_data.path(), &parameters);
    InternetMessageReader decrypting(m_data.path(), &parameters);
    QStringList requests;
    decrypting.setPgpDecryptor([&](const PgpDecryptRequest& request, MessageDisplay& display) {
        requests << QStringLiteral("%1 %2 %3")
                        .arg(int(request.source))
                        .arg(request.JISFlg)
                        .arg(request.lines.join(QLatin1Char('\n')));
        display.record.body = QStringLiteral("decrypted ") + request.lines.value(0);
        return request.lines.size() % 2 == 0; // some reads end at the decryption
    });

    const QString path = QDir(m_data.path()).filePath(QStringLiteral("record-only.eml"));
    int compared = 0;
    for (const auto& [name, bytes] : std::as_const(messages)) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(bytes), bytes.size());
        out.close();
        for (InternetMessageReader* reader : {&plain, &decrypting}) {
            requests.clear();
            reader->ReadInternetMessage(path);
            const StoredPart full = storedPart(*reader, requests);
            requests.clear();
            reader->ReadRecord(bytes);
            const StoredPart recordOnly = storedPart(*reader, requests);
            const QString diff = difference(full, recordOnly);
            QVERIFY2(diff.isEmpty(), qPrintable(name + QStringLiteral(": ") + diff));
            ++compared;
        }
    }
    // A record-only read leaves nothing of the window's texts behind.
    QVERIFY(plain.display().memo1.isEmpty() && plain.display().memo2.isEmpty());
    QVERIFY(plain.display().htmlText.isEmpty() && plain.display().attachments1.isEmpty());
    QVERIFY(compared >= 2 * messages.size());
}

QTEST_GUILESS_MAIN(TestInternetMessageReader)
#include "tst_internetmessagereader.moc"
