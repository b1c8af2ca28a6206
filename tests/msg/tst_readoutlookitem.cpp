// Reading an Outlook item into the display: the steps of the read through
// a scripted session (failures, name and address rules, bodies, attachment
// branches, the OpenPGP re-read and its bound), and the native session on
// real items.

#include "reading/ReadOutlookItem.h"
#include "reading/msg/FakeOutlookSession.h"
#include "reading/msg/NativeOutlookSession.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Item = FakeOutlookSession::Item;
using Attachment = FakeOutlookSession::Attachment;

// Keys of the fake item's property map; the plain item below shows where each lands: headers in
// memo1, message id in Edit1, sender name and address in Edit4 and Edit5, received-by name and
// address in Edit6 and Edit7, and the extension picks an attachment's icon.
constexpr quint32 TagHeaders = 0x007D001F;
constexpr quint32 TagMessageId = 0x1035001F;
constexpr quint32 TagSenderName = 0x0C1A001F;
constexpr quint32 TagSenderAddress = 0x0C1F001F;
constexpr quint32 TagReceivedByName = 0x0040001F;
constexpr quint32 TagReceivedByAddress = 0x0076001F;
constexpr quint32 TagExtension = 0x3703001F;

// An item whose every property reads without error; the body uses CRLF and has three line ends in
// a row, so the RemoveLF tests can tell a single pass of replacement from repeated passes.
Item plainItem()
{
    Item item;
    item.properties[TagHeaders] = QStringLiteral("Received: by mx\r\nSubject: hello\r\n");
    item.properties[TagMessageId] = QStringLiteral("<1@example.jp>");
    item.properties[TagSenderName] = QStringLiteral("Hanako Sato");
    item.properties[TagSenderAddress] = QStringLiteral("hanako@example.jp");
    item.properties[TagReceivedByName] = QStringLiteral("Taro Yamada");
    item.properties[TagReceivedByAddress] = QStringLiteral("taro@example.jp");
    item.receivedTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    item.subject = QStringLiteral("hello");
    item.body = QStringLiteral("line 1\r\n\r\n\r\nline 2\r\n");
    return item;
}

// The data "data of " plus the name shows in a saved file which attachment was written.
Attachment fileAttachment(const QString& name, const QString& extension)
{
    Attachment a;
    a.text = name;
    a.properties[TagExtension] = extension;
    a.data = "data of " + name.toUtf8();
    return a;
}

} // namespace

class TestReadOutlookItem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void outlookUnavailable();
    void itemCannotBeOpened_data();
    void itemCannotBeOpened();
    void runningOutlookIsUsedFirst();
    void readsFromTmpCopyWithPauses();
    void fieldsOfPlainItem();
    void bodiesWithoutAttachments_data();
    void bodiesWithoutAttachments();
    void attachmentsListedAndHtmlNeverShown_data();
    void attachmentsListedAndHtmlNeverShown();
    void encryptedHeadersWithoutAsc();
    void senderName_data();
    void senderName();
    void recipientName_data();
    void recipientName();
    void exchangeAddressRule_data();
    void exchangeAddressRule();
    void failingStepsEmptyOnlyTheirField();
    void ascAttachmentIsReadAgainUntilDecrypted();
    void ascRereadsAreBounded();
    void storedMessageDisplayKeepsStoreCommandOff();
    void nativeSessionReadsRealItem();
    void nativeSessionRejectsNonItem();

private:
    // Replaced by init for every test, so each test starts from an empty working folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    // Delays the reader asks for, in milliseconds, collected by the hook set in makeReader instead
    // of being slept.
    QList<int> m_pauses;
    FakeOutlookSession m_session;
    ParameterTable m_parameters;
    FakePrompts m_prompts;

    std::unique_ptr<OutlookItemReader> makeReader(OutlookSession* session = nullptr);
};

