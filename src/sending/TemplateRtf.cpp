/*
 * Converts between a QTextDocument and RTF. write gathers the fonts and foreground colours the
 * document uses into tables, then writes each text fragment as its own group with font index, size
 * in half-points, bold, italic, underline and colour index. read checks the header, runs Reader
 * over the bytes into a scratch document, and replaces the target's content with the result.
 * Reader makes a single pass: braces push and pop a State, control words change the destination or
 * the formatting, and literal bytes collect in m_pending until a control word, brace or the end of
 * input flushes them through the active code page.
 */
#include "sending/TemplateRtf.h"

#include "reading/msg/CodePage.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>

#include <cctype>

#include <memory>

namespace {

// ---------------------------------------------------------------- writing

void appendEscaped(QByteArray& out, const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == 0x2028 || u == u'\n') {
            // Both the U+2028 that read produces for \line and a plain newline become \line, so a
            // forced line break survives a round trip.
            out += "\\line ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            // RTF numbers are signed 16-bit; each UTF-16 unit on its own,
            // with '?' for readers that know no Unicode.
            out += "\\u" + QByteArray::number(static_cast<qint16>(u)) + '?';
        }
    }
}

// Takes the first listed family; an empty list or an empty first name falls back, so every
// fragment maps to an entry in write's font table.
QString familyOf(const QTextCharFormat& format, const QString& fallback)
{
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return fallback;
}

// ---------------------------------------------------------------- reading

/** The code page of a font's charset; 0 (ANSI) means the document's own. */
int codePageOfCharset(int charset)
{
    // Charset 0 is not looked up, so the \ansicpg code page applies; a result of 0 or below from
    // CodePage is ignored by the caller.
    return charset == 0 ? 0 : CodePage::fromRtfCharset(charset);
}

// One font-table entry: name is filled at its ';' or closing brace, and codePage stays 0 unless
// \fcharset or \cpg supplied one.
struct Font
{
    QString name;
    int codePage = 0;
};

// Where literal text goes: into the document, into the font name being built, nowhere in the
// colour table (only its control words count), or nowhere for skipped groups.
enum class Destination
{
    Text,
    FontTable,
    ColorTable,
    Skip
};

struct State
{
    Destination destination = Destination::Text;
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = 0;
    int uc = 1;
};

class Reader
{
public:
    Reader(const QByteArray& rtf, QTextDocument* document) : m_in(rtf), m_cursor(document) {}

    void run();

private:
    void controlWord(const QByteArray& word, bool hasParam, int param);
    void literalByte(char c);
    void literalText(const QString& text);
    void flush();
    void newParagraph();
    QTextCharFormat format() const;
    int codePage() const;

    // A reference, so the byte array given to the constructor must outlive run.
    const QByteArray& m_in;
    qsizetype m_pos = 0;
    QTextCursor m_cursor;
    QList<State> m_stack;
    State m_state;
    // Raw bytes not yet decoded; bytes from \'hh escapes gather here with plain text, so a
    // multi-byte character spread over two escapes decodes as one.
    QByteArray m_pending;
    int m_skipUnits = 0;
    // Replaced by \ansicpg; used when the active font has no code page of its own.
    int m_defaultCodePage = 1252;
    int m_defaultFont = -1;
    QHash<int, Font> m_fonts;
    // Font number of the table entry being read, and the name gathered for it so far.
    int m_fontEntry = -1;
    QString m_fontName;
    QList<QColor> m_colors;
    // Components of the colour entry being built; m_colorSet tells an entry with values from an
    // empty one, which becomes an invalid QColor meaning the default colour.
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;
    // m_firstInGroup stays true until the first token after '{'; together with m_starred it tells
    // a starred destination from a \* found elsewhere.
    bool m_firstInGroup = false;
    bool m_starred = false;
};

