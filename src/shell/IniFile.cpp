/*
 * Keeps a profile file in memory as a list of sections, each holding its lines verbatim plus the
 * key and decoded value of any line that carries one. Element 0 is the unnamed run of lines before
 * the first header. Reads search this list case-insensitively and take the first match. Writes
 * edit or insert one line, rebuild its raw text and set the modified flag. save() joins every
 * header and raw line back into the file, so lines that were never written come out unchanged.
 */
#include "shell/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

IniFile::IniFile(const QString& path) : m_path(path)
{
    // Section 0 exists even when nothing is read, because writeString() and parse() append to
    // m_sections.last().
    m_sections.append(Section{}); // lines before the first section header
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        parse(file.readAll());
}

void IniFile::parse(const QByteArray& bytes)
{
    QByteArray data = bytes;
    // A leading UTF-8 byte-order mark is dropped here, and save() does not write one back.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QString text = QString::fromUtf8(data);

    m_sections.clear();
    m_sections.append(Section{}); // lines before the first section header
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString raw = lines[n];
        // CR LF endings are read as plain lines, and save() writes them back with LF only.
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        // The split leaves one empty piece after the final line break.
        if (n == lines.size() - 1 && raw.isEmpty())
            break;
        const QString trimmed = raw.trimmed();
        // A header needs '[' first and a ']' somewhere after it. "[Main" without ']' stays an
        // ordinary line, and text after ']' survives only in the raw header.
        if (trimmed.startsWith(QLatin1Char('['))) {
            const int close = trimmed.indexOf(QLatin1Char(']'));
            if (close > 0) {
                Section s;
                s.name = trimmed.mid(1, close - 1).trimmed();
                s.header = raw;
                m_sections.append(s);
                continue;
            }
        }
        Line line;
        line.raw = raw;
        const int eq = raw.indexOf(QLatin1Char('='));
        // eq > 0 excludes lines that start with '='. A ';' comment line gets no key even when it
        // contains '=', so lookups never find it. " =x" gets an empty key after trimming and is
        // ignored the same way.
        if (eq > 0 && !trimmed.startsWith(QLatin1Char(';'))) {
            line.key = raw.left(eq).trimmed();
            line.value = decodeValue(raw.mid(eq + 1));
        }
        m_sections.last().lines.append(line);
    }
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    // The first element holds the lines before any header; it has no name
    // and is never matched.
    for (int i = 1; i < m_sections.size(); ++i) {
        if (m_sections[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return &m_sections[i];
    }
    return nullptr;
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

const IniFile::Line* IniFile::findLine(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    if (!s)
        return nullptr;
    for (const Line& line : s->lines) {
        // Lines without a key are skipped; when a key appears twice in a section, the first one
        // wins.
        if (!line.key.isEmpty() && line.key.compare(key, Qt::CaseInsensitive) == 0)
            return &line;
    }
    return nullptr;
}

void IniFile::log(char kind, const QString& section, const QString& key) const
{
    if (m_logging)
        m_log.append(QStringLiteral("%1 %2/%3").arg(QLatin1Char(kind)).arg(section, key));
}

QString IniFile::decodeValue(const QString& text)
{
    // Outer white space is trimmed before the quote check, so "  'x'  " reads as x.
    QString v = text.trimmed();
    // One pair of enclosing quotes is removed, as the profile functions do;
    // encodeValue() relies on it to keep outer spaces.
    if (v.size() >= 2) {
        const QChar q = v.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && v.back() == q)
            v = v.mid(1, v.size() - 2);
    }
    return v;
}

QString IniFile::encodeValue(const QString& value)
{
    QString v = value;
    // A line break cannot be stored in a profile line; it becomes a space.
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // CR LF is replaced before a lone CR or LF, so it becomes one space rather than two: "a\r\nb"
    // gives "a b".
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Values that reading would alter (outer white space trimmed, enclosing
    // quotes removed) are protected by a pair of quotes.
    bool quote = !v.isEmpty() && (v.front().isSpace() || v.back().isSpace());
    // A value such as 'x' that starts and ends with the same quote would lose its quotes on
    // reading. It is therefore stored as "'x'" and reads back as 'x'.
    if (!quote && v.size() >= 2) {
        const QChar q = v.front();
        quote = (q == QLatin1Char('"') || q == QLatin1Char('\'')) && v.back() == q;
    }
    return quote ? QLatin1Char('"') + v + QLatin1Char('"') : v;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    log('R', section, key);
    const Line* line = findLine(section, key);
    if (!line)
        return defaultValue;
    // The cut happens on each read; the stored value keeps its full length, and save() writes all
    // of it.
    QString value = line->value.left(MaxValueLength);
    // Never leave half of a surrogate pair at the cut.
    if (value.size() == MaxValueLength && value.back().isHighSurrogate())
        value.chop(1);
    return value;
}

bool IniFile::parseInteger(const QString& text, int* value)
{
    QStringView s(text);
    bool negative = false;
    // The sign comes before any hex prefix, so "-$10" is accepted and "$-10" is not.
    if (!s.isEmpty() && (s.front() == QLatin1Char('-') || s.front() == QLatin1Char('+'))) {
        negative = s.front() == QLatin1Char('-');
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    // Allowing at most 16 digits keeps magnitude within quint64 even at base 16, since 16 hex
    // digits fill 64 bits; longer input is refused rather than wrapped.
    if (s.isEmpty() || s.size() > 16)
        return false;
    quint64 magnitude = 0;
    for (QChar c : s) {
        // Only ASCII characters count as digits, so full-width digits fail. The hex letters a to f
        // match in either case.
        int d = c.unicode() < 128 ? c.digitValue() : -1;
        if (base == 16 && d < 0) {
            const char ch = char(c.toLower().unicode());
            if (c.unicode() < 128 && ch >= 'a' && ch <= 'f')
                d = ch - 'a' + 10;
        }
        if (d < 0 || d >= base)
            return false;
        magnitude = magnitude * base + quint64(d);
    }
    qint64 result;
    if (base == 16) {
        // Hexadecimal is a 32-bit pattern, so colour values like $FF000008 fit.
        if (magnitude > 0xFFFFFFFFull)
            return false;
        // Worked example: "$FFFFFFFF" gives magnitude 4294967295, reinterpreted as -1, so
        // "-$FFFFFFFF" gives 1. "-$80000000" gives -2147483648, whose negation 2147483648 fails
        // the next check.
        result = qint32(quint32(magnitude));
        if (negative)
            result = -result;
        if (result > 2147483647LL)
            return false;
    } else {
        // A minus sign allows one more than a plus: "-2147483648" fits, while "2147483648" does
        // not.
        if (magnitude > (negative ? 2147483648ull : 2147483647ull))
            return false;
        result = negative ? -qint64(magnitude) : qint64(magnitude);
    }
    *value = int(result);
    return true;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    log('R', section, key);
    const Line* line = findLine(section, key);
    if (!line)
        return defaultValue;
    int v = 0;
    // The same 2047-unit cut as in readString() is applied before parsing. Text that does not
    // parse returns the default, not 0.
    return parseInteger(line->value.left(MaxValueLength), &v) ? v : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Any non-zero integer is true, so "$FFFFFFFF" (-1) and "2" both read as true; text that is
    // not an integer yields defaultValue.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    log('W', section, key);
    const QString stored = encodeValue(value);
    Section* s = findSection(section);
    if (!s) {
        // A blank line keeps sections apart for the reader of the file.
        const Section& last = m_sections.last();
        // hasContent is true when any named section exists or section 0 has lines, so the first
        // header of an empty file gets no blank line before it.
        const bool hasContent = m_sections.size() > 1 || !last.lines.isEmpty();
        const bool endsBlank = !last.lines.isEmpty() && last.lines.last().raw.trimmed().isEmpty();
        if (hasContent && !endsBlank)
            m_sections.last().lines.append(Line{});
        Section fresh;
        fresh.name = section;
        // The header uses the caller's spelling, and later lookups match it case-insensitively.
        fresh.header = QLatin1Char('[') + section + QLatin1Char(']');
        m_sections.append(fresh);
        s = &m_sections.last();
    }
    Line* target = nullptr;
    for (Line& line : s->lines) {
        if (!line.key.isEmpty() && line.key.compare(key, Qt::CaseInsensitive) == 0) {
            target = &line;
            break;
        }
    }
    if (!target) {
        // New keys go after the section's last key, before trailing blank lines.
        qsizetype at = s->lines.size();
        while (at > 0 && s->lines[at - 1].raw.trimmed().isEmpty())
            --at;
        Line line;
        line.key = key;
        s->lines.insert(at, line);
        target = &s->lines[at];
    }
    // The line is rebuilt as key=value with no spaces, so the original spacing on that line is
    // lost. A key that already existed keeps its spelling from the file.
    target->raw = target->key + QLatin1Char('=') + stored;
    // The value is decoded from the stored form, so a read before save() returns what a read after
    // reloading the file would return.
    target->value = decodeValue(stored);
    // The flag is set even when the value is unchanged, so the next save() rewrites the file.
    m_modified = true;
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    return findLine(section, key) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (int i = 1; i < m_sections.size(); ++i)
        out << m_sections[i].name;
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section)) {
        for (const Line& line : s->lines) {
            if (!line.key.isEmpty())
                out << line.key;
        }
    }
    return out;
}

bool IniFile::save()
{
    m_error.clear();
    // If nothing was written since opening or the last save, the disk is not touched and
    // errorString() stays empty.
    if (!m_modified)
        return true;
    QString text;
    for (int i = 0; i < m_sections.size(); ++i) {
        const Section& s = m_sections[i];
        if (i > 0)
            text += s.header + QLatin1Char('\n');
        for (const Line& line : s.lines)
            text += line.raw + QLatin1Char('\n');
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("Cannot create folder %1").arg(folder);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves the old file in place.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        m_error = file.errorString();
        return false;
    }
    m_modified = false;
    return true;
}
