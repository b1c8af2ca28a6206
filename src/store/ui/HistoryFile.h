#pragma once

#include <QString>
#include <QStringList>

/**
 * @short A history side file read and written back in its own encoding.
 *
 * The byte-order mark tells UTF-8, UTF-16 LE or UTF-16 BE. A file without
 * a mark is taken as UTF-8 when it is valid UTF-8 and otherwise as
 * Shift_JIS, the code page of files written by the Japanese Windows
 * program. write() uses the encoding (and mark) the file was read with; a
 * file that did not exist is written as UTF-8 without a mark, the locale
 * encoding of the desktop.
 */
class HistoryFile
{
public:
    enum class Encoding
    {
        Utf8,
        Utf8Bom,
        Utf16Le,
        Utf16Be,
        ShiftJis
    };

    explicit HistoryFile(const QString& path) : m_path(path) {}

    /** Reads the lines; false (and no lines) when the file is missing or unreadable. */
    bool read();
    /** Writes @p lines with CR LF line ends in the encoding read. */
    bool write(const QStringList& lines) const;

    const QStringList& lines() const { return m_lines; }
    Encoding encoding() const { return m_encoding; }

    /** Decodes file bytes, telling the encoding found. */
    static QStringList decode(const QByteArray& bytes, Encoding* encoding);
    static QByteArray encode(const QStringList& lines, Encoding encoding);

private:
    QString m_path;
    QStringList m_lines;
    Encoding m_encoding = Encoding::Utf8;
};