// Inside the font table the entry being defined decides, so a font name written in its own charset
// decodes correctly; elsewhere the current font, then the \deff font, then the document default. A
// font whose codePage is 0 falls through to the default.
int Reader::codePage() const
{
    if (m_state.destination == Destination::FontTable && m_fontEntry >= 0) {
        const int cp = m_fonts.value(m_fontEntry).codePage;
        return cp > 0 ? cp : m_defaultCodePage;
    }
    const int font = m_state.font >= 0 ? m_state.font : m_defaultFont;
    const auto it = m_fonts.constFind(font);
    if (it != m_fonts.constEnd() && it->codePage > 0)
        return it->codePage;
    return m_defaultCodePage;
}

// Builds the character format from State at each insertion. halfPoints of 0 or below leaves the
// size unset; colour index 0, an index past the table or an invalid entry leaves the foreground
// unset. With a table ";\red..;\red..;", \cf2 picks the second defined colour, since index 0 is
// the empty first entry.
QTextCharFormat Reader::format() const
{
    QTextCharFormat f;
    const int font = m_state.font >= 0 ? m_state.font : m_defaultFont;
    const auto it = m_fonts.constFind(font);
    if (it != m_fonts.constEnd() && !it->name.isEmpty())
        f.setFontFamilies({it->name});
    if (m_state.halfPoints > 0)
        f.setFontPointSize(m_state.halfPoints / 2.0);
    f.setFontWeight(m_state.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(m_state.italic);
    f.setFontUnderline(m_state.underline);
    if (m_state.color > 0 && m_state.color < m_colors.size() && m_colors[m_state.color].isValid())
        f.setForeground(m_colors[m_state.color]);
    return f;
}

// Decodes with the code page in force now, so it must run before any control word or brace that
// could change font, destination or code page.
void Reader::flush()
{
    if (m_pending.isEmpty())
        return;
    const QByteArray bytes = m_pending;
    m_pending.clear();
    literalText(CodePage::decode(bytes, codePage()));
}

void Reader::literalText(const QString& text)
{
    if (text.isEmpty())
        return;
    switch (m_state.destination) {
    case Destination::Text:
        m_cursor.insertText(text, format());
        break;
    case Destination::FontTable:
        m_fontName += text;
        break;
    case Destination::ColorTable:
    case Destination::Skip:
        break;
    }
}

// A pending fallback unit is dropped first. In the font table ';' ends an entry and stores its
// trimmed name; in the colour table ';' ends a colour. In both cases the ';' never reaches
// m_pending.
void Reader::literalByte(char c)
{
    if (m_skipUnits > 0) {
        --m_skipUnits;
        return;
    }
    if (m_state.destination == Destination::FontTable && c == ';') {
        flush();
        if (m_fontEntry >= 0) {
            Font& font = m_fonts[m_fontEntry];
            font.name = m_fontName.trimmed();
        }
        m_fontName.clear();
        return;
    }
    if (m_state.destination == Destination::ColorTable && c == ';') {
        m_colors.append(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
        m_red = m_green = m_blue = 0;
        m_colorSet = false;
        return;
    }
    m_pending += c;
}

// Flushes first so text before the break stays in the old block; outside the Text destination a
// paragraph mark inserts nothing.
void Reader::newParagraph()
{
    flush();
    if (m_state.destination == Destination::Text)
        m_cursor.insertBlock(QTextBlockFormat(), format());
}

// Order matters: the first-in-group flag is consumed before anything else, a skipped group ignores
// everything, and a pending fallback unit swallows one control word. Then come destination words,
// font-table and colour-table words, and finally formatting and special characters.
void Reader::controlWord(const QByteArray& word, bool hasParam, int param)
{
    const bool first = m_firstInGroup;
    m_firstInGroup = false;
    if (m_state.destination == Destination::Skip)
        return;
    if (m_skipUnits > 0 && word != "u") {
        --m_skipUnits;
        return;
    }

    static const QList<QByteArray> kSkipped = {"stylesheet",
                                               "info",
                                               "pict",
                                               "header",
                                               "headerl",
                                               "headerr",
                                               "headerf",
                                               "footer",
                                               "footerl",
                                               "footerr",
                                               "footerf",
                                               "object",
                                               "fldinst",
                                               "listtable",
                                               "listoverridetable",
                                               "rsidtbl",
                                               "xmlnstbl",
                                               "themedata",
                                               "colorschememapping",
                                               "latentstyles",
                                               "datastore",
                                               "generator",
                                               "footnote",
                                               "annotation",
                                               "nonshppict",
                                               "pntext",
                                               "pntxta",
                                               "pntxtb",
                                               "revtbl",
                                               "filetbl",
                                               "private"};

    if (word == "fonttbl") {
        flush();
        m_state.destination = Destination::FontTable;
        return;
    }
    if (word == "colortbl") {
        flush();
        m_state.destination = Destination::ColorTable;
        return;
    }
    // A destination marked \* that is not read here is skipped with its group.
    if (kSkipped.contains(word) || (m_starred && first)) {
        // The destination stays Skip until the matching '}' restores the saved State, so the whole
        // group, nested groups included, is dropped.
        m_starred = false;
        flush();
        m_state.destination = Destination::Skip;
        return;
    }
    m_starred = false;

    if (m_state.destination == Destination::FontTable) {
        if (word == "f") {
            m_fontEntry = param;
            // Creates an empty entry so the font number exists even if its name never arrives.
            m_fonts[param];
        } else if (word == "fcharset" && m_fontEntry >= 0) {
            const int cp = codePageOfCharset(param);
            if (cp > 0)
                m_fonts[m_fontEntry].codePage = cp;
        } else if (word == "cpg" && m_fontEntry >= 0 && param > 0) {
            m_fonts[m_fontEntry].codePage = param;
        } else if (word == "u") {
            literalText(QString(QChar(static_cast<char16_t>(static_cast<qint16>(param)))));
            m_skipUnits = m_state.uc;
        }
        return;
    }
    if (m_state.destination == Destination::ColorTable) {
        if (word == "red")
            m_red = param, m_colorSet = true;
        else if (word == "green")
            m_green = param, m_colorSet = true;
        else if (word == "blue")
            m_blue = param, m_colorSet = true;
        return;
    }

    // A flag word without a parameter or with a nonzero one turns on; \b0 turns bold off, \b and
    // \b1 turn it on.
    auto on = [&] { return !hasParam || param != 0; };
    // Row, section and page breaks become paragraph breaks, and cells become tabs, so table text
    // stays readable.
    if (word == "par" || word == "row" || word == "sect" || word == "page") {
        newParagraph();
    } else if (word == "line") {
        flush();
        literalText(QString(QChar(0x2028)));
    } else if (word == "tab" || word == "cell") {
        flush();
        literalText(QStringLiteral("\t"));
    } else if (word == "u") {
        flush();
        literalText(QString(QChar(static_cast<char16_t>(static_cast<qint16>(param)))));
        m_skipUnits = m_state.uc;
    } else {
        // Flushes before any formatting change so pending text keeps the format it was written in.
        flush();
        if (word == "uc")
            m_state.uc = qMax(0, param);
        else if (word == "ansicpg" && param > 0)
            m_defaultCodePage = param;
        else if (word == "deff")
            m_defaultFont = param;
        else if (word == "f")
            m_state.font = param;
        else if (word == "fs")
            m_state.halfPoints = hasParam ? param : 24;
        else if (word == "b")
            m_state.bold = on();
        else if (word == "i")
            m_state.italic = on();
        else if (word == "ul")
            m_state.underline = on();
        else if (word == "ulnone")
            m_state.underline = false;
        else if (word == "cf")
            m_state.color = param;
        else if (word == "plain") {
            // Resets the character format only; destination and uc are kept.
            m_state.font = -1;
            m_state.halfPoints = 24;
            m_state.bold = m_state.italic = m_state.underline = false;
            m_state.color = 0;
        } else if (word == "emdash")
            literalText(QString(QChar(0x2014)));
        else if (word == "endash")
            literalText(QString(QChar(0x2013)));
        else if (word == "bullet")
            literalText(QString(QChar(0x2022)));
        else if (word == "lquote")
            literalText(QString(QChar(0x2018)));
        else if (word == "rquote")
            literalText(QString(QChar(0x2019)));
        else if (word == "ldblquote")
            literalText(QString(QChar(0x201C)));
        else if (word == "rdblquote")
            literalText(QString(QChar(0x201D)));
        else if (word == "emspace" || word == "enspace" || word == "qmspace")
            literalText(QStringLiteral(" "));
    }
}

// Reads byte by byte: braces, literal bytes, control words with an optional signed number and one
// swallowed space, and control symbols. Reading stops at the brace closing the outermost group, so
// bytes after it are ignored.
void Reader::run()
{
    const qsizetype n = m_in.size();
    // Groups nest no deeper than any real document does.
    constexpr int kMaxDepth = 1000;
    while (m_pos < n) {
        const char c = m_in[m_pos++];
        if (c == '{') {
            flush();
            // Past kMaxDepth the rest of the input is dropped instead of growing the stack.
            if (m_stack.size() >= kMaxDepth)
                break;
            m_stack.append(m_state);
            // Fallback units never carry across a brace.
            m_skipUnits = 0;
            m_firstInGroup = true;
            m_starred = false;
            continue;
        }
        if (c == '}') {
            flush();
            // A font entry whose name lacks a closing ';' is still named at its closing brace.
            if (m_state.destination == Destination::FontTable && m_fontEntry >= 0 &&
                !m_fontName.trimmed().isEmpty())
                m_fonts[m_fontEntry].name = m_fontName.trimmed();
            // An unmatched '}' at the top level ends reading.
            if (m_stack.isEmpty())
                break;
            m_state = m_stack.takeLast();
            m_skipUnits = 0;
            m_firstInGroup = false;
            m_starred = false;
            if (m_stack.isEmpty())
                break; // the end of the document's own group
            continue;
        }
        // Raw line breaks are not text in RTF.
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            literalByte(c);
            m_firstInGroup = false;
            continue;
        }
        // A lone trailing backslash ends reading.
        if (m_pos >= n)
            break;
        const char s = m_in[m_pos];
        if ((s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z')) {
            const qsizetype start = m_pos;
            while (m_pos < n && std::isalpha(static_cast<unsigned char>(m_in[m_pos])))
                ++m_pos;
            const QByteArray word = m_in.mid(start, m_pos - start);
            bool hasParam = false;
            bool negative = false;
            long long param = 0;
            if (m_pos < n && m_in[m_pos] == '-') {
                negative = true;
                ++m_pos;
            }
            while (m_pos < n && std::isdigit(static_cast<unsigned char>(m_in[m_pos]))) {
                hasParam = true;
                // Once the value reaches 100000000 further digits are read but not added, keeping
                // it inside int; \fs12345678901 yields 123456789.
                if (param < 100000000)
                    param = param * 10 + (m_in[m_pos] - '0');
                ++m_pos;
            }
            // One space after a control word is its delimiter, not text.
            if (m_pos < n && m_in[m_pos] == ' ')
                ++m_pos;
            const int value = static_cast<int>(negative ? -param : param);
            controlWord(word, hasParam, value);
            continue;
        }
        ++m_pos;
        switch (s) {
        case '\\':
        case '{':
        case '}':
            literalByte(s);
            break;
        case '\'':
            // Takes exactly two characters as hex; invalid digits are consumed but give no byte,
            // and a truncated escape at the end gives nothing.
            if (m_pos + 2 <= n) {
                bool ok = false;
                const int byte = m_in.mid(m_pos, 2).toInt(&ok, 16);
                m_pos += 2;
                if (ok)
                    literalByte(static_cast<char>(byte));
            }
            break;
        // continue skips the m_firstInGroup reset below, which controlWord needs to see to skip an
        // unknown starred destination.
        case '*':
            m_starred = true;
            continue; // the group's first control word follows
        case '~':
            flush();
            literalText(QString(QChar(0x00A0)));
            break;
        case '_':
            flush();
            literalText(QString(QChar(0x2011)));
            break;
        // A backslash before a raw line break is a paragraph mark.
        case '\r':
        case '\n':
            newParagraph();
            break;
        // Unknown control symbols are ignored.
        default:
            break;
        }
        m_firstInGroup = false;
    }
    // Text not followed by a control word or brace is still written.
    flush();
}

} // namespace

namespace TemplateRtf {

// Skips a UTF-8 byte order mark and leading spaces and line breaks, then requires "{\rtf"; a tab
// before it makes the check fail.
bool isRtf(const QByteArray& bytes)
{
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

// Two passes over the same blocks: the first builds the font and colour tables, the second writes
// text referring to them by index. Font 0 is always the document's default family, and colour
// indices start at 1 because the table begins with an empty entry.
QByteArray write(const QTextDocument& document)
{
    const QString defaultFamily = document.defaultFont().family();
    QStringList fonts{defaultFamily};
    QList<QColor> colors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const QString family = familyOf(f, defaultFamily);
            if (!fonts.contains(family))
                fonts << family;
            if (f.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor c = f.foreground().color();
                if (!colors.contains(c))
                    colors << c;
            }
        }
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg932\\deff0\\uc1{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset128 ";
        appendEscaped(out, fonts[i]);
        out += ";}";
    }
    out += "}\r\n{\\colortbl ;";
    for (const QColor& c : colors) {
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) +
               "\\blue" + QByteArray::number(c.blue()) + ';';
    }
    out += "}\r\n\\viewkind4\\pard\\plain ";

    // Fragments without a point size take the default font's size, or 9 when pointSizeF is not
    // positive, as for a font sized in pixels.
    const double defaultSize =
        document.defaultFont().pointSizeF() > 0 ? document.defaultFont().pointSizeF() : 9;
    bool firstBlock = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // \par goes between blocks, not after the last one, so reading back adds no empty
        // paragraph.
        if (!firstBlock)
            out += "\\par\r\n";
        firstBlock = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            const double size = f.fontPointSize() > 0 ? f.fontPointSize() : defaultSize;
            // Each fragment is its own group, so its formatting never leaks into the next; a 10.5
            // pt fragment is written as \fs21.
            out += "{\\f" + QByteArray::number(fonts.indexOf(familyOf(f, defaultFamily))) + "\\fs" +
                   QByteArray::number(qRound(size * 2));
            // Any weight at or above Bold, such as Black, is written as bold.
            if (f.fontWeight() >= QFont::Bold)
                out += "\\b";
            if (f.fontItalic())
                out += "\\i";
            if (f.fontUnderline())
                out += "\\ul";
            if (f.hasProperty(QTextFormat::ForegroundBrush))
                out += "\\cf" + QByteArray::number(colors.indexOf(f.foreground().color()) + 1);
            out += ' ';
            appendEscaped(out, fragment.text());
            out += '}';
        }
    }
    out += "\r\n}\r\n";
    return out;
}

bool read(const QByteArray& rtf, QTextDocument* document)
{
    if (!document || !isRtf(rtf))
        return false;
    // Read into a scratch document first, so a failure leaves the editor's
    // text alone; the finished text then replaces it in one step.
    QTextDocument scratch;
    // Carries the default font over so runs without a font or size keep the editor's.
    scratch.setDefaultFont(document->defaultFont());
    // isRtf guaranteed a '{' after any byte order mark or whitespace, so reading starts at that
    // brace, which becomes the outermost group.
    const qsizetype start = rtf.indexOf('{');
    const QByteArray body = rtf.mid(start);
    Reader reader(body, &scratch);
    reader.run();
    document->clear();
    QTextCursor(document).insertFragment(QTextDocumentFragment(&scratch));
    return true;
}

} // namespace TemplateRtf
