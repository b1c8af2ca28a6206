// Decryption through the real gpg, in a throwaway GnuPG home with a key the
// test generates: inline parts, armoured files, PGP/MIME attachments, the
// save commands, the path check and the corpus samples.

#include "GMimeAccess.h"
#include "GpgTestHome.h"
#include "RecordingGpgView.h"

#include "reading/pgp/GpgDecryptor.h"
#include "reading/pgp/GpgMessages.h"
#include "reading/pgp/GpgOutput.h"
#include "reading/pgp/GpgRunner.h"
#include "reading/pgp/PgpDetection.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// The address in the generated key's user ID; every test encrypts to it.
const QString Recipient = QStringLiteral("test@pomkari.invalid");

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Reads the bytes as UTF-8 and splits them with GpgOutput::splitLines.
QStringList lines(const QByteArray& bytes)
{
    return GpgOutput::splitLines(QString::fromUtf8(bytes));
}

/** One decryptor with its own working folder, parameters and prompts. */
struct Fixture
{
    // Each fixture gets its own temporary folder, so the working folder mail_dat is fresh for
    // every test. Members are built in declaration order, which constructs prompts before the
    // runner that holds it; the decryptor is created last, in the constructor body.
    QTemporaryDir dir;
    ParameterTable table;
    FakePrompts prompts;
    GpgRunner runner{prompts};
    std::unique_ptr<GpgDecryptor> decryptor;
    QStringList readStatus;

    explicit Fixture(const QString& gpg)
    {
        table.setValue(QStringLiteral("GPGPath"), gpg);
        // Allows twenty seconds for each gpg run.
        runner.setTimeoutMs(20000);
        decryptor = std::make_unique<GpgDecryptor>(table, prompts, runner, mailDat());
        // Collects what the decryptor reports while a read is in progress.
        decryptor->setReadStatusSink([this](const QString& s) { readStatus << s; });
    }
    QString mailDat() const { return dir.filePath(QStringLiteral("mail_dat")); }
    /** Files left in the working folder. */
    QStringList leftOver() const
    {
        // Lists only files, so a working folder that was never created lists nothing. Tests expect
        // an empty list once a command has ended.
        return QDir(mailDat()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
};

} // namespace

class TestGpgDecryption : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void inlinePart_data();
    void inlinePart();
    void staleOutputIsNotShown();
    void armouredFile_data();
    void armouredFile();
    void noGpgPath_data();
    void noGpgPath();

    void pgpMimeMessage();
    void secondListDecryptAndSave();
    void firstListDecryptAndSave();
    void binaryGpgAttachment();
    void notGpgData();
    void alreadyDecrypted();
    void staleWorkingCopyIsNotDecrypted();
    void undecryptable();
    void reconstructionThroughGpg_data();
    void reconstructionThroughGpg();

    void corpus_data();
    void corpus();

private:
    QByteArray armoured(const QByteArray& plain, const QStringList& armourHeaders = {});
    QByteArray innerMessage() const;

    GpgTestHome m_home;
    QByteArray m_innerAsc;
};

// The generated key must exist before armoured() can encrypt to it. The corpus keys are imported
// too, and m_innerAsc is built once and reused by the inner message and by the path test.
void TestGpgDecryption::initTestCase()
{
    QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
    QVERIFY2(m_home.generateKey("Pomkari Test <" + Recipient + ">"),
             qPrintable(m_home.errorString()));
    const QString keys = QStringLiteral(POMKARI_CORPUS_DIR "/pgp/keys/");
    for (const QString& key : QDir(keys).entryList({"*.asc"}, QDir::Files))
        QVERIFY2(m_home.importKey(keys + key), qPrintable(m_home.errorString()));
    m_innerAsc = armoured("Inner secret\nLine 2\n");
    QVERIFY(!m_innerAsc.isEmpty());
}

QByteArray TestGpgDecryption::armoured(const QByteArray& plain, const QStringList& armourHeaders)
{
    const QByteArray asc = m_home.encrypt(plain, Recipient, true);
    if (armourHeaders.isEmpty() || asc.isEmpty())
        return asc;
    QStringList l = lines(asc);
    for (int i = 0; i < armourHeaders.size(); ++i)
        l.insert(1 + i, armourHeaders[i]);
    return (l.join('\n') + '\n').toUtf8();
}

