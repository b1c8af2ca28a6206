/*
 * Keeps the SMTP password as salt plus cipher text. encode() trims the password, appends CR LF,
 * draws a random salt and enciphers with run(); decode() splits the salt off and reverses this.
 * run() chains AES-256 blocks from an initial vector made by enciphering the zero block, and
 * covers a short tail with a key stream, so output is as long as input. save() and load() add file
 * access, and their failures give false or an empty string.
 */
#include "sending/PasswordFile.h"

#include "sending/RecipientLine.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

constexpr int kBlock = 16;

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

/** One AES-256 block cipher under a fixed key. */
class BlockCipher
{
public:
    // The key is the SHA-256 digest of the salt, 32 bytes as AES-256 needs. Two contexts are kept
    // because each EVP context is initialised for one direction.
    explicit BlockCipher(const QByteArray& salt) : m_ctx(EVP_CIPHER_CTX_new())
    {
        unsigned char key[32] = {};
        unsigned int keyLength = 0;
        // Each step runs only if the ones before succeeded, so any failure leaves m_ok false and
        // run() returns an empty array. Padding is off so every 16-byte update yields exactly 16
        // bytes.
        m_ok = m_ctx &&
               EVP_Digest(salt.constData(), static_cast<size_t>(salt.size()), key, &keyLength,
                          EVP_sha256(), nullptr) == 1 &&
               keyLength == sizeof key &&
               EVP_EncryptInit_ex(m_ctx.get(), EVP_aes_256_ecb(), nullptr, key, nullptr) == 1 &&
               EVP_CIPHER_CTX_set_padding(m_ctx.get(), 0) == 1;
        m_decryptCtx.reset(EVP_CIPHER_CTX_new());
        m_ok =
            m_ok && m_decryptCtx &&
            EVP_DecryptInit_ex(m_decryptCtx.get(), EVP_aes_256_ecb(), nullptr, key, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(m_decryptCtx.get(), 0) == 1;
    }

    bool ok() const { return m_ok; }

    // One block in, one block out; a shorter result counts as failure.
    bool encrypt(const unsigned char* in, unsigned char* out)
    {
        int length = 0;
        return EVP_EncryptUpdate(m_ctx.get(), out, &length, in, kBlock) == 1 && length == kBlock;
    }

    bool decrypt(const unsigned char* in, unsigned char* out)
    {
        int length = 0;
        return EVP_DecryptUpdate(m_decryptCtx.get(), out, &length, in, kBlock) == 1 &&
               length == kBlock;
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> m_ctx;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> m_decryptCtx;
    bool m_ok = false;
};

enum class Direction
{
    Encipher,
    Decipher
};

QByteArray run(const QByteArray& input, const QByteArray& salt, Direction direction)
{
    BlockCipher cipher(salt);
    if (!cipher.ok())
        return QByteArray();
    // The initial vector is the zero block enciphered under the salt's key, so it is never stored
    // and both directions derive the same one.
    unsigned char chain[kBlock] = {};
    unsigned char zero[kBlock] = {};
    if (!cipher.encrypt(zero, chain))
        return QByteArray();

    QByteArray output(input.size(), Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(input.constData());
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    // Rounded down to whole blocks: 21 bytes give 16 chained bytes and a 5-byte tail.
    const qsizetype whole = input.size() / kBlock * kBlock;
    unsigned char block[kBlock];
    for (qsizetype at = 0; at < whole; at += kBlock) {
        if (direction == Direction::Encipher) {
            for (int i = 0; i < kBlock; ++i)
                block[i] = in[at + i] ^ chain[i];
            if (!cipher.encrypt(block, out + at))
                return QByteArray();
            // The chaining block is the last cipher block in both directions: the output here, the
            // input when deciphering. This makes decipher the inverse of encipher.
            std::copy(out + at, out + at + kBlock, chain);
        } else {
            if (!cipher.decrypt(in + at, block))
                return QByteArray();
            for (int i = 0; i < kBlock; ++i)
                out[at + i] = block[i] ^ chain[i];
            std::copy(in + at, in + at + kBlock, chain);
        }
    }
    if (whole < input.size()) {
        // The short final part: the last chaining block enciphered once
        // more is the key stream, either way.
        if (!cipher.encrypt(chain, block))
            return QByteArray();
        // For input shorter than one block the chain is still the initial vector, so the key
        // stream is the zero block enciphered twice.
        for (qsizetype i = whole; i < input.size(); ++i)
            out[i] = in[i] ^ block[i - whole];
    }
    return output;
}

// Undoes the text part of encode(). A stateless UTF-8 decode flags invalid bytes, and only then
// are the same bytes read as code page 932, or left empty when no such codec exists. The CR LF
// that encode() appended is dropped.
QString textOf(const QByteArray& plain)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(plain);
    if (utf8.hasError()) {
        QStringDecoder cp932("windows-31j");
        if (!cp932.isValid())
            cp932 = QStringDecoder("Shift_JIS");
        text = cp932.isValid() ? cp932.decode(plain) : QString();
    }
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    return text;
}

} // namespace

namespace PasswordFile {

QByteArray encipher(const QByteArray& plain, const QByteArray& salt)
{
    return run(plain, salt, Direction::Encipher);
}

QByteArray decipher(const QByteArray& cipher, const QByteArray& salt)
{
    return run(cipher, salt, Direction::Decipher);
}

QByteArray encode(const QString& password)
{
    // A blank password gives empty plain text, so the result is the salt alone. decode() reads
    // that as no password, since it needs more than SaltSize bytes.
    const QString trimmed = trimBlanks(password);
    const QByteArray plain =
        trimmed.isEmpty() ? QByteArray() : (trimmed + QStringLiteral("\r\n")).toUtf8();
    QByteArray salt(SaltSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), SaltSize) != 1)
        return QByteArray();
    const QByteArray cipher = encipher(plain, salt);
    // run() returns an empty array on failure; for non-empty plain text, this size check is what
    // catches it.
    if (cipher.size() != plain.size())
        return QByteArray();
    return salt + cipher;
}

QString decode(const QByteArray& bytes)
{
    if (bytes.size() <= SaltSize)
        return QString();
    const QByteArray salt = bytes.left(SaltSize);
    const QByteArray cipher = bytes.mid(SaltSize);
    const QByteArray plain = decipher(cipher, salt);
    if (plain.size() != cipher.size())
        return QString();
    return textOf(plain);
}

bool save(const QString& path, const QString& password)
{
    if (password.isEmpty())
        return false;
    const QByteArray bytes = encode(password);
    // Only an encode() failure gives fewer bytes; a salt-only result from a blank password is
    // still written.
    if (bytes.size() < SaltSize)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        // Discards the temporary file, so the old password file stays as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString load(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        // The first start leaves an empty file behind, as it always has.
        if (file.open(QIODevice::WriteOnly))
            file.close();
        return QString();
    }
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // A password file is a few dozen bytes; anything far larger is not one.
    if (file.size() > 64 * 1024)
        return QString();
    return decode(file.readAll());
}

} // namespace PasswordFile
