/*
 * Checks the SMTP password file's cipher against a result computed only with the openssl command
 * line, and checks how files are read and written. referenceCipher builds the expected cipher text
 * by piping bytes through openssl: a SHA-256 digest for the key, ECB for the initial vector and
 * for the key stream of a short end, and CBC for whole blocks. matchesOpenSsl compares
 * PasswordFile::encipher with that result and checks that decipher undoes it. The other slots
 * write real files in one shared temporary directory, each an 8-byte salt followed by cipher text.
 * initTestCase skips every test when openssl gives no output.
 */
#include "sending/PasswordFile.h"

#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

/** Runs the openssl command line on @p input; the bytes it writes. */
QByteArray openssl(const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    // An empty result stands for every failure (not started, not finished within ten seconds,
    // nonzero exit), so callers cannot tell it from empty output; initTestCase relies on exactly
    // this.
    if (!p.waitForStarted(10000))
        return QByteArray();
    // Closing the write channel after the input tells openssl its input has ended, so it can write
    // its output and exit before waitForFinished runs out.
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

/**
 * The password file's cipher text computed with the openssl tool alone:
 * key = SHA-256(salt), initial vector = the zero block under the key,
 * whole blocks in CBC, a short end XOR-ed with the last chaining block
 * enciphered once more.
 */
QByteArray referenceCipher(const QByteArray& plain, const QByteArray& salt)
{
    // The digest is hex-encoded because -K takes the key in hex; the 32 digest bytes give the 64
    // hex digits an AES-256 key needs.
    const QByteArray key = openssl({"dgst", "-sha256", "-binary"}, salt).toHex();
    // One zero block enciphered in ECB without padding gives exactly 16 bytes, which serve as the
    // CBC initial vector.
    const QByteArray iv = openssl({"enc", "-aes-256-ecb", "-nopad", "-K", QString::fromLatin1(key)},
                                  QByteArray(16, '\0'));
    // Rounds down to whole blocks: 20 plain bytes give whole = 16 and a 4-byte short end, while 8
    // bytes give whole = 0.
    const qsizetype whole = plain.size() / 16 * 16;
    QByteArray out;
    QByteArray chain = iv;
    if (whole > 0) {
        out = openssl({"enc", "-aes-256-cbc", "-nopad", "-K", QString::fromLatin1(key), "-iv",
                       QString::fromLatin1(iv.toHex())},
                      plain.left(whole));
        // The last cipher block chains into the short end; with no whole blocks, chain keeps the
        // initial vector.
        chain = out.right(16);
    }
    if (whole < plain.size()) {
        // Enciphering the chaining block once more gives 16 key-stream bytes; the short end uses
        // fewer than 16 of them, so the cipher text stays as long as the plain text.
        const QByteArray stream =
            openssl({"enc", "-aes-256-ecb", "-nopad", "-K", QString::fromLatin1(key)}, chain);
        for (qsizetype i = whole; i < plain.size(); ++i)
            out += static_cast<char>(plain[i] ^ stream[i - whole]);
    }
    return out;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

/** The SMTP password file against the openssl tool and its edge cases. */
class PasswordFileTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        if (openssl({"version"}, {}).isEmpty())
            QSKIP("the openssl command line is not installed");
    }

    void matchesOpenSsl_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("salt");
        // The rows are 8, 16, 20, 32, 17 and 0 bytes long, which covers a short end alone, whole
        // blocks alone, both together, and neither.
        QTest::newRow("six characters and CR LF")
            << QByteArray("secret\r\n") << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
        QTest::newRow("one whole block")
            << QByteArray("0123456789abcd\r\n") << QByteArray("saltsalt");
        QTest::newRow("a block and a short end")
            << QByteArray("a longer password!\r\n")
            << QByteArray("\xff\x00\xfe\x01\xfd\x02\xfc\x03", 8);
        QTest::newRow("two whole blocks") << QByteArray(30, 'x') + "\r\n" << QByteArray("12345678");
        QTest::newRow("Japanese in UTF-8")
            << QStringLiteral("パスワード\r\n").toUtf8() << QByteArray("ABCDEFGH");
        QTest::newRow("empty") << QByteArray() << QByteArray("ABCDEFGH");
    }

    void matchesOpenSsl()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, salt);
        const QByteArray cipher = PasswordFile::encipher(plain, salt);
        QCOMPARE(cipher.size(), plain.size());
        // Both sides are compared in hex so that a mismatch prints readable bytes.
        QCOMPARE(cipher.toHex(), referenceCipher(plain, salt).toHex());
        QCOMPARE(PasswordFile::decipher(cipher, salt), plain);
    }

    void sixCharacterPasswordGivesSixteenBytes()
    {
        const QString path = m_dir.filePath(QStringLiteral("six"));
        QVERIFY(PasswordFile::save(path, QStringLiteral("  secret \t")));
        const QByteArray bytes = readFile(path);
        // The 8 salt bytes come first, then the cipher text of "secret" plus CR LF, which is also
        // 8 bytes; the leading blanks and the trailing tab are trimmed away before enciphering.
        QCOMPARE(bytes.size(), 8 + 8);
        // The stored text is the trimmed password and CR LF.
        QCOMPARE(PasswordFile::decipher(bytes.mid(8), bytes.left(8)), QByteArray("secret\r\n"));
        QCOMPARE(PasswordFile::load(path), QStringLiteral("secret"));
    }

    void eachSaveHasANewSalt()
    {
        const QString path = m_dir.filePath(QStringLiteral("twice"));
        QVERIFY(PasswordFile::save(path, QStringLiteral("パスワード")));
        const QByteArray first = readFile(path);
        QVERIFY(PasswordFile::save(path, QStringLiteral("パスワード")));
        const QByteArray second = readFile(path);
        // Each save gives a new salt, so the two files differ, yet decode gets the same password
        // back from both.
        QVERIFY(first.left(8) != second.left(8));
        QVERIFY(first != second);
        QCOMPARE(PasswordFile::decode(first), QStringLiteral("パスワード"));
        QCOMPARE(PasswordFile::decode(second), QStringLiteral("パスワード"));
    }

    void firstStartCreatesAnEmptyFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("new"));
        QVERIFY(!QFile::exists(path));
        // Loading from a path that does not exist gives an empty password and creates a file of
        // zero length.
        QCOMPARE(PasswordFile::load(path), QString());
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFile(path).size(), 0);
    }

    void emptyPasswordWritesNothing()
    {
        const QString path = m_dir.filePath(QStringLiteral("nothing"));
        // An empty password is refused: save returns false and no file appears.
        QVERIFY(!PasswordFile::save(path, QString()));
        QVERIFY(!QFile::exists(path));
    }

    void shortFilesGiveAnEmptyPassword_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // Each row is no longer than the 8-byte salt, so there is no cipher text at all; every row
        // writes to the same path, and Truncate replaces the previous row's bytes.
        QTest::newRow("part of a salt") << QByteArray("abc");
        QTest::newRow("salt only") << QByteArray("abcdefgh");
    }

    void shortFilesGiveAnEmptyPassword()
    {
        QFETCH(QByteArray, bytes);
        const QString path = m_dir.filePath(QStringLiteral("short"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QCOMPARE(PasswordFile::load(path), QString());
    }

    void windowsFileInCodePage932Opens()
    {
        // A file saved on a Japanese Windows installation holds its text in
        // code page 932.
        QStringEncoder cp932("windows-31j");
        // Falls back to a second codec name when the first one is not known to the codec support
        // at hand.
        if (!cp932.isValid())
            cp932 = QStringEncoder("Shift_JIS");
        QVERIFY(cp932.isValid());
        const QByteArray plain = cp932.encode(QStringLiteral("秘密のパス\r\n"));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString asUtf8 = utf8.decode(plain);
        // The fixture must be invalid UTF-8, so the password that load returns can only come from
        // reading the bytes as code page 932.
        QVERIFY2(utf8.hasError(), "the fixture is not valid UTF-8");
        const QByteArray salt("\x10\x20\x30\x40\x50\x60\x70\x80", 8);
        const QString path = m_dir.filePath(QStringLiteral("windows"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is built with the reference cipher, not with save, as a file from another
        // program would be.
        f.write(salt + referenceCipher(plain, salt));
        f.close();
        QCOMPARE(PasswordFile::load(path), QStringLiteral("秘密のパス"));
    }
};

QTEST_GUILESS_MAIN(PasswordFileTest)
#include "tst_passwordfile.moc"