// QtTest runs this before each test slot: it writes mail_dat/item.msg with known bytes and resets
// the fake session, parameters and prompts, so scripted items and recorded calls never carry over
// between tests.
void TestReadOutlookItem::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkpath(QStringLiteral("mail_dat"));
    m_file = m_dir->filePath(QStringLiteral("mail_dat/item.msg"));
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("item bytes");
    f.close();
    m_pauses.clear();
    m_session = FakeOutlookSession();
    m_parameters.setRows({});
    m_prompts.clear();
}

std::unique_ptr<OutlookItemReader> TestReadOutlookItem::makeReader(OutlookSession* session)
{
    // Falls back to the member fake when no session is passed; the temporary folder serves as the
    // reader's base folder, which holds mail_dat.
    auto reader = std::make_unique<OutlookItemReader>(session ? session : &m_session, m_dir->path(),
                                                      &m_parameters, &m_prompts);
    reader->setIconDpi(0);
    // Recording the delays instead of waiting keeps the tests fast and lets
    // readsFromTmpCopyWithPauses check their order.
    reader->setDelay([this](int ms) { m_pauses << ms; });
    return reader;
}

// With no running instance and none creatable, the read stops at once: only the unavailable
// message, nothing filled in, OlkFlg false, and exactly the two calls GetRunning then Create.
void TestReadOutlookItem::outlookUnavailable()
{
    m_session.creatable = false;
    m_session.items = {plainItem()};
    auto reader = makeReader();
    const MessageDisplay& d = reader->ReadOutlookItem(m_file);
    QCOMPARE(d.messages, QStringList{OutlookItemReader::UnavailableMessage});
    QVERIFY(!d.completed);
    QVERIFY(!d.dbUpdateEnabled);
    QVERIFY(d.record.Edit1.isEmpty());
    QVERIFY(d.record.body.isEmpty());
    QVERIFY(!reader->OlkFlg());
    QCOMPARE(m_session.calls, (QStringList{"GetRunning", "Create"}));
}

void TestReadOutlookItem::itemCannotBeOpened_data()
{
    QTest::addColumn<bool>("nameSpaceFails");
    QTest::addColumn<bool>("openFails");
    QTest::newRow("namespace") << true << false;
    QTest::newRow("item") << false << true;
}

// A failure in either the namespace or the open step gives the single open-failure message
// carrying "(1)", leaves LOutlook and LMItem false, and still counts as one read.
void TestReadOutlookItem::itemCannotBeOpened()
{
    QFETCH(bool, nameSpaceFails);
    QFETCH(bool, openFails);
    m_session.nameSpaceFails = nameSpaceFails;
    m_session.openFails = openFails;
    m_session.items = {plainItem()};
    auto reader = makeReader();
    const MessageDisplay& d = reader->ReadOutlookItem(m_file);
    QCOMPARE(d.messages, QStringList{OutlookItemReader::OpenFailedMessage});
    QVERIFY(d.messages.first().contains(QLatin1String("(1)")));
    QVERIFY(!d.completed);
    QVERIFY(!d.dbUpdateEnabled);
    QVERIFY(!reader->LOutlook());
    QVERIFY(!reader->LMItem());
    QCOMPARE(reader->MsgReadCounter(), 1);
}

// When an instance is already running, the reader goes straight to the namespace and never calls
// Create.
void TestReadOutlookItem::runningOutlookIsUsedFirst()
{
    m_session.running = true;
    m_session.items = {plainItem()};
    auto reader = makeReader();
    reader->ReadOutlookItem(m_file);
    QCOMPARE(m_session.calls.mid(0, 3),
             (QStringList{"GetRunning", "GetNameSpace(MAPI)", "OpenSharedItem"}));
    QVERIFY(!m_session.calls.contains(QLatin1String("Create")));
}

