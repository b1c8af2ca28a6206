#include "reading/TextDecoding.h"

#include <QStringDecoder>

namespace {

/** Charset names as ICU knows them, with the Windows variants of Japanese. */
QByteArray icuName(const QByteArray& charset)
{
    const QByteArray c = charset.trimmed().toLower();
    if (c == "shift_jis" || c == "shift-jis" || c == "sjis" || c == "x-sjis" || c == "ms_kanji" ||
        c == "cp932" || c == "windows-31j" || c == "ms932")
        return "windows-31j";
    if (c == "iso-2022-jp" || c == "csiso2022jp" || c == "iso-2022-jp-1" || c == "iso-2022-jp-3" ||
        c == "cp50220" || c == "cp50221" || c == "cp50222")
        return "ISO-2022-JP";
    if (c == "euc-jp" || c == "x-euc-jp" || c == "eucjp" || c == "cp51932")
        return "EUC-JP";
    if (c == "utf8")
        return "UTF-8";
    if (c == "us-ascii" || c == "ascii" || c == "ansi_x3.4-1968")
        return "UTF-8"; // a superset; 8-bit text labelled ASCII is usually UTF-8
    return c;
}

bool isAscii(const QByteArray& bytes)
{
    for (char ch : bytes) {
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    }
    return true;
}

/** One encoded word: its charset, its bytes, and where it ends in the text. */
struct EncodedWord
{
    QByteArray charset;
    QByteArray bytes;
    qsizetype end = 0;
};

bool isCharsetChar(QChar c)
{
    // A token of RFC 2047: no blank, no control, none of its specials.
    return c.unicode() > 0x20 && c.unicode() < 0x7F &&
           !QStringView(u"()<>@,;:\\\"/[]?=").contains(c);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/** The Q encoding: "_" a blank, "=XX" a byte; an "=" without two hex digits stays. */
QByteArray fromQ(const QByteArray& payload)
{
    QByteArray bytes;
    bytes.reserve(payload.size());
    for (qsizetype i = 0; i < payload.size(); ++i) {
        const char c = payload.at(i);
        if (c == '_') {
            bytes += ' ';
        } else if (c == '=' && i + 2 < payload.size() && hexValue(payload.at(i + 1)) >= 0 &&
                   hexValue(payload.at(i + 2)) >= 0) {
            bytes += char(hexValue(payload.at(i + 1)) * 16 + hexValue(payload.at(i + 2)));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

/**
 * Reads the encoded word that starts at @p at ("=?"). Its text runs to the
 * first "?=" after the encoding letter, so base64 padding ("YWI=?=") and a
 * "?" or "=" inside a Q word end nothing early.
 */
bool parseEncodedWord(const QString& text, qsizetype at, EncodedWord* word)
{
    qsizetype i = at + 2;
    const qsizetype n = text.size();
    while (i < n && isCharsetChar(text.at(i)))
        ++i;
    if (i == at + 2 || i + 2 >= n || text.at(i) != QLatin1Char('?') ||
        text.at(i + 2) != QLatin1Char('?'))
        return false;
    QByteArray charset = text.mid(at + 2, i - at - 2).toLatin1().toLower();
    if (const qsizetype star = charset.indexOf('*'); star >= 0)
        charset.truncate(star); // RFC 2231 language suffix
    const QChar encoding = text.at(i + 1).toUpper();
    if (charset.isEmpty() || (encoding != QLatin1Char('B') && encoding != QLatin1Char('Q')))
        return false;
    const qsizetype payloadStart = i + 3;
    const qsizetype close = text.indexOf(QLatin1String("?="), payloadStart);
    if (close < 0)
        return false;
    const QStringView payloadText = QStringView(text).mid(payloadStart, close - payloadStart);
    // Blanks have no place in a word, but some writers leave them there
    // ("=?utf-8?Q?hello world?="); they are read as GMime reads them.
    for (QChar c : payloadText) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() >= 0x7F)
            return false;
    }
    const QByteArray payload = payloadText.toLatin1();
    if (encoding == QLatin1Char('B')) {
        word->bytes = QByteArray::fromBase64(payload);
    } else {
        word->bytes = fromQ(payload);
    }
    word->charset = charset;
    word->end = close + 2;
    return true;
}

} // namespace

namespace TextDecoding {

bool decodesCleanly(const QByteArray& bytes, const QByteArray& charset, QString* out)
{
    QStringDecoder decoder(icuName(charset).constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return false;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    if (out)
        *out = std::move(text);
    return true;
}

QString fromIso2022Jp(const QByteArray& bytes)
{
    QStringDecoder decoder("ISO-2022-JP");
    return decoder.decode(bytes);
}

QString decodeUndeclared(const QByteArray& bytes)
{
    if (isAscii(bytes) && !bytes.contains('\x1b'))
        return QString::fromLatin1(bytes);
    QString text;
    if (decodesCleanly(bytes, "UTF-8", &text))
        return text;
    if (bytes.contains('\x1b') && decodesCleanly(bytes, "ISO-2022-JP", &text))
        return text;
    if (decodesCleanly(bytes, "windows-31j", &text))
        return text;
    if (decodesCleanly(bytes, "EUC-JP", &text))
        return text;
    if (!isAscii(bytes))
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(bytes);
}

QString decode(const QByteArray& bytes, const QByteArray& charset)
{
    if (charset.trimmed().isEmpty())
        return decodeUndeclared(bytes);
    QString text;
    if (decodesCleanly(bytes, charset, &text))
        return text;
    QStringDecoder declared(icuName(charset).constData());
    if (!declared.isValid())
        return decodeUndeclared(bytes);
    // The label is wrong (Shift_JIS bytes labelled ISO-2022-JP are common).
    // Take the first usual suspect that fits; when none does, the declared
    // charset with replacement characters is the most honest rendering.
    const char* const candidates[] = {"UTF-8", "ISO-2022-JP", "windows-31j", "EUC-JP"};
    for (const char* candidate : candidates) {
        if (qstrcmp(candidate, "ISO-2022-JP") == 0 && !bytes.contains('\x1b'))
            continue;
        if (decodesCleanly(bytes, candidate, &text))
            return text;
    }
    return declared.decode(bytes);
}

QString decodeEncodedWords(const QString& text)
{
    QString out;
    QByteArray runBytes;   // bytes of the adjacent words read so far
    QByteArray runCharset; // their charset, lower case
    qsizetype pos = 0;     // first character not yet copied or decoded
    auto endRun = [&] {
        if (!runCharset.isNull())
            out += decode(runBytes, runCharset);
        runBytes.clear();
        runCharset = QByteArray();
    };
    for (qsizetype at = 0; (at = text.indexOf(QLatin1String("=?"), at)) >= 0;) {
        EncodedWord word;
        if (!parseEncodedWord(text, at, &word)) {
            at += 2;
            continue;
        }
        const QStringView between = QStringView(text).mid(pos, at - pos);
        const bool adjacent = !runCharset.isNull() && between.trimmed().isEmpty();
        if (!adjacent || word.charset != runCharset) {
            endRun();
            // Blanks between two encoded words are not part of the text.
            if (!adjacent)
                out += between;
            runCharset = word.charset;
        }
        runBytes += word.bytes;
        pos = at = word.end;
    }
    endRun();
    out += QStringView(text).mid(pos);
    return out;
}

} // namespace TextDecoding
