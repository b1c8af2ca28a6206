#include "reading/TextDecoding.h"

#include <QRegularExpression>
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
    static const QRegularExpression word(
        QStringLiteral("=\\?([^?\\s]+)\\?([BbQq])\\?([^?\\s]*)\\?="));
    QString out;
    qsizetype pos = 0;
    bool lastWasWord = false;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString between = text.mid(pos, m.capturedStart() - pos);
        if (!(lastWasWord && between.trimmed().isEmpty()))
            out += between;
        QByteArray charset = m.captured(1).toLatin1();
        if (const qsizetype star = charset.indexOf('*'); star >= 0)
            charset.truncate(star); // RFC 2231 language suffix
        const QByteArray payload = m.captured(3).toLatin1();
        QByteArray bytes;
        if (m.captured(2).compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) {
            bytes = QByteArray::fromBase64(payload);
        } else {
            QByteArray q = payload;
            q.replace('_', ' ');
            bytes = QByteArray::fromPercentEncoding(q, '=');
        }
        out += decode(bytes, charset);
        pos = m.capturedEnd();
        lastWasWord = true;
    }
    out += text.mid(pos);
    return out;
}

} // namespace TextDecoding