// The reader opens a copy named tmp_ plus the file name in the same folder, never the given path.
void TestReadOutlookItem::readsFromTmpCopyWithPauses()
{
    m_session.items = {plainItem()};
    auto reader = makeReader();
    reader->ReadOutlookItem(m_file);
    const QString tmp = m_dir->filePath(QStringLiteral("mail_dat/tmp_item.msg"));
    QCOMPARE(reader->mwk_MessageFile(), tmp);
    QCOMPARE(m_session.openedPaths, QStringList{tmp});
    QFile copy(tmp);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("item bytes"));
    // get running, create, then the steps of opening and the headers.
    QCOMPARE(m_pauses, (QList<int>{100, 100, 200, 200, 100, 100}));

    // An older copy is replaced.
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("newer bytes");
    f.close();
    // A second read overwrites the copy left by the first, so the item is never read from stale
    // bytes.
    reader->ReadOutlookItem(m_file);
    copy.close();
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("newer bytes"));
    // The counter adds up over reads of one reader: two calls give 2.
    QCOMPARE(reader->MsgReadCounter(), 2);
}

// Checks where each property of the plain item ends up; the received time 2024-05-06 07:08:09 is
// written as "2024/05/06 07:08:09", and Edit3 stays empty.
void TestReadOutlookItem::fieldsOfPlainItem()
{
    m_session.items = {plainItem()};
    auto reader = makeReader();
    const MessageDisplay& d = reader->ReadOutlookItem(m_file);
    QVERIFY(d.messages.isEmpty());
    QCOMPARE(d.memo1, QStringLiteral("Received: by mx\r\nSubject: hello\r\n"));
    QCOMPARE(d.record.Edit1, QStringLiteral("<1@example.jp>"));
    QCOMPARE(d.record.Edit2, QStringLiteral("2024/05/06 07:08:09"));
    QCOMPARE(d.record.Edit3, QString());
    QCOMPARE(d.record.Edit4, QStringLiteral("Hanako Sato"));
    QCOMPARE(d.record.Edit5, QStringLiteral("hanako@example.jp"));
    QCOMPARE(d.record.Edit6, QStringLiteral("Taro Yamada"));
    QCOMPARE(d.record.Edit7, QStringLiteral("taro@example.jp"));
    QCOMPARE(d.record.Edit8, QStringLiteral("hello"));
    QVERIFY(d.completed);
    QVERIFY(d.dbUpdateEnabled);
    QVERIFY(reader->OlkFlg());
    QVERIFY(reader->LMItem());
    QCOMPARE(d.statusText, QStringLiteral("メッセージを表示しました"));
}

// Without attachments, MDatType is 2 when an HTML body exists and 1 when it does not.
void TestReadOutlookItem::bodiesWithoutAttachments_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("type");
    QTest::newRow("with html") << QStringLiteral("<p>hi</p>") << 2;
    QTest::newRow("without html") << QString() << 1;
}

void TestReadOutlookItem::bodiesWithoutAttachments()
{
    QFETCH(QString, html);
    QFETCH(int, type);
    Item item = plainItem();
    item.htmlBody = html;
    m_session.items = {item};
    m_parameters.setValue(QStringLiteral("RemoveLF"), QStringLiteral("1"));
    auto reader = makeReader();
    const MessageDisplay& d = reader->ReadOutlookItem(m_file);
    QCOMPARE(d.record.MDatType, type);
    // Without attachments the body is shown as it is, RemoveLF or not.
    QCOMPARE(d.record.body, QStringLiteral("line 1\n\n\nline 2\n"));
    // The HTML tab is visible and current in both rows; only htmlShown and htmlText follow whether
    // an HTML body exists.
    QVERIFY(d.htmlTabVisible);
    QCOMPARE(d.currentPage, int(MessageDisplay::HtmlPage));
    QCOMPARE(d.htmlShown, !html.isEmpty());
    QCOMPARE(d.htmlText, html);
    QVERIFY(d.attachments1.isEmpty());
}