// A decrypted message with a multipart/alternative text and HTML pair, a base64 PDF, an armoured
// inner message and a signature. The three leaves after the alternative part are what the second
// list is expected to show.
QByteArray TestGpgDecryption::innerMessage() const
{
    return "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
           "\r\n"
           "--outer\r\n"
           "Content-Type: multipart/alternative; boundary=\"alt\"\r\n"
           "\r\n"
           "--alt\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n"
           "\r\n" +
           QString::fromUtf8("本文です\r\nSecond line\r\n").toUtf8() +
           "--alt\r\n"
           "Content-Type: text/html; charset=utf-8\r\n"
           "\r\n" +
           QString::fromUtf8("<html><body><p>本文です</p></body></html>\r\n").toUtf8() +
           "--alt--\r\n"
           "--outer\r\n"
           "Content-Type: application/pdf; name=\"report.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "\r\n"
           "JVBERi0xLjQKJcOkw7zDtsOfCg==\r\n"
           "--outer\r\n"
           "Content-Type: application/pgp-encrypted; name=\"inner.asc\"\r\n"
           "Content-Disposition: attachment; filename=\"inner.asc\"\r\n"
           "\r\n" +
           m_innerAsc +
           "--outer\r\n"
           "Content-Type: application/pgp-signature; name=\"OpenPGP_signature\"\r\n"
           "Content-Disposition: attachment; filename=\"OpenPGP_signature\"\r\n"
           "\r\n"
           "-----BEGIN PGP SIGNATURE-----\r\n"
           "\r\n"
           "iHUEARYKAB0WIQ==\r\n"
           "-----END PGP SIGNATURE-----\r\n"
           "--outer--\r\n";
}

// Decryption during a read ---------------------------------------------------

void TestGpgDecryption::inlinePart_data()
{
    // jis picks the encoding of the plain text. expectJis is what detection must report, and it
    // follows the Charset header even when a Version line comes before it.
    QTest::addColumn<bool>("jis");
    QTest::addColumn<QStringList>("armourHeaders");
    QTest::addColumn<bool>("expectJis");

    QTest::newRow("utf-8") << false << QStringList{} << false;
    QTest::newRow("iso-2022-jp, charset on the next line")
        << true << QStringList{"Charset: ISO-2022-JP"} << true;
    QTest::newRow("iso-2022-jp, charset on the line after")
        << true << QStringList{"Version: GnuPG v2", "Charset: ISO-2022-JP"} << true;
    QTest::newRow("utf-8 with a version header")
        << false << QStringList{"Version: GnuPG v2"} << false;
}

void TestGpgDecryption::inlinePart()
{
    QFETCH(bool, jis);
    QFETCH(QStringList, armourHeaders);
    QFETCH(bool, expectJis);

    const QString text = QString::fromUtf8("こんにちは、世界。\n二行目 second line\n");
    QStringEncoder encoder(jis ? "ISO-2022-JP" : "UTF-8");
    const QByteArray asc = armoured(encoder.encode(text), armourHeaders);
    QVERIFY(!asc.isEmpty());

    // Text before and after the block checks that detection and decryption find the block inside a
    // longer part.
    QStringList part{"Dear reader,", ""};
    part << lines(asc) << ""
         << "-- "
         << "signature after the block";
    const auto found = PgpDetection::detectInlineArmour(part);
    QVERIFY(found.found);
    QCOMPARE(found.JISFlg, expectJis);

    Fixture f(m_home.gpg());
    // The work file names are derived from the caption in.eml, and both files must be gone
    // afterwards.
    const auto result = f.decryptor->decryptInlinePart(part, found.JISFlg, "in.eml");
    QCOMPARE(result.outcome, GpgDecryptor::ReadResult::Outcome::Decrypted);
    QVERIFY(result.readGoesOn());
    QCOMPARE(result.text, text);
    QCOMPARE(result.files.MLItemFileStr, f.mailDat() + "/in.eml");
    QCOMPARE(result.files.DcrMLItemFileStr, f.mailDat() + "/Dcr_in.txt");
    QCOMPARE(f.leftOver(), QStringList());
    QCOMPARE(f.prompts.texts(), QStringList{GpgMessages::Completed()});
    // The waiting message is shown while gpg runs and is then cleared with an empty text.
    QCOMPARE(f.readStatus, (QStringList{GpgMessages::Waiting(), QString()}));
}

