/*
 * Reads and writes the UTF-8 side files. readText() is the one reader: it strips a byte-order mark
 * and rejects bytes that do not decode. readLines() and readTitle() build on it, and writeLines()
 * produces the format those readers accept.
 */
#include "shell/SideFiles.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace SideFiles {

bool readText(const QString& path, QString* text, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray data = file.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // Stateless, so a sequence cut off at the end also counts as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(data);
    // *text is written only after decoding succeeded, so on either failure the caller's string
    // keeps its old value.
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("%1 is not UTF-8 text").arg(path);
        return false;
    }
    *text = decoded;
    return true;
}

bool readLines(const QString& path, QStringList* lines, QString* error)
{
    QString text;
    if (!readText(path, &text, error))
        return false;
    // CR LF must become LF before lone CR is replaced, or each CR LF would turn into two breaks.
    // For example, "a\r\nb\r" becomes "a\nb\n" and then the lines "a" and "b".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList out;
    // Empty text gives no lines at all, where split() would give one empty line.
    if (!text.isEmpty()) {
        out = text.split(QLatin1Char('\n'));
        // A final break leaves an empty last piece after split(); dropping it keeps "a\n" to the
        // single line "a".
        if (text.endsWith(QLatin1Char('\n')))
            out.removeLast();
    }
    *lines = out;
    return true;
}

bool writeLines(const QString& path, const QStringList& lines, QString* error)
{
    // An empty list still writes a file holding only the byte-order mark.
    QByteArray data("\xEF\xBB\xBF");
    for (const QString& line : lines)
        data += line.toUtf8() + "\r\n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(data);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString readTitle(const QString& path)
{
    QString text;
    if (!readText(path, &text))
        return QString();
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) {
        // Characters below 0x20 and DEL go as well as white space, so " \tTitle\r\n" gives
        // "Title".
        return c.isSpace() || c.unicode() < 0x20 || c == QChar(0x7F);
    };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace SideFiles