void TestReadOutlookItem::attachmentsListedAndHtmlNeverShown_data()
{
    QTest::addColumn<QString>("removeLF");
    QTest::addColumn<QString>("body");
    // One pass of each replacement: three line ends in a row become two.
    QTest::newRow("RemoveLF on") << QStringLiteral("1") << QStringLiteral("line 1\n\nline 2\n");
    QTest::newRow("RemoveLF off") << QStringLiteral("0") << QStringLiteral("line 1\n\n\nline 2\n");
}

void TestReadOutlookItem::attachmentsListedAndHtmlNeverShown()
{
    QFETCH(QString, removeLF);
    QFETCH(QString, body);
    Item item = plainItem();
    item.htmlBody = QStringLiteral("<p>hi</p>");
    // Four attachments test the listing rules: the one with an empty name is left out, the caption
    // that looks like a path is kept but its working file stays in mail_dat, and README, having no
    // extension, gets the ".dat" icon.
    item.attachments = {fileAttachment(QStringLiteral("report.pdf"), QStringLiteral(".pdf")),
                        fileAttachment(QString(), QString()),
                        fileAttachment(QStringLiteral("../../escape.txt"), QStringLiteral(".txt")),
                        fileAttachment(QStringLiteral("README"), QString())};
    m_session.items = {item};
    m_parameters.setValue(QStringLiteral("RemoveLF"), removeLF);
    auto reader = makeReader();
    const MessageDisplay& d = reader->ReadOutlookItem(m_file);
    // With attachments, MDatType is 1 and the HTML body is not shown even though the item has one.
    QCOMPARE(d.record.MDatType, 1);
    QCOMPARE(d.record.body, body);
    QVERIFY(!d.htmlShown);
    QCOMPARE(d.currentPage, int(MessageDisplay::AttachmentsPage1));
    QVERIFY(d.attachments1TabVisible);
    QVERIFY(d.openWithEnabled);
    QStringList captions;
    for (const AttachmentItem& a : d.attachments1) {
        captions << a.caption;
        // Whatever the caption, the working file stays in the working folder.
        QCOMPARE(QFileInfo(a.workingPath).absolutePath(),
                 QFileInfo(m_dir->filePath("mail_dat/x")).absolutePath());
    }
    QCOMPARE(captions, (QStringList{"report.pdf", "../../escape.txt", "README"}));
    // README is the third listed entry, and its icon index 2 points at the third icon, ".dat".
    QCOMPARE(d.attachments1.at(2).imageIndex, 2);
    QStringList extensions = d.icons1->extensions();
    // Extensions are lower-cased before the comparison, so the case in which the reader stores
    // them does not matter.
    for (QString& e : extensions)
        e = e.toLower();
    QCOMPARE(extensions, (QStringList{".pdf", ".txt", ".dat"}));

    // The Outlook route of saving: found by caption, written by SaveAsFile.
    const QString target = m_dir->filePath(QStringLiteral("saved.pdf"));
    QString error;
    QVERIFY(reader->saveAttachment(QStringLiteral("report.pdf"), target, &error));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("data of report.pdf"));
    // An unknown caption makes saveAttachment return false.
    QVERIFY(!reader->saveAttachment(QStringLiteral("missing.doc"), target, &error));
}

// Encrypted Content-Type headers without an .asc attachment give an empty body and MDatType 0,
// while the attachment is still listed.
void TestReadOutlookItem::encryptedHeadersWithoutAsc()
{
    Item item = plainItem();
    item.properties[TagHeaders] = QStringLiteral(
        "Content-Type: Multipart/Encrypted; protocol=\"application/pgp-encrypted\"\r\n");
    item.attachments = {fileAttachment(QStringLiteral("encrypted.dat"), QStringLiteral(".dat"))};
    m_session.items = {item};
    auto reader = makeReader();
    const MessageDisplay& d = reader->ReadOutlookItem(m_file);
    QCOMPARE(d.record.body, QString());
    QCOMPARE(d.record.MDatType, 0);
    QCOMPARE(d.attachments1.size(), 1);
}