void TestGpgDecryption::staleOutputIsNotShown()
{
    Fixture f(m_home.gpg());
    QVERIFY(QDir().mkpath(f.mailDat()));
    // A decrypted-output file from an earlier run sits at the path this run writes to; the result
    // must hold only the fresh text.
    QVERIFY(writeFile(f.mailDat() + "/Dcr_in.txt", "STALE OUTPUT OF AN EARLIER RUN\n"));
    const auto result = f.decryptor->decryptInlinePart(lines(armoured("fresh\n")), false, "in.eml");
    QCOMPARE(result.outcome, GpgDecryptor::ReadResult::Outcome::Decrypted);
    QCOMPARE(result.text, QString("fresh\n"));
}

void TestGpgDecryption::armouredFile_data()
{
    QTest::addColumn<bool>("jis");
    QTest::addColumn<QStringList>("armourHeaders");
    QTest::newRow("utf-8") << false << QStringList{"Version: GnuPG v2"};
    QTest::newRow("iso-2022-jp") << true << QStringList{"Charset: ISO-2022-JP"};
    QTest::newRow("iso-2022-jp after a version")
        << true << QStringList{"Version: GnuPG v2", "Charset: ISO-2022-JP"};
}

void TestGpgDecryption::armouredFile()
{
    QFETCH(bool, jis);
    QFETCH(QStringList, armourHeaders);
    const QString text = QString::fromUtf8("添付の暗号文\nline two\n");
    QStringEncoder encoder(jis ? "ISO-2022-JP" : "UTF-8");

    Fixture f(m_home.gpg());
    const QString file = f.dir.filePath("message.asc");
    QVERIFY(writeFile(file, armoured(encoder.encode(text), armourHeaders)));

    // What the MIME reader makes of the file: its header block is the armour
    // line with its headers, its body the rest.
    const QStringList all = lines(readFile(file));
    // The first blank line ends the armour header block. The header lines are joined with CRLF,
    // and the lines after the blank become the body.
    const int blank = all.indexOf(QString());
    QVERIFY(blank > 0);
    const QString headerText = all.mid(0, blank).join("\r\n");
    QVERIFY(PgpDetection::isArmouredFile(headerText));

    const auto result =
        f.decryptor->decryptArmouredFile(headerText, all.mid(blank + 1), "message.asc");
    QCOMPARE(result.outcome, GpgDecryptor::ReadResult::Outcome::Decrypted);
    // The JIS flag comes from the Charset header found in the file.
    QCOMPARE(result.JISFlg, jis);
    QCOMPARE(result.text, text);
    QCOMPARE(f.leftOver(), QStringList());
    QCOMPARE(f.prompts.texts(), QStringList{GpgMessages::Completed()});
}

void TestGpgDecryption::noGpgPath_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("gpgInPath");
    // Nothing set and no gpg in PATH either.
    QTest::newRow("Dummy Data, no gpg in PATH") << "Dummy Data" << false;
    QTest::newRow("empty, no gpg in PATH") << "" << false;
    // A path that was set is used as set, a gpg in PATH notwithstanding.
    QTest::newRow("missing program") << "/nonexistent/bin/gpg" << true;
}

void TestGpgDecryption::noGpgPath()
{
    QFETCH(QString, value);
    QFETCH(bool, gpgInPath);
    Fixture f(value);
    // A ScopedPath is built only for rows without gpg in PATH, and it points PATH at a folder that
    // does not exist; the optional keeps it alive until the test ends.
    std::optional<ScopedPath> path;
    if (!gpgInPath)
        path.emplace(f.dir.filePath("no-programs-here"));
    const QStringList part = lines(armoured("x\n"));

    const auto inlineRead = f.decryptor->decryptInlinePart(part, false, "in.eml");
    QCOMPARE(inlineRead.outcome, GpgDecryptor::ReadResult::Outcome::NoGpgPath);
    QVERIFY(!inlineRead.readGoesOn());
    // The armour line serves as the header, and the body starts two lines on, skipping the line
    // right after it.
    const auto fileRead =
        f.decryptor->decryptArmouredFile(part.first(), part.mid(2), "message.asc");
    QCOMPARE(fileRead.outcome, GpgDecryptor::ReadResult::Outcome::NoGpgPath);
    // The inline read shows its own message, and the file read shows the general one.
    QCOMPARE(f.prompts.texts(),
             (QStringList{GpgMessages::GpgPathMissingInline(), GpgMessages::GpgPathMissing()}));
    QCOMPARE(f.leftOver(), QStringList());
    f.prompts.clear();

    GMimeAccess mime;
    mime.readAttachments["encrypted.asc"] = armoured("x\n");
    mime.decryptedAttachments["inner.asc"] = m_innerAsc;
    RecordingGpgView view;
    QCOMPARE(f.decryptor->DecryptGpgA1({true, true, "encrypted.asc"}, mime, view).outcome,
             GpgDecryptor::CommandOutcome::NoGpgPath);
    QCOMPARE(f.decryptor->SaveToDiskD1Gpg({true, true, "encrypted.asc"}, mime, view).outcome,
             GpgDecryptor::CommandOutcome::NoGpgPath);
    QCOMPARE(f.decryptor->SaveToDiskD2Gpg({true, true, "inner.asc"}, mime, view).outcome,
             GpgDecryptor::CommandOutcome::NoGpgPath);
    // Each of the three commands stops before doing any work: one prompt each, no MIME load and no
    // status text.
    QCOMPARE(f.prompts.texts(), QStringList(3, GpgMessages::GpgPathMissing()));
    QVERIFY(mime.loaded.isEmpty());
    QVERIFY(view.statusTexts.isEmpty());
}

