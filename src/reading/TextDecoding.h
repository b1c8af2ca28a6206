#pragma once

#include <QByteArray>
#include <QString>

/**
 * @short Turning message bytes into text, with the Japanese encodings in mind.
 *
 * Mail in Japan arrives as ISO-2022-JP, Shift_JIS, EUC-JP or UTF-8, and not
 * always labelled truthfully. These helpers decode with the declared charset
 * when it decodes cleanly and otherwise fall back to the likely candidates,
 * so the user sees text rather than mojibake.
 */
namespace TextDecoding {

/**
 * Decodes @p bytes in @p charset (a MIME charset name, any letter case).
 * An empty, unknown or plainly wrong charset falls back to decodeUndeclared().
 * Windows variants are preferred for the Japanese charsets (CP932 for
 * Shift_JIS, the ISO-2022-JP extensions of code page 50220), as mail
 * programs on Windows write them.
 */
QString decode(const QByteArray& bytes, const QByteArray& charset);

/**
 * Decodes bytes whose charset nobody declared: plain ASCII and valid UTF-8
 * as such, then ISO-2022-JP (when escape sequences are present), Shift_JIS
 * and EUC-JP, whichever decodes without errors first; finally Latin-1.
 */
QString decodeUndeclared(const QByteArray& bytes);

/** True when @p charset decodes @p bytes without a single error. */
bool decodesCleanly(const QByteArray& bytes, const QByteArray& charset, QString* out = nullptr);

/** Decodes ISO-2022-JP text (code page 50220 extensions included). */
QString fromIso2022Jp(const QByteArray& bytes);

/**
 * Decodes the encoded words (RFC 2047, B and Q) in @p text with decode(),
 * so mislabelled and Windows-extended Japanese come out right; blanks
 * between adjacent encoded words are dropped, other text is kept.
 *
 * A word runs to the first "?=" after its encoding letter, so base64
 * padding and a "?" in a Q word do not end it early. The bytes of adjacent
 * words in one charset are decoded together: writers split a character
 * between two words more often than the standard allows.
 */
QString decodeEncodedWords(const QString& text);

} // namespace TextDecoding