// The text between the first ASCII "<" and the ">" after it is taken first, so "a<b>＜c＞" gives
// "b"; otherwise the full-width pair is used, then surrounding quotes are stripped; "a>b<c", with
// no ">" after the "<", and a lone quote come back unchanged.
void TestReadOutlookItem::senderName_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("edit4");
    QTest::newRow("angle brackets") << "Taro <taro@example.jp>"
                                    << "taro@example.jp";
    QTest::newRow("full-width brackets") << "山田＜yamada@example.jp＞"
                                         << "yamada@example.jp";
    QTest::newRow("ascii before full-width") << "a<b>＜c＞"
                                             << "b";
    QTest::newRow("quoted") << "\"Taro Yamada\""
                            << "Taro Yamada";
    QTest::newRow("plain") << "Taro Yamada"
                           << "Taro Yamada";
    QTest::newRow("brackets reversed") << "a>b<c"
                                       << "a>b<c";
    QTest::newRow("bracket first") << "<x@y>"
                                   << "x@y";
    QTest::newRow("single quote char") << "\""
                                       << "\"";
}

void TestReadOutlookItem::senderName()
{
    QFETCH(QString, value);
    QFETCH(QString, edit4);
    QCOMPARE(OutlookItemReader::senderName(value), edit4);
}

// Brackets are taken before quotes, so x <"Taro"> first becomes "Taro" with quotes and then Taro.
void TestReadOutlookItem::recipientName_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("edit6");
    QTest::newRow("quoted inside brackets") << "x <\"Taro\">"
                                            << "Taro";
    QTest::newRow("full-width") << "＜花子＞"
                                << "花子";
    QTest::newRow("quoted") << "\"Taro Yamada\""
                            << "Taro Yamada";
    QTest::newRow("plain") << "Taro"
                           << "Taro";
}

void TestReadOutlookItem::recipientName()
{
    QFETCH(QString, value);
    QFETCH(QString, edit6);
    QCOMPARE(OutlookItemReader::recipientName(value), edit6);
}

// When the address is an Exchange directory name, upper- or lower-case, the name is looked up
// among the MailAccountN parameters: the name in the first row, even lower-cased, finds the
// MailAccount2 address; with no match, or with an empty or blank name, the address is left empty;
// an Internet address is kept, and the name is never changed.
void TestReadOutlookItem::exchangeAddressRule_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("edit6");
    QTest::addColumn<QString>("edit7");
    const QString exchange = QStringLiteral(
        "/O=FIRST ORGANIZATION/OU=EXCHANGE ADMINISTRATIVE GROUP/CN=RECIPIENTS/CN=TARO");
    QTest::newRow("matching Outlook account") << exchange << "Taro Yamada"
                                              << "Taro Yamada"
                                              << "taro@outlook.jp";
    QTest::newRow("lower-case directory name")
        << "/o=ExchangeLabs/ou=Exchange Administrative Group/cn=x"
        << "taro yamada"
        << "taro yamada"
        << "taro@outlook.jp";
    QTest::newRow("no account for the name") << exchange << "Hanako Sato"
                                             << "Hanako Sato"
                                             << "";
    QTest::newRow("no name") << exchange << ""
                             << ""
                             << "";
    QTest::newRow("blank name") << exchange << "  "
                                << "  "
                                << "";
    QTest::newRow("internet address kept") << "taro@example.jp"
                                           << "Taro Yamada"
                                           << "Taro Yamada"
                                           << "taro@example.jp";
}

void TestReadOutlookItem::exchangeAddressRule()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(QString, edit6);
    QFETCH(QString, edit7);
    Item item = plainItem();
    item.properties[TagReceivedByName] = name;
    item.properties[TagReceivedByAddress] = address;
    m_session.items = {item};
    m_parameters.setValue(QStringLiteral("MailAccount1"),
                          QStringLiteral("TaroYamada Thunderbird <taro@tb.jp>"));
    m_parameters.setValue(QStringLiteral("MailAccount2"),
                          QStringLiteral("TaroYamada Outlook <taro@outlook.jp>"));
    auto reader = makeReader();
    const MessageDisplay& d = reader->ReadOutlookItem(m_file);
    QCOMPARE(d.record.Edit6, edit6);
    QCOMPARE(d.record.Edit7, edit7);
}