// Commands of the attachment lists --------------------------------------------

void TestGpgDecryption::pgpMimeMessage()
{
    Fixture f(m_home.gpg());
    const QByteArray inner = innerMessage();
    GMimeAccess mime;
    // A PGP/MIME message lists the version part and encrypted.asc.
    mime.readAttachments["ver.dat"] = "Version: 1\r\n";
    mime.readAttachments["encrypted.asc"] = armoured(inner);
    QVERIFY(PgpDetection::firstListDoubleClickDecrypts("encrypted.asc"));
    RecordingGpgView view;

    const auto result = f.decryptor->DecryptGpgA1({true, true, "encrypted.asc"}, mime, view);
    QCOMPARE(result.outcome, GpgDecryptor::CommandOutcome::Completed);
    QVERIFY(result.outputFound);
    // The file the MIME reader was handed is the decrypted message itself.
    QCOMPARE(mime.loaded, QList<QByteArray>{inner});

    // The text part's lines are joined with LF and carry no trailing newline.
    QCOMPARE(view.text, QString::fromUtf8("本文です\nSecond line"));
    QCOMPARE(view.html, QString::fromUtf8("<html><body><p>本文です</p></body></html>"));
    // The view gets the zoom as a fraction while the parameter table keeps it as a percentage: 0.7
    // and "70".
    QCOMPARE(view.zoom, 0.7);
    QVERIFY(view.zoomFixed);
    QCOMPARE(f.table.value("ZOOM"), QString("70"));
    QCOMPARE(f.table.value("ZoomFixed"), QString("1"));
    // Icons come from the file extension with its dot; a name with no extension, like the
    // signature, gets dat.
    QCOMPARE(view.secondList,
             (QList<QPair<QString, QString>>{
                 {"report.pdf", ".pdf"}, {"inner.asc", ".asc"}, {"OpenPGP_signature", "dat"}}));
    QVERIFY(view.firstTabShown);
    // The text view is cleared once before the new content is shown.
    QCOMPARE(view.textClears, 1);
    QCOMPARE(view.actions.value("SavetoDisk"), true);
    QCOMPARE(view.actions.value("OpenWith"), true);
    QCOMPARE(view.statusTexts, (QStringList{GpgMessages::WaitingDecrypt(), QString()}));
    QCOMPARE(f.prompts.texts(), QStringList{GpgMessages::Completed()});
    QCOMPARE(f.leftOver(), QStringList());
    // The second list's map holds the decoded attachment bytes, not the base64 text.
    QCOMPARE(mime.decryptedAttachments.value("report.pdf"),
             QByteArray::fromBase64("JVBERi0xLjQKJcOkw7zDtsOfCg=="));
}

