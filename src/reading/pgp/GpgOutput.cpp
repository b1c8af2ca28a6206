/*
 * Converts what GnuPG wrote into text for the views and save files: decode picks the charset,
 * looksLikeMessage tells a message from plain text, splitLines and joinLines move between text and
 * CR LF lines, and reconstruct base64-decodes the block after a delimiter. All functions are
 * static and keep no state.
 */
#include "reading/pgp/GpgOutput.h"

#include <QRegularExpression>
#include <QStringDecoder>

QString GpgOutput::decode(const QByteArray& bytes, bool JISFlg)
{
    // When this Qt build has no ISO-2022-JP codec, the bytes fall through to UTF-8.
    if (JISFlg) {
        QStringDecoder jis("ISO-2022-JP");
        if (jis.isValid())
            return jis.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(bytes);
}

QString GpgOutput::removeLF(QString text)
{
    // Each replacement is one left-to-right pass: "a\r\n\nb" becomes "a\r\nb", and three CR LF
    // pairs become two, because the first four characters are replaced before the last pair is
    // looked at.
    text.replace(QLatin1String("\r\n\n"), QLatin1String("\r\n"));
    text.replace(QLatin1String("\r\n\r\n"), QLatin1String("\r\n"));
    return text;
}

QString GpgOutput::displayDelimiter(const QStringList& lines, const QString& delimiter)
{
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].contains(QLatin1String("multipart/alternative;"), Qt::CaseInsensitive))
            continue;
        if (!lines[i + 1].contains(QLatin1String("boundary=\""), Qt::CaseInsensitive))
            continue;
        // Example: boundary="=-=abc=-=" becomes --=-=abc=-=, with the leading "--" of a boundary
        // line.
        QString b = lines[i + 1].trimmed();
        b.replace(QLatin1String("boundary=\""), QLatin1String("--"), Qt::CaseInsensitive);
        b.replace(QLatin1String("=-=\""), QLatin1String("=-="), Qt::CaseInsensitive);
        return b;
    }
    return delimiter;
}

QStringList GpgOutput::reconstruct(const QStringList& lines, const QString& delimiter,
                                   Variant variant, bool removeLFFlag)
{
    const QString b = variant == Variant::Display ? displayDelimiter(lines, delimiter) : delimiter;
    if (b.isEmpty())
        return lines;

    int first = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(b)) {
            first = i;
            break;
        }
    }
    if (first < 0)
        return lines;

    QStringList collected;
    for (int i = first + 1; i < lines.size() && !lines[i].contains(b); ++i)
        collected << lines[i];
    const QString text = joinLines(collected);
    // The search is case-sensitive, and the encoded data starts right after the six letters of
    // "base64".
    const int at = text.indexOf(QLatin1String("base64"));
    if (at < 0)
        return lines;

    // Characters outside the base64 alphabet (the line ends) are skipped.
    const QByteArray data = QByteArray::fromBase64(text.mid(at + 6).toLatin1());
    QString decoded = QString::fromUtf8(data);
    if (removeLFFlag)
        decoded = removeLF(decoded);
    return {decoded};
}

bool GpgOutput::looksLikeMessage(const QByteArray& bytes)
{
    // Without a newline, at most the first 1000 bytes are tested.
    int end = bytes.indexOf('\n');
    QByteArray first = bytes.left(end < 0 ? qMin<qsizetype>(bytes.size(), 1000) : end);
    if (first.startsWith("\xEF\xBB\xBF"))
        first = first.mid(3);
    if (first.startsWith("From "))
        return true;
    static const QRegularExpression field(QStringLiteral("^[!-9;-~]+[ \\t]*:"));
    return field.match(QString::fromLatin1(first)).hasMatch();
}

QStringList GpgOutput::splitLines(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    // CR LF is tried before its parts, so it counts as one break; "a\r\nb\r\n" gives a, b and an
    // empty entry, which is dropped.
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString GpgOutput::joinLines(const QStringList& lines)
{
    QString out;
    for (const QString& line : lines) {
        out += line;
        out += QLatin1String("\r\n");
    }
    return out;
}