// Each failing property or subject empties only its own field, the rest are filled in and the read
// still completes; Edit6 keeps its name while Edit7, whose address fails, is empty.
void TestReadOutlookItem::failingStepsEmptyOnlyTheirField()
{
    Item item = plainItem();
    item.failingProperties = {TagSenderName, TagReceivedByAddress, TagHeaders, TagMessageId};
    item.subjectFails = true;
    m_session.items = {item};
    auto reader = makeReader();
    const MessageDisplay& d = reader->ReadOutlookItem(m_file);
    QCOMPARE(d.memo1, QString());
    QCOMPARE(d.record.Edit1, QString());
    QCOMPARE(d.record.Edit4, QString());
    QCOMPARE(d.record.Edit5, QStringLiteral("hanako@example.jp"));
    QCOMPARE(d.record.Edit6, QStringLiteral("Taro Yamada"));
    QCOMPARE(d.record.Edit7, QString());
    QCOMPARE(d.record.Edit8, QString());
    QVERIFY(d.completed);
}

// The fake hands out the encrypted item on the first open and the decrypted one on the second; the
// reader shows the passphrase prompt once, opens the item again, and stops after two reads with
// MDatType 3; the extension ".ASC" counts despite its case.
void TestReadOutlookItem::ascAttachmentIsReadAgainUntilDecrypted()
{
    Item encrypted = plainItem();
    encrypted.body = QStringLiteral("*** OpenPGP message ***\r\n");
    encrypted.attachments = {fileAttachment(QStringLiteral("msg.asc"), QStringLiteral(".ASC"))};
    Item decrypted = encrypted;
    decrypted.body = QStringLiteral("secret text\r\n");
    m_session.items = {encrypted, decrypted};
    auto reader = makeReader();
    const MessageDisplay& d = reader->ReadOutlookItem(m_file);
    QCOMPARE(m_prompts.texts(QStringLiteral("information")),
             QStringList{OutlookItemReader::PassphraseMessage});
    QCOMPARE(m_session.openedPaths.size(), 2);
    QCOMPARE(reader->MsgReadCounter(), 2);
    QCOMPARE(d.record.MDatType, 3);
    QCOMPARE(d.record.body, QStringLiteral("secret text\n"));
    QVERIFY(d.messages.isEmpty());
    QVERIFY(d.attachments1.isEmpty()); // the .asc attachment is not listed
    QVERIFY(d.completed);
}

// The fake keeps handing out the encrypted item, so the reader opens it exactly MaxReadsPerItem
// times, prompts after every read but the last, and ends with the unstable-decryption message.
void TestReadOutlookItem::ascRereadsAreBounded()
{
    Item encrypted = plainItem();
    encrypted.body = QStringLiteral("OpenPGP message\r\n");
    encrypted.attachments = {fileAttachment(QStringLiteral("msg.asc"), QStringLiteral(".asc"))};
    m_session.items = {encrypted};
    auto reader = makeReader();
    const MessageDisplay& d = reader->ReadOutlookItem(m_file);
    QCOMPARE(m_session.openedPaths.size(), OutlookItemReader::MaxReadsPerItem);
    QCOMPARE(m_prompts.texts(QStringLiteral("information")).size(),
             OutlookItemReader::MaxReadsPerItem - 1);
    QCOMPARE(d.messages, QStringList{OutlookItemReader::UnstableGpgMessage});
    QCOMPARE(d.record.MDatType, 3);

    // A later item starts its own count of reads.
    m_prompts.clear();
    reader->ReadOutlookItem(m_file);
    // The second read opens the item another MaxReadsPerItem times, so the count of reads resets
    // at the start of each ReadOutlookItem call.
    QCOMPARE(m_session.openedPaths.size(), 2 * OutlookItemReader::MaxReadsPerItem);
}