void TestGpgDecryption::secondListDecryptAndSave()
{
    Fixture f(m_home.gpg());
    GMimeAccess mime;
    mime.readAttachments["encrypted.asc"] = armoured(innerMessage());
    RecordingGpgView view;
    QCOMPARE(f.decryptor->DecryptGpgA1({true, true, "encrypted.asc"}, mime, view).outcome,
             GpgDecryptor::CommandOutcome::Completed);
    // Only the prompts of the save steps are checked below.
    f.prompts.clear();

    // Not an encrypted item.
    QCOMPARE(f.decryptor->SaveToDiskD2Gpg({true, true, "report.pdf"}, mime, view).outcome,
             GpgDecryptor::CommandOutcome::NotEncryptedFile);
    QCOMPARE(f.prompts.texts(), QStringList{GpgMessages::NotEncryptedFile()});
    f.prompts.clear();

    // Nothing to decrypt: no item selected, or no data behind the item.
    for (const GpgDecryptor::ListSelection& nothing :
         {GpgDecryptor::ListSelection{true, false, QString()},
          GpgDecryptor::ListSelection{true, true, "gone.asc"}}) {
        // The first selection has its second flag false and no caption; the second names an item
        // that has no data in decryptedAttachments.
        view.statusTexts.clear();
        QCOMPARE(f.decryptor->SaveToDiskD2Gpg(nothing, mime, view).outcome,
                 GpgDecryptor::CommandOutcome::NoWorkFile);
        QCOMPARE(view.statusTexts, QStringList{GpgMessages::NoWorkFile()});
        QVERIFY(f.prompts.shown().isEmpty());
        QCOMPARE(f.leftOver(), QStringList());
    }

    const QString target = f.dir.filePath("saved inner.txt");
    f.prompts.setNextFileName(target);
    const auto result = f.decryptor->SaveToDiskD2Gpg({true, true, "inner.asc"}, mime, view);
    QCOMPARE(result.outcome, GpgDecryptor::CommandOutcome::Completed);
    QCOMPARE(result.savedTo, target);
    // The saved text starts with a UTF-8 byte order mark and has CRLF line ends, and the dialog
    // suggests the caption with a .txt extension.
    QCOMPARE(readFile(target), QByteArray("\xEF\xBB\xBFInner secret\r\nLine 2\r\n"));
    QCOMPARE(f.prompts.lastDialog().fileName, QString("inner.txt"));
    QCOMPARE(f.prompts.lastDialog().defaultExt, QString("txt"));
    QCOMPARE(f.prompts.texts("save").size(), 1); // no second save step
    QCOMPARE(f.prompts.texts("information"), QStringList{GpgMessages::Completed()});
    QCOMPARE(view.actions.value("SavetoDisk"), false);
    QCOMPARE(view.actions.value("OpenWith"), false);
    QCOMPARE(view.actions.value("OpenWithA1"), false);
    // The decrypted message behind the second list is still the one it shows.
    QCOMPARE(mime.loaded.size(), 1);
    // The save parses its own output through parseDecryptedFile, so the loaded message and its
    // attachment map stay as they were.
    QCOMPARE(mime.parsed.size(), 1);
    QVERIFY(mime.decryptedAttachments.contains("report.pdf"));
    QCOMPARE(view.secondList.size(), 3);
    QCOMPARE(f.leftOver(), QStringList());
}

