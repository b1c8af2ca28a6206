#pragma once

#include <QByteArray>
#include <QString>

/**
 * @short The SMTP password file "$SMTPPass_Code" in the data folder.
 *
 * The file is eight random salt bytes followed by the password and CR LF,
 * enciphered with AES-256 under the SHA-256 digest of the salt. The cipher
 * runs in CBC mode from an initial vector that is the zero block
 * enciphered once; a final part shorter than a block is XOR-ed with the
 * last chaining block enciphered once more, so the cipher text is exactly
 * as long as the plain text. Plain text is UTF-8; a file whose plain text
 * is not UTF-8 came from a Japanese Windows installation and is read as
 * code page 932.
 */
namespace PasswordFile {

inline const QString FileName = QStringLiteral("$SMTPPass_Code");
constexpr int SaltSize = 8;

/** @p plain enciphered under the key made from @p salt (no salt in front). */
QByteArray encipher(const QByteArray& plain, const QByteArray& salt);
/** The reverse of encipher(). */
QByteArray decipher(const QByteArray& cipher, const QByteArray& salt);

/** The file's bytes for @p password (trimmed, CR LF added) under a fresh salt. */
QByteArray encode(const QString& password);
/** The password a file's bytes hold; empty for an empty or short file. */
QString decode(const QByteArray& bytes);

/**
 * Writes @p password into @p path under a fresh salt, replacing the file
 * only once the new one is complete. An empty password writes nothing.
 */
bool save(const QString& path, const QString& password);

/**
 * The password kept in @p path; a file that does not exist yet is created
 * empty. Any failure gives an empty password.
 */
QString load(const QString& path);

} // namespace PasswordFile