void TestReadOutlookItem::storedMessageDisplayKeepsStoreCommandOff()
{
    m_session.items = {plainItem()};
    auto reader = makeReader();
    // In pmode 1 the read completes but the store command stays disabled.
    reader->setPmode(1);
    const MessageDisplay& d = reader->ReadOutlookItem(m_file);
    QVERIFY(d.completed);
    QVERIFY(!d.dbUpdateEnabled);
}

// Reads a real sample through the native session, saves both attachments by caption, and reads the
// saved inner item again with the same reader; the PDF must come out at 13539 bytes.
void TestReadOutlookItem::nativeSessionReadsRealItem()
{
    const QString source = QStringLiteral(POMKARI_CORPUS_DIR "/msg/poi__attachment_msg_pdf.msg");
    const QString path = m_dir->filePath(QStringLiteral("mail_dat/attach.msg"));
    QVERIFY(QFile::copy(source, path));
    NativeOutlookSession native;
    auto reader = makeReader(&native);
    const MessageDisplay& d = reader->ReadOutlookItem(path);
    QVERIFY2(d.completed, qPrintable(d.messages.join(QLatin1Char('|'))));
    QCOMPARE(d.record.Edit1,
             QStringLiteral("<3975CB0784A2C249A2EDDD4D43C53D08045B971A87@Stitch.pof.com.au>"));
    QCOMPARE(d.record.Edit4, QStringLiteral("Nick Booth"));
    QCOMPARE(d.record.Edit8, QStringLiteral("test email"));
    // An Exchange directory name with no matching account leaves the address empty.
    QCOMPARE(d.record.Edit7, QString());
    QVERIFY(d.record.body.startsWith(QLatin1String("Test email with 1 msg attachment, 1 pdf")));
    QCOMPARE(d.record.MDatType, 1);
    QStringList captions;
    for (const AttachmentItem& a : d.attachments1)
        captions << a.caption;
    QCOMPARE(captions, (QStringList{"Test Attachment", "smbprn.00009008.KdcPjl.pdf"}));

    QString error;
    const QString pdf = m_dir->filePath(QStringLiteral("out.pdf"));
    QVERIFY2(reader->saveAttachment(captions[1], pdf, &error), qPrintable(error));
    QCOMPARE(QFileInfo(pdf).size(), 13539);
    const QString inner = m_dir->filePath(QStringLiteral("inner.msg"));
    QVERIFY2(reader->saveAttachment(captions[0], inner, &error), qPrintable(error));

    // The attached item, written out, reads as an item of its own.
    const MessageDisplay& again = reader->ReadOutlookItem(inner);
    QVERIFY(again.completed);
    QCOMPARE(again.record.Edit8, QStringLiteral("Test Attachment"));
}

// The native session has no running instance and cannot send, yet it can open files; a file that
// is not an item gives the open-failure message and an incomplete display.
void TestReadOutlookItem::nativeSessionRejectsNonItem()
{
    const QString path = m_dir->filePath(QStringLiteral("mail_dat/picture.msg"));
    QVERIFY(QFile::copy(QStringLiteral(POMKARI_CORPUS_DIR "/msg/oxmsg__not-a-MSG-file.msg"), path));
    NativeOutlookSession native;
    QVERIFY(!native.getRunning());
    QVERIFY_THROWS_EXCEPTION(OutlookError, native.create()->createItem(0));
    auto reader = makeReader(&native);
    const MessageDisplay& d = reader->ReadOutlookItem(path);
    QCOMPARE(d.messages, QStringList{OutlookItemReader::OpenFailedMessage});
    QVERIFY(!d.completed);
}

QTEST_GUILESS_MAIN(TestReadOutlookItem)
#include "tst_readoutlookitem.moc"