void TestGpgDecryption::firstListDecryptAndSave()
{
    Fixture f(m_home.gpg());
    GMimeAccess mime;
    mime.readAttachments["encrypted.asc"] = armoured(innerMessage());
    RecordingGpgView view;

    // Nothing to decrypt: no item selected, or no attachment behind the item.
    for (const GpgDecryptor::ListSelection& nothing :
         {GpgDecryptor::ListSelection{true, false, QString()},
          GpgDecryptor::ListSelection{true, true, "missing.asc"}}) {
        view.statusTexts.clear();
        view.actions.clear();
        const auto none = f.decryptor->SaveToDiskD1Gpg(nothing, mime, view);
        QCOMPARE(none.outcome, GpgDecryptor::CommandOutcome::NoWorkFile);
        QCOMPARE(view.statusTexts, QStringList{GpgMessages::NoWorkFile()});
        QVERIFY(f.prompts.shown().isEmpty());
        // The default of true makes each check fail unless the command explicitly set that action
        // to false.
        for (const char* action : {"SavetoDisk", "SaveToDiskA2", "OpenWith", "OpenWithA2"})
            QCOMPARE(view.actions.value(action, true), false);
        QCOMPARE(f.leftOver(), QStringList());
    }

    // The command writes the item's working file itself; a file of that name
    // left by an earlier command is not decrypted in its place.
    const GpgWorkFiles files = GpgWorkFiles::forName(f.mailDat(), "encrypted.asc");
    QVERIFY(QDir().mkpath(f.mailDat()));
    // A leftover working file sits at the exact path the command will use.
    QVERIFY(writeFile(files.MLItemFileStr, "left by an earlier command"));
    view.statusTexts.clear();
    const QString target = f.dir.filePath("out.txt");
    f.prompts.setNextFileName(target);
    const auto saved = f.decryptor->SaveToDiskD1Gpg({true, true, "encrypted.asc"}, mime, view);
    QCOMPARE(saved.outcome, GpgDecryptor::CommandOutcome::Completed);
    QCOMPARE(saved.savedTo, target);
    // The output has the same byte order mark and CRLF form as a save from the second list.
    QCOMPARE(readFile(target),
             "\xEF\xBB\xBF" + QString::fromUtf8("本文です\r\nSecond line\r\n").toUtf8());
    QCOMPARE(f.prompts.lastDialog().fileName, QString("encrypted.txt"));
    QCOMPARE(f.prompts.lastDialog().defaultExt, QString("txt"));
    QCOMPARE(view.secondList.size(), 3);
    // The waiting status appears once and is then cleared.
    QCOMPARE(view.statusTexts, (QStringList{GpgMessages::Waiting(), QString()}));
    QCOMPARE(f.prompts.texts("information"), QStringList{GpgMessages::Completed()});
    QCOMPARE(f.leftOver(), QStringList());

    // Cancelling the save dialog writes nothing.
    const auto cancelled = f.decryptor->SaveToDiskD1Gpg({true, true, "encrypted.asc"}, mime, view);
    // No file name is queued this time; the command still completes but saves nothing, and the
    // working folder stays empty.
    QCOMPARE(cancelled.outcome, GpgDecryptor::CommandOutcome::Completed);
    QVERIFY(cancelled.savedTo.isEmpty());
    QCOMPARE(f.leftOver(), QStringList());
}

void TestGpgDecryption::binaryGpgAttachment()
{
    Fixture f(m_home.gpg());
    GMimeAccess mime;
    // Binary gpg output, not armoured.
    mime.readAttachments["msg.gpg"] =
        m_home.encrypt("Binary secret\n\nSecond paragraph\n", Recipient, false);
    QVERIFY(PgpDetection::isBinaryEncrypted(mime.readAttachments["msg.gpg"]));
    RecordingGpgView view;
    const auto result = f.decryptor->DecryptGpgA1({true, true, "msg.gpg"}, mime, view);
    QCOMPARE(result.outcome, GpgDecryptor::CommandOutcome::Completed);
    // Plain text keeps its first paragraph: it is not a header block.
    QCOMPARE(view.text, QString("Binary secret\n\nSecond paragraph"));
    QVERIFY(view.secondList.isEmpty());
}

void TestGpgDecryption::notGpgData()
{
    Fixture f(m_home.gpg());
    GMimeAccess mime;
    // Header-like lines come before the armour line, so the data does not start as gpg data.
    mime.readAttachments["notes.asc"] = "Subject: hello\nX-Note: y\n\n"
                                        "-----BEGIN PGP MESSAGE-----\nbody\n";
    RecordingGpgView view;
    const auto result = f.decryptor->DecryptGpgA1({true, true, "notes.asc"}, mime, view);
    QCOMPARE(result.outcome, GpgDecryptor::CommandOutcome::NotGpgData);
    // The prompt first shows the lines before the armour, joined with CRLF, and then the refusal.
    QCOMPARE(f.prompts.texts(),
             (QStringList{"Subject: hello\r\nX-Note: y", GpgMessages::NotGpgData()}));
    QCOMPARE(f.leftOver(), QStringList());
    QVERIFY(view.statusTexts.isEmpty());
}

void TestGpgDecryption::alreadyDecrypted()
{
    Fixture f(m_home.gpg());
    GMimeAccess mime;
    RecordingGpgView view;
    // The caption alone decides this outcome: mime holds no attachment, yet the command stops with
    // its status text and leaves the view untouched.
    const auto result = f.decryptor->DecryptGpgA1(
        {true, true, QString::fromUtf8("無題の添付ファイル 00001.asc")}, mime, view);
    QCOMPARE(result.outcome, GpgDecryptor::CommandOutcome::AlreadyDecrypted);
    QCOMPARE(view.statusTexts, QStringList{GpgMessages::AlreadyDecrypted()});
    QCOMPARE(view.textClears, 0);
    QVERIFY(f.prompts.shown().isEmpty());
}

