/*
 * Tests the SMTP sending path end to end: SmtpRun drives a batch of checked entries through a
 * transport, MailComposer builds each MIME message, and CurlSmtpTransport talks to an
 * SmtpTestServer on loopback that records what arrived. The helpers SmtpTestServer::envelope and
 * inspect turn a recorded message back into JSON for the checks. RecordingTransport replaces the
 * network where a test only needs to know whether any session was attempted. initTestCase must run
 * first, since the TLS rows need its certificate and key, and the sending tests need its
 * attachment file and bytes.
 */
#include "SmtpTestServer.h"
#include "sending/MailComposer.h"
#include "sending/SmtpRun.h"
#include "sending/SmtpTransport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QTest>

namespace {

/** Records sessions instead of opening them. */
class RecordingTransport : public SmtpTransport
{
public:
    // Counts send calls so a test can prove that a refused run opened no session at all.
    int calls = 0;
    bool send(const SmtpServer&, const QString&, const QString&, const QByteArray&,
              QString*) override
    {
        // Reports success without touching the network, so a nonzero count alone shows that a
        // session would have been attempted.
        ++calls;
        return true;
    }
};

// Turns CRLF into LF so body text can be compared with plain literals whatever line endings the
// decoder leaves.
QString normalised(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

/** Direct sending against a real SMTP server on loopback. */
class SmtpRunTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Self-signed certificate and key written by initTestCase, handed to the test server for its
    // TLS options.
    QString m_cert;
    QString m_key;
    QString m_attachment;
    // Attachment contents kept in memory so each received copy can be matched by SHA-256.
    QByteArray m_attachmentBytes;

    // Builds a run shared by several tests: entries 1, 2 and 4 are checked, and the template uses
    // the recipient name, sender name and sender address placeholders.
    SmtpRun::Input input(int port) const
    {
        SmtpRun::Input in;
        // The fourth entry is checked but has no display name, so its name falls back to the
        // address; the fifth carries a trailing ">U" that the run test expects to switch it to
        // UTF-8.
        in.entries = {
            {QStringLiteral("\"山田 太郎\" <taro@example.jp>"), false},
            {QStringLiteral("\"田中先生\" <tanaka@example.jp>"), true},
            {QStringLiteral("noname@example.jp"), true},
            {QStringLiteral("skipped@example.jp"), false},
            {QStringLiteral("<utf@example.jp>>U"), true},
        };
        in.templateText = QStringLiteral("[$ToName] 様\nご案内です。\n[$FrmName] <[$FrmAddress]>");
        // Ends in a full-width tilde, which the run test expects to read back as a wave dash in
        // every message.
        in.subject = QStringLiteral("会議のお知らせ～");
        in.fromName = QStringLiteral("差出 太郎");
        in.senderField = QStringLiteral("\"差出\" <me@example.jp>");
        in.encoding = 0;
        in.attachments = {m_attachment};
        in.host = QStringLiteral("127.0.0.1");
        in.port = QString::number(port);
        // No pause between sessions unless a test raises it.
        in.intervalMs = 0;
        return in;
    }

private slots:
    void initTestCase()
    {
        m_cert = m_dir.filePath(QStringLiteral("cert.pem"));
        m_key = m_dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_key, "-out",
                       m_cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
                       "subjectAltName=DNS:localhost,IP:127.0.0.1"});
        // Allows a full minute because key generation can be slow.
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);

        // A non-ASCII file name so the attachment's filename parameter must be encoded as well.
        m_attachment = m_dir.filePath(QStringLiteral("報告書.pdf"));
        // Binary content, so a correct digest shows the attachment came through its transfer
        // encoding unchanged.
        m_attachmentBytes = QByteArray("%PDF-1.4\n") + QByteArray(3000, '\x01') + "\xff\x00end";
        QFile f(m_attachment);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_attachmentBytes);
    }

    void portTable_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("mode");
        QTest::newRow("25") << 25 << int(TlsMode::StartTlsRequired);
        QTest::newRow("465") << 465 << int(TlsMode::Implicit);
        QTest::newRow("587") << 587 << int(TlsMode::StartTlsIfOffered);
        QTest::newRow("2525") << 2525 << int(TlsMode::None);
        // Any port outside the known three, including 0, falls back to no TLS.
        QTest::newRow("0") << 0 << int(TlsMode::None);
    }

    void portTable()
    {
        QFETCH(int, port);
        QFETCH(int, mode);
        QCOMPARE(int(tlsModeForPort(port)), mode);
    }

    void runSendsEachCheckedRecipientAndTheCopy()
    {
        SmtpTestServer server;
        // A non-ASCII password checks that credentials survive the login exchange.
        QVERIFY2(server.start({"--auth", "taro", "pässwörd"}), qPrintable(server.errors()));
        CurlSmtpTransport transport;
        QStringList statuses;
        QList<int> waits;
        SmtpRun::Input in = input(server.port());
        in.user = QStringLiteral("taro");
        in.password = QStringLiteral("pässwörd");
        in.intervalMs = 5000;
        bool waitedOnce = false;
        // The callbacks receive status lines and wait requests; the waits are only recorded, so
        // the five-second interval does not slow the test.
        SmtpRun quick(transport, {[&](const QString& s) { statuses << s; },
                                  [&](int ms) {
                                      waits << ms;
                                      waitedOnce = true;
                                  },
                                  nullptr, nullptr});
        QCOMPARE(int(quick.run(in)), int(SmtpRun::Outcome::Sent));
        QVERIFY(waitedOnce);
        // The counter runs over all five entries, unchecked ones included, and the shown name is
        // the display name or, without one, the bare address.
        QCOMPARE(statuses, (QStringList{"メール送信中(2/5) TO:田中先生",
                                        "メール送信中(3/5) TO:noname@example.jp",
                                        "メール送信中(5/5) TO:utf@example.jp"}));
        // 5 s before each recipient, half a second before each session; the
        // copy gets no wait of its own.
        QCOMPARE(waits, (QList<int>{5000, 500, 5000, 500, 5000, 500, 500}));

        // "noname@example.jp" contains the sender's address but is not the
        // sender: the copy still goes out.
        const QStringList got = server.messages();
        // Three checked entries plus one copy to the sender address.
        QCOMPARE(got.size(), 4);
        const QStringList to = {"tanaka@example.jp", "noname@example.jp", "utf@example.jp",
                                "me@example.jp"};
        // The envelope sender comes from the address in senderField, while the From header joins
        // fromName with that address.
        for (int i = 0; i < 4; ++i) {
            const QJsonObject env = SmtpTestServer::envelope(got[i]);
            QCOMPARE(env["from"].toString(), QStringLiteral("me@example.jp"));
            QCOMPARE(env["to"].toArray().first().toString(), to[i]);
            const QJsonObject m = SmtpTestServer::inspect(got[i]);
            QVERIFY(m["crlfOnly"].toBool());
            QCOMPARE(m["to"].toString(), to[i]);
            QCOMPARE(m["from"].toString(), QStringLiteral("差出 太郎 <me@example.jp>"));
            QCOMPARE(m["subject"].toString(), QStringLiteral("会議のお知らせ〜"));
            QCOMPARE(m["contentType"].toString(), QStringLiteral("multipart/mixed"));
            const QJsonArray parts = m["parts"].toArray();
            QCOMPARE(parts.size(), 2);
            const QJsonObject text = parts[0].toObject();
            const QJsonObject file = parts[1].toObject();
            QCOMPARE(text["encoding"].toString().toLower(), QStringLiteral("quoted-printable"));
            QCOMPARE(file["contentType"].toString(), QStringLiteral("application/octet-stream"));
            QCOMPARE(file["filename"].toString(), QStringLiteral("報告書.pdf"));
            QCOMPARE(file["sha256"].toString(),
                     QString::fromLatin1(
                         QCryptographicHash::hash(m_attachmentBytes, QCryptographicHash::Sha256)
                             .toHex()));
            // ">U" on the last entry carries over to the copy.
            const bool utf8 = i >= 2;
            QCOMPARE(text["charset"].toString(),
                     utf8 ? QStringLiteral("utf-8") : QStringLiteral("iso-2022-jp"));
            const QString prefix =
                utf8 ? QStringLiteral("=?UTF-8?B?") : QStringLiteral("=?ISO-2022-JP?B?");
            QVERIFY2(m["rawSubject"].toString().startsWith(prefix),
                     qPrintable(m["rawSubject"].toString()));
            QVERIFY(m["rawFrom"].toString().startsWith(prefix));
            QVERIFY(file["rawFilename"].toString().startsWith(prefix));
        }
        // When the name ends in 先生 the 様 from the template is dropped while the space before it
        // stays.
        QCOMPARE(normalised(SmtpTestServer::inspect(got[0])["parts"][0]["text"].toString()),
                 QStringLiteral("田中先生 \nご案内です。\n差出 太郎 <me@example.jp>"));
        QCOMPARE(normalised(SmtpTestServer::inspect(got[1])["parts"][0]["text"].toString()),
                 QStringLiteral("noname@example.jp 様\nご案内です。\n差出 太郎 <me@example.jp>"));
        // The copy fills the recipient name with the sender's own name.
        QCOMPARE(normalised(SmtpTestServer::inspect(got[3])["parts"][0]["text"].toString()),
                 QStringLiteral("差出 太郎 様\nご案内です。\n差出 太郎 <me@example.jp>"));
    }

    void withoutAttachmentsOneBase64TextPart()
    {
        SmtpTestServer server;
        QVERIFY2(server.start(), qPrintable(server.errors()));
        CurlSmtpTransport transport;
        SmtpRun run(transport, {});
        SmtpRun::Input in = input(server.port());
        in.attachments.clear();
        // The address differs from the sender's only by letter case, yet it still counts as the
        // sender.
        in.entries = {{QStringLiteral("\"me\" <Me@Example.jp>"), true}};
        QCOMPARE(int(run.run(in)), int(SmtpRun::Outcome::Sent));
        // The sender is among the checked entries: no copy.
        QCOMPARE(server.messages().size(), 1);
        const QJsonObject m = SmtpTestServer::inspect(server.messages().first());
        // Without attachments the message is a single text/plain part rather than multipart/mixed.
        QCOMPARE(m["contentType"].toString(), QStringLiteral("text/plain"));
        const QJsonObject text = m["parts"][0].toObject();
        QCOMPARE(text["encoding"].toString().toLower(), QStringLiteral("base64"));
        QCOMPARE(text["charset"].toString(), QStringLiteral("iso-2022-jp"));
        QCOMPARE(normalised(text["text"].toString()),
                 QStringLiteral("me 様\nご案内です。\n差出 太郎 <me@example.jp>"));
    }

    void failuresEndTheRun_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("arrived");
        // The arrived column counts messages the server kept before the run stopped.
        QTest::newRow("refused login") << "login" << int(SmtpRun::Outcome::FailedRecipients) << 0;
        QTest::newRow("vanished attachment")
            << "attachment" << int(SmtpRun::Outcome::FailedRecipients) << 0;
        QTest::newRow("port not a number")
            << "port" << int(SmtpRun::Outcome::FailedRecipients) << 0;
        // The recipient's message arrives, then the copy is refused, and the outcome says which
        // stage failed.
        QTest::newRow("copy refused") << "copy" << int(SmtpRun::Outcome::FailedCopy) << 1;
        // A failure after a message went out is still a failure, and the
        // run stops there: the third entry gets nothing.
        QTest::newRow("refused after one was sent")
            << "second" << int(SmtpRun::Outcome::FailedRecipients) << 1;
        QTest::newRow("entry without address first")
            << "empty" << int(SmtpRun::Outcome::FailedRecipients) << 0;
    }

    void failuresEndTheRun()
    {
        QFETCH(QString, what);
        QFETCH(int, outcome);
        QFETCH(int, arrived);
        SmtpTestServer server;
        QVERIFY2(server.start({"--auth", "taro", "right"}), qPrintable(server.errors()));
        CurlSmtpTransport transport;
        SmtpRun run(transport, {});
        SmtpRun::Input in = input(server.port());
        in.user = QStringLiteral("taro");
        // The server is started with "right", so only the login row fails authentication.
        in.password = what == "login" ? QStringLiteral("wrong") : QStringLiteral("right");
        in.entries = {{QStringLiteral("a@example.jp"), true}};
        if (what == "attachment")
            in.attachments = {m_dir.filePath(QStringLiteral("gone.pdf"))};
        if (what == "port")
            in.port = QStringLiteral("25x");
        if (what == "copy")
            in.senderField = QStringLiteral("refused@example.jp");
        if (what == "empty")
            in.entries.prepend({QStringLiteral("\"名前だけ\" >J"), true});
        if (what == "second")
            in.entries << SmtpRun::Entry{QStringLiteral("refused@example.jp"), true}
                       << SmtpRun::Entry{QStringLiteral("c@example.jp"), true};
        QCOMPARE(int(run.run(in)), outcome);
        QCOMPARE(server.messages().size(), arrived);
        if (what == "second")
            QCOMPARE(run.failedRecipient(), QStringLiteral("(2/3) TO:refused@example.jp"));
    }

    void noCheckedEntryMakesNoConnection()
    {
        RecordingTransport transport;
        SmtpRun run(transport, {});
        // Port 1 is never reached, since RecordingTransport opens no connection.
        SmtpRun::Input in = input(1);
        for (auto& e : in.entries)
            e.checked = false;
        // A run with nothing checked is a failure, not an empty success.
        QCOMPARE(int(run.run(in)), int(SmtpRun::Outcome::FailedRecipients));
        QCOMPARE(transport.calls, 0);
    }

    void blankTemplateIsRefused()
    {
        RecordingTransport transport;
        QStringList told;
        // The third callback receives the message shown to the user; the others are left null.
        SmtpRun run(transport, {nullptr, nullptr, [&](const QString& t) { told << t; }, nullptr});
        SmtpRun::Input in = input(1);
        // Only whitespace and a line break, which still counts as no body.
        in.templateText = QStringLiteral(" \n ");
        QCOMPARE(int(run.run(in)), int(SmtpRun::Outcome::FailedRecipients));
        QCOMPARE(told, QStringList{QStringLiteral("メッセージ本文がありません")});
        QCOMPARE(transport.calls, 0);
    }

    void tlsModes_data()
    {
        QTest::addColumn<QString>("serverTls"); // "", "starttls", "implicit"
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("STARTTLS required, self-signed accepted")
            << "starttls" << int(TlsMode::StartTlsRequired) << false << true << true;
        // With verification on, the self-signed certificate is rejected and nothing is delivered.
        QTest::newRow("STARTTLS required, certificate checked")
            << "starttls" << int(TlsMode::StartTlsRequired) << true << false << false;
        QTest::newRow("STARTTLS required, server offers none")
            << "" << int(TlsMode::StartTlsRequired) << false << false << false;
        // When TLS is only requested if offered, the session goes on in plain text once the server
        // does not offer it.
        QTest::newRow("STARTTLS when offered, server offers none")
            << "" << int(TlsMode::StartTlsIfOffered) << false << true << false;
        QTest::newRow("STARTTLS when offered, server offers it")
            << "starttls" << int(TlsMode::StartTlsIfOffered) << false << true << true;
        QTest::newRow("implicit TLS")
            << "implicit" << int(TlsMode::Implicit) << false << true << true;
        QTest::newRow("implicit TLS, certificate checked")
            << "implicit" << int(TlsMode::Implicit) << true << false << false;
        QTest::newRow("plain") << "" << int(TlsMode::None) << true << true << false;
    }

    void tlsModes()
    {
        QFETCH(QString, serverTls);
        QFETCH(int, mode);
        QFETCH(bool, verify);
        QFETCH(bool, sent);
        QFETCH(bool, encrypted);
        QStringList options;
        if (!serverTls.isEmpty())
            options << "--" + serverTls << m_cert << m_key;
        SmtpTestServer server;
        QVERIFY2(server.start(options), qPrintable(server.errors()));

        OutgoingMail mail;
        mail.fromAddress = QStringLiteral("me@example.jp");
        mail.toAddress = QStringLiteral("you@example.jp");
        mail.subject = QStringLiteral("TLS");
        mail.body = QStringLiteral("本文");
        mail.charset = QStringLiteral("UTF-8");
        // Composes directly with MailComposer, so these rows test the transport alone without
        // SmtpRun.
        const QByteArray message = MailComposer().compose(mail);
        SmtpServer s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server.port();
        s.mode = TlsMode(mode);
        s.verify = verify;
        s.timeoutSeconds = 30;
        QString error;
        CurlSmtpTransport transport;
        QCOMPARE(transport.send(s, mail.fromAddress, mail.toAddress, message, &error), sent);
        // An error text is expected exactly when sending fails.
        QCOMPARE(error.isEmpty(), sent);
        QCOMPARE(server.messages().size(), sent ? 1 : 0);
        if (sent)
            QCOMPARE(SmtpTestServer::envelope(server.messages().first())["tls"].toBool(),
                     encrypted);
    }

    void garbledRecipientsAreFound()
    {
        SmtpRun::Input in = input(1);
        in.attachments.clear();
        in.templateText = QStringLiteral("[$ToName] 様 ～ 𠮟");
        // Entry 1 (田中先生) fine, entry 2 with an emoji in nothing... the
        // name of entry 2 is its address; entry 4 goes in UTF-8 anyway.
        in.entries[2].text = QStringLiteral("\"Ωmega 😀\" <omega@example.jp>");
        // Unchecked entries are never reported, whatever their text holds.
        in.entries[4].checked = false; // the copy then goes in ISO-2022-JP
        in.fromName = QStringLiteral("差出 😀");
        const QList<SmtpRun::Garbled> found = SmtpRun::garbled(in);
        QCOMPARE(found.size(), 3);
        // The sender's name is in every message's From.
        QCOMPARE(found[0].index, 1);
        QCOMPARE(found[0].characters, QStringLiteral("😀"));
        QCOMPARE(found[1].index, 2);
        // The reported recipient is the entry text without the quotes around its display name.
        QCOMPARE(found[1].recipient, QStringLiteral("Ωmega 😀 <omega@example.jp>"));
        QCOMPARE(found[1].characters, QStringLiteral("😀"));
        // Index -1 marks the copy to the sender, reported after the checked entries.
        QCOMPARE(found[2].index, -1);
        // Ω is in JIS X 0208; ～ and 𠮟 are mapped by the mail-text table.
        in.fromName = QStringLiteral("差出");
        in.entries[2].text = QStringLiteral("\"Ωmega\" <omega@example.jp>");
        // With the emoji gone from every name, nothing is reported, although the template still
        // has the tilde and 𠮟.
        QVERIFY(SmtpRun::garbled(in).isEmpty());
        in.encoding = 1;
        in.templateText += QStringLiteral("😀");
        // With in.encoding set to 1, an emoji added to the template is not reported for anyone.
        QVERIFY(SmtpRun::garbled(in).isEmpty());
    }

    void carriableCharactersAreNotLost_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lost");
        // Each of these kanji has 0x3F, the code of '?', in its JIS bytes.
        QTest::newRow("kanji with a '?' byte") << QStringLiteral("信頼する人へ、何か与える") << "";
        QTest::newRow("a question mark itself") << QStringLiteral("人ですか?") << "";
        // Only the emoji is reported, once, although it appears twice.
        QTest::newRow("emoji beside them") << QStringLiteral("人😀信😀") << QStringLiteral("😀");
    }

    void carriableCharactersAreNotLost()
    {
        QFETCH(QString, text);
        QFETCH(QString, lost);
        // The result is the text that ISO-2022-JP cannot carry, and it is empty when nothing is
        // lost.
        QCOMPARE(MailComposer::uncarriable(text, "ISO-2022-JP"), lost);
    }

    void encodedWordsStayShort()
    {
        // Forty hiragana plus an emoji are too long for one encoded word, so the output must fold
        // into several lines.
        const QString long_ = QString(40, QChar(0x3042)) + QStringLiteral("😀");
        for (const char* charset : {"ISO-2022-JP", "UTF-8"}) {
            const QByteArray words = MailComposer::encodedWords(long_, charset);
            for (const QByteArray& word : words.split('\n'))
                QVERIFY2(word.trimmed().size() <= 75, word.constData());
        }
        // Pure ASCII text is returned as it is, with no encoded word.
        QCOMPARE(MailComposer::encodedWords(QStringLiteral("plain"), "UTF-8"), QByteArray("plain"));
    }
};

// Creates a QCoreApplication rather than a GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(SmtpRunTest)
#include "tst_smtprun.moc"
