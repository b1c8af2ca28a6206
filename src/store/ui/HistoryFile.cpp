/*
 * Turns a side file's bytes into lines, noting the encoding they came in, and writes lines back
 * out in that encoding. decode picks the encoding from a leading byte-order mark. Without a mark
 * it tries UTF-8, then Shift_JIS, then Latin-1 when no Shift_JIS codec exists. encode does the
 * reverse and adds the mark again. read() stores both the lines and the encoding, and write() uses
 * that stored encoding, so it should follow read().
 */
#include "store/ui/HistoryFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QStringList splitLines(QString text)
{
    // CR LF is folded first so that it counts as one break, not two, and a lone CR then counts as
    // a break too: "a\r\nb\r\n" gives [a, b].
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A line break at the very end does not start another line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QStringList HistoryFile::decode(const QByteArray& bytes, Encoding* encoding)
{
    Encoding found = Encoding::Utf8;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        found = Encoding::Utf8Bom;
        // The mark is dropped so that it does not show at the start of the first line.
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        found = Encoding::Utf16Le;
        QStringDecoder d(QStringDecoder::Utf16LE);
        text = d.decode(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        found = Encoding::Utf16Be;
        QStringDecoder d(QStringDecoder::Utf16BE);
        text = d.decode(bytes.mid(2));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8.decode(bytes);
        // Any invalid UTF-8 sequence anywhere in the bytes switches to the fallback, which decodes
        // all the bytes again from the start.
        if (utf8.hasError()) {
            QStringDecoder sjis("Shift_JIS");
            if (sjis.isValid()) {
                found = Encoding::ShiftJis;
                text = sjis.decode(bytes);
            } else {
                // Latin-1 maps each byte to one character, so this path cannot fail, and the
                // encoding is still reported as Utf8.
                text = QString::fromLatin1(bytes);
            }
        }
    }
    if (encoding)
        *encoding = found;
    return splitLines(text);
}

QByteArray HistoryFile::encode(const QStringList& lines, Encoding encoding)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    switch (encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf16Le: {
        QStringEncoder e(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(e.encode(text));
    }
    case Encoding::Utf16Be: {
        QStringEncoder e(QStringEncoder::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(e.encode(text));
    }
    case Encoding::ShiftJis: {
        QStringEncoder e("Shift_JIS");
        if (e.isValid())
            return e.encode(text);
        return text.toUtf8();
    }
    }
    return text.toUtf8();
}

bool HistoryFile::read()
{
    // Both are reset first, so a failed read leaves no lines and the UTF-8 default for a later
    // write.
    m_lines.clear();
    m_encoding = Encoding::Utf8;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_lines = decode(file.readAll(), &m_encoding);
    return true;
}

bool HistoryFile::write(const QStringList& lines) const
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(encode(lines, m_encoding));
    // QSaveFile writes to a temporary file, and commit() replaces the target only when all writes
    // succeeded, so a failure leaves the old file in place.
    return file.commit();
}