void TestGpgDecryption::staleWorkingCopyIsNotDecrypted()
{
    Fixture f(m_home.gpg());
    QVERIFY(QDir().mkpath(f.mailDat()));
    QVERIFY(writeFile(f.mailDat() + "/encrypted.asc", armoured("from another message\n")));
    GMimeAccess mime; // the message read has no such attachment
    RecordingGpgView view;
    // A working copy from another message exists, but the command refuses because the message read
    // has no such attachment.
    const auto result = f.decryptor->DecryptGpgA1({true, true, "encrypted.asc"}, mime, view);
    QCOMPARE(result.outcome, GpgDecryptor::CommandOutcome::NotGpgData);
    QCOMPARE(f.prompts.texts(), QStringList{GpgMessages::NotGpgData()});
    QVERIFY(view.text.isEmpty());
}

void TestGpgDecryption::undecryptable()
{
    // Encrypted to a key this keyring does not hold: gpg writes nothing.
    const QString sample = QStringLiteral(POMKARI_CORPUS_DIR "/pgp/notmuch__simple-encrypted.eml");
    // Only the armoured block is taken from the sample.
    QStringList all = lines(readFile(sample));
    const int from = all.indexOf("-----BEGIN PGP MESSAGE-----");
    const int to = all.indexOf("-----END PGP MESSAGE-----");
    QVERIFY(from >= 0 && to > from);
    Fixture f(m_home.gpg());
    GMimeAccess mime;
    mime.readAttachments["encrypted.asc"] =
        (all.mid(from, to - from + 1).join('\n') + '\n').toUtf8();
    RecordingGpgView view;
    const auto result = f.decryptor->DecryptGpgA1({true, true, "encrypted.asc"}, mime, view);
    // gpg cannot decrypt the block, yet the command completes and reports that no output was
    // found.
    QCOMPARE(result.outcome, GpgDecryptor::CommandOutcome::Completed);
    QVERIFY(!result.outputFound);
    QVERIFY(view.text.isEmpty());
    QCOMPARE(f.prompts.texts(), QStringList{GpgMessages::Completed()});
    QCOMPARE(f.leftOver(), QStringList());
}

void TestGpgDecryption::reconstructionThroughGpg_data()
{
    QTest::addColumn<QString>("removeLF");
    QTest::addColumn<QString>("shown");
    // With RemoveLF set, each run of three line breaks comes out as two: "Greetings\n\n\nfrom"
    // becomes "Greetings\n\nfrom".
    QTest::newRow("as written") << "0"
                                << "Greetings\n\n\nfrom the body\n\n\nEnd\n";
    QTest::newRow("RemoveLF") << "1"
                              << "Greetings\n\nfrom the body\n\nEnd\n";
}

void TestGpgDecryption::reconstructionThroughGpg()
{
    QFETCH(QString, removeLF);
    QFETCH(QString, shown);
    // The decrypted text starts with a boundary line instead of headers, so the structure around
    // the base64 part has to be rebuilt.
    const QByteArray body =
        "--=-=-=\r\n"
        "Content-Type: text/plain\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n" +
        QByteArray("Greetings\r\n\r\n\r\nfrom the body\r\n\r\n\r\nEnd\r\n").toBase64() +
        "\r\n--=-=-=\r\n";
    Fixture f(m_home.gpg());
    f.table.setValue("RemoveLF", removeLF);
    GMimeAccess mime;
    mime.readAttachments["encrypted.asc"] = armoured(body);
    RecordingGpgView view;
    QCOMPARE(f.decryptor->DecryptGpgA1({true, true, "encrypted.asc"}, mime, view).outcome,
             GpgDecryptor::CommandOutcome::Completed);
    QCOMPARE(view.text, shown);
    // The boundary parameters got their defaults.
    QCOMPARE(f.table.value("DLMTDStr1"), QString("--=-="));
    QCOMPARE(f.table.value("DLMTDStr2"), QString("=-="));

    // The save variant writes the same text.
    QVERIFY(writeFile(f.mailDat() + "/encrypted.asc", "working copy"));
    const QString target = f.dir.filePath("r.txt");
    f.prompts.setNextFileName(target);
    // The working copy was filled with junk just before this call; the right text still comes out,
    // so the command does not decrypt that junk.
    QCOMPARE(f.decryptor->SaveToDiskD1Gpg({true, true, "encrypted.asc"}, mime, view).savedTo,
             target);
    QString expected = shown;
    expected.replace("\n", "\r\n");
    // The save form adds a BOM, turns LF into CRLF and appends one more CRLF, so a shown text
    // ending in "End\n" ends the file as "End\r\n\r\n".
    QCOMPARE(readFile(target), "\xEF\xBB\xBF" + expected.toUtf8() + "\r\n");
}

// Corpus -------------------------------------------------------------------------

void TestGpgDecryption::corpus_data()
{
    QTest::addColumn<QString>("file");
    const QDir dir(QStringLiteral(POMKARI_CORPUS_DIR "/pgp"));
    const QStringList files = dir.entryList({"*.eml"}, QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    for (const QString& name : files) {
        // Companion files of the samples are left out, and each remaining sample becomes one row
        // named after its file.
        if (!name.contains(".expected"))
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }
}

void TestGpgDecryption::corpus()
{
    QFETCH(QString, file);
    const QByteArray raw = readFile(file);
    const QStringList all = lines(raw);

    // Detection over the whole file never fails, whatever it holds.
    const auto found = PgpDetection::detectInlineArmour(all);
    // Detection must find an armour block exactly when the file contains the BEGIN line in any
    // letter case.
    QCOMPARE(found.found, raw.toLower().contains("-----begin pgp message-----"));

    // The encrypted data as the first list would write it out: the armoured
    // block, or a base64 octet-stream part decoded (a mangled PGP/MIME message).
    QByteArray data;
    QString caption = "encrypted.asc";
    const int from = all.indexOf("-----BEGIN PGP MESSAGE-----");
    const int to = all.indexOf("-----END PGP MESSAGE-----");
    if (from >= 0 && to > from) {
        data = (all.mid(from, to - from + 1).join('\n') + '\n').toUtf8();
    } else {
        const int part = all.indexOf("Content-Type: application/octet-stream");
        if (part >= 0 && all.value(part + 1).contains("base64")) {
            QByteArray b64;
            // Base64 lines run from the first blank line after the part header up to the next line
            // that starts with --. With no blank line, indexOf gives -1, i starts at 0 and the
            // loop never runs, so the data stays empty.
            for (int i = all.indexOf(QString(), part) + 1; i > 0 && i < all.size(); ++i) {
                if (all[i].startsWith("--"))
                    break;
                b64 += all[i].toLatin1();
            }
            data = QByteArray::fromBase64(b64);
            caption = "encrypted.gpg";
        }
    }

    const QString jsonPath = file + ".expected.json";
    const QJsonObject json = QJsonDocument::fromJson(readFile(jsonPath)).object();
    const QString key = json.value("key").toString();
    // Only keys whose name holds one of these substrings are counted as present in the keyring.
    const bool keyHere = key.contains("gmime__") || key.contains("notmuch__openpgp4");
    const QString decryptedPath = file + ".expected.decrypted.txt";
    // Every sample whose key is in the keyring decrypts to the recorded plain text.
    const bool expectPlain = keyHere && QFile::exists(decryptedPath);
    if (expectPlain)
        QVERIFY(!data.isEmpty());

    Fixture f(m_home.gpg());
    GMimeAccess mime;
    mime.readAttachments[caption] = data;
    RecordingGpgView view;
    const auto result = f.decryptor->DecryptGpgA1({true, true, caption}, mime, view);
    QCOMPARE(f.leftOver(), QStringList());
    // With no data extracted, the command has nothing that looks like gpg data.
    if (data.isEmpty()) {
        QCOMPARE(result.outcome, GpgDecryptor::CommandOutcome::NotGpgData);
        return;
    }
    QCOMPARE(result.outcome, GpgDecryptor::CommandOutcome::Completed);
    QCOMPARE(f.prompts.texts(), QStringList{GpgMessages::Completed()});
    if (expectPlain) {
        QVERIFY(result.outputFound);
        QCOMPARE(mime.loaded.size(), 1);
        // The MIME reader must be handed exactly the recorded plain text.
        QCOMPARE(mime.loaded.first(), readFile(decryptedPath));
        QVERIFY(!view.text.isEmpty() || !view.secondList.isEmpty());
    } else if (!result.outputFound) {
        QVERIFY(view.text.isEmpty());
    }
}

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestGpgDecryption)
#include "tst_gpgdecryption.moc"
