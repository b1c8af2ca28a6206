/*
 * Extracts readable text, or the encapsulated HTML, from RTF. RtfWalker scans the bytes once,
 * saving the group's State at each '{' and restoring it at the matching '}'. Control words change
 * that state. Visible bytes are gathered in m_pending under one code page and decoded by flush
 * when the page changes, before literal text is emitted, and at the end. Text mode hides
 * \*\htmltag content, and Html mode hides \htmlrtf runs instead, which recovers the HTML of an RTF
 * marked \fromhtml. toText goes through that HTML for such an RTF.
 */
#include "reading/msg/RtfText.h"

#include "reading/msg/CodePage.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

#include <memory>

namespace {

// Destinations whose content is never text.
bool isSkippedDestination(const QByteArray& word)
{
    // Checked against the first control word of a group; a match sets skip in the group's State,
    // so everything up to its closing brace is hidden.
    static const char* const names[] = {
        "fonttbl",    "colortbl",
        "stylesheet", "info",
        "pict",       "object",
        "header",     "footer",
        "headerl",    "headerr",
        "headerf",    "footerl",
        "footerr",    "footerf",
        "listtable",  "listoverridetable",
        "revtbl",     "rsidtbl",
        "generator",  "xmlnstbl",
        "themedata",  "colorschememapping",
        "datastore",  "latentstyles",
        "pgdsctbl",   "filetbl",
        "mmathPr",    "fldinst",
        "bkmkstart",  "bkmkend",
        "footnote",   "nonshppict",
    };
    for (const char* n : names)
        if (word == n)
            return true;
    return false;
}

class RtfWalker
{
public:
    enum class Mode
    {
        Text,
        Html
    };

    RtfWalker(const QByteArray& rtf, Mode mode)
        : m_rtf(rtf), m_mode(mode), m_fromHtml(RtfText::holdsHtml(rtf))
    {
    }

    QString run()
    {
        // Nesting is bounded: deeper groups are still walked but share the
        // state of the deepest kept level.
        constexpr int MaxDepth = 512;
        // stack holds the states of the enclosing groups; st is the current group's.
        QList<State> stack;
        State st;
        qsizetype i = 0;
        const qsizetype n = m_rtf.size();
        while (i < n) {
            const char c = m_rtf[i];
            if (c == '{') {
                // m_overflow counts braces opened past the limit, so that their closes are
                // consumed without popping a saved state.
                if (stack.size() < MaxDepth)
                    stack.append(st);
                else
                    ++m_overflow;
                // Set on the copy the new group inherits: its first control word decides whether
                // the group is a destination.
                st.groupStart = true;
                ++i;
                continue;
            }
            if (c == '}') {
                // A close with nothing saved is ignored, so stray braces cannot underflow the
                // stack.
                if (m_overflow > 0)
                    --m_overflow;
                else if (!stack.isEmpty())
                    st = stack.takeLast();
                ++i;
                continue;
            }
            if (c == '\\') {
                // After \* the group still counts as just started, so the next control word is
                // checked as a destination.
                const bool star = i + 1 < n && m_rtf[i + 1] == '*';
                i = controlAt(i, st);
                if (!star)
                    st.groupStart = false;
                continue;
            }
            st.groupStart = false;
            // Raw line breaks and NULs in RTF source are formatting, not text.
            if (c == '\r' || c == '\n' || c == '\0') {
                ++i;
                continue;
            }
            if (st.skipChars > 0) {
                --st.skipChars;
                ++i;
                continue;
            }
            emitByte(st, c);
            ++i;
        }
        flush();
        return m_out;
    }

private:
    struct State
    {
        bool skip = false;       // inside a destination that holds no text
        bool htmlTag = false;    // inside \*\htmltag
        bool htmlRtf = false;    // between \htmlrtf and \htmlrtf0
        bool groupStart = false; // nothing read yet in this group
        bool starred = false;    // "\*" seen at the group's start
        bool fontTable = false;  // inside \fonttbl
        int font = -1;           // the current font (\f), -1 the default (\deff)
        int uc = 1;
        int skipChars = 0;
    };

    // A skipped destination hides everything. In Html mode, htmltag content shows even inside
    // \htmlrtf, and other text only outside it; in Text mode, only htmltag content is hidden.
    bool visible(const State& st) const
    {
        if (st.skip)
            return false;
        if (m_mode == Mode::Html)
            return st.htmlTag || !st.htmlRtf;
        return !st.htmlTag;
    }

    void emitByte(const State& st, char c)
    {
        if (!visible(st))
            return;
        // Bytes are text in the code page of their font's charset; a run
        // ends where the code page changes.
        const int codePage = codePageOf(st);
        if (!m_pending.isEmpty() && codePage != m_pendingCodePage)
            flush();
        m_pendingCodePage = codePage;
        m_pending.append(c);
    }

    int codePageOf(const State& st) const
    {
        // A font whose charset gave a code page uses it; any other font falls back to m_codePage,
        // 1252 unless \ansicpg set another.
        const int font = st.font >= 0 ? st.font : m_defaultFont;
        const int codePage = m_fontCodePages.value(font, 0);
        return codePage > 0 ? codePage : m_codePage;
    }

    void emitText(const State& st, const QString& text)
    {
        if (!visible(st))
            return;
        // Pending bytes go first, so the order in m_out follows the order in the RTF.
        flush();
        m_out += text;
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        // One decoder per code page: opening a converter for every run of
        // text would cost more than the walk itself.
        if (!m_decoder || m_decoderCodePage != m_pendingCodePage) {
            QByteArray name = CodePage::decoderName(m_pendingCodePage);
            m_decoder = std::make_unique<QStringDecoder>(name.isEmpty() ? "windows-1252"
                                                                        : name.constData());
            m_decoderCodePage = m_pendingCodePage;
        }
        // A code page Qt cannot open is decoded by CodePage::decode instead.
        if (m_decoder->isValid())
            m_out += m_decoder->decode(m_pending);
        else
            m_out += CodePage::decode(m_pending, m_pendingCodePage);
        m_pending.clear();
    }

    qsizetype controlAt(qsizetype i, State& st)
    {
        const qsizetype n = m_rtf.size();
        // A trailing backslash ends the walk.
        if (i + 1 >= n)
            return n;
        const char next = m_rtf[i + 1];
        if (!isAsciiLetter(next)) {
            switch (next) {
            case '\\':
            case '{':
            case '}':
                skipOrEmit(st, next);
                return i + 2;
            case '~':
                // \~ is a non-breaking space; \_ becomes a plain hyphen.
                emitText(st, QString(QChar(0x00A0)));
                return i + 2;
            case '_':
                emitText(st, QStringLiteral("-"));
                return i + 2;
            case '*':
                st.starred = true;
                return i + 2;
            case '\'': {
                // \'hh needs two more bytes; a truncated escape ends the walk, and malformed hex
                // is consumed without output.
                if (i + 3 >= n)
                    return n;
                bool ok = false;
                // The value is a byte in the current code page, not a code point, so it joins the
                // pending run; \'e9 under 1252 decodes as é.
                const int value = m_rtf.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    if (st.skipChars > 0)
                        --st.skipChars;
                    else
                        emitByte(st, char(value));
                }
                return i + 4;
            }
            // A backslash before a raw line end is a paragraph break.
            case '\r':
            case '\n':
                emitText(st, QStringLiteral("\r\n"));
                return i + 2;
            default:
                return i + 2;
            }
        }
        qsizetype j = i + 1;
        while (j < n && isAsciiLetter(m_rtf[j]))
            ++j;
        const QByteArray word = m_rtf.mid(i + 1, j - i - 1);
        bool hasParam = false;
        int param = 0;
        const qsizetype numStart = j;
        // At most ten characters, sign included; a value too large for int leaves hasParam false.
        if (j < n && (m_rtf[j] == '-' || isDigit(m_rtf[j]))) {
            ++j;
            while (j < n && isDigit(m_rtf[j]) && j - numStart < 10)
                ++j;
            param = m_rtf.mid(numStart, j - numStart).toInt(&hasParam);
        }
        // One space delimits the control word and belongs to it, not to the text.
        if (j < n && m_rtf[j] == ' ')
            ++j;
        applyWord(word, hasParam, param, st);
        // \binN is followed by N raw bytes, jumped over whole.
        if (word == "bin" && hasParam && param > 0)
            j = std::min<qsizetype>(n, j + param); // binary data is never text
        return j;
    }

    void skipOrEmit(State& st, char c)
    {
        if (st.skipChars > 0)
            --st.skipChars;
        else
            emitByte(st, c);
    }

    void applyWord(const QByteArray& word, bool hasParam, int param, State& st)
    {
        // Read before anything clears it: whether this word opens its group decides destination
        // handling.
        const bool atGroupStart = st.groupStart;
        // Inside the font table, words only describe fonts; fontTable is inherited by each font's
        // own group.
        if (st.fontTable) {
            defineFont(word, hasParam, param);
            if (atGroupStart && st.starred) {
                st.skip = true; // \*\panose and the like inside a font
                st.starred = false;
            }
            return;
        }
        // The table's own brace restores the outer state, ending skip and fontTable together.
        if (word == "fonttbl") {
            // Holds no text, but names each font's charset.
            st.skip = true;
            st.fontTable = true;
            st.starred = false;
            return;
        }
        // Handled before the generic starred check, so \*\htmltag content stays reachable while
        // other starred groups are skipped.
        if (word == "htmltag") {
            st.htmlTag = true;
            st.skip = false;
            st.starred = false;
            return;
        }
        if (atGroupStart && (st.starred || isSkippedDestination(word))) {
            // An unknown starred destination (\*\mhtmltag among them), or one
            // known to hold no text.
            st.skip = true;
            st.starred = false;
            return;
        }
        // A starred word past the group start is no destination; clearing the flag keeps it from
        // marking a later word.
        st.starred = false;
        if (word == "ansicpg" && hasParam) {
            m_codePage = param;
        } else if (word == "deff" && hasParam) {
            m_defaultFont = param;
        } else if (word == "f" && hasParam) {
            st.font = param;
        } else if (word == "plain") {
            st.font = -1;
        } else if (word == "htmlrtf") {
            // \htmlrtf and \htmlrtf1 switch hiding on, \htmlrtf0 off.
            st.htmlRtf = !hasParam || param != 0;
        } else if (word == "par" || word == "line") {
            emitText(st, QStringLiteral("\r\n"));
        } else if (word == "tab") {
            emitText(st, QStringLiteral("\t"));
        } else if (word == "uc" && hasParam) {
            // Bounded to 0..8 fallback characters; being in State, it reverts at the group's end.
            st.uc = qBound(0, param, 8);
        } else if (word == "u" && hasParam) {
            const char16_t unit = char16_t(param < 0 ? param + 65536 : param);
            emitText(st, QString(QChar(unit)));
            // The next uc characters, whether hex escapes or plain bytes, are this unit's fallback
            // and are dropped.
            st.skipChars = st.uc;
        } else if (word == "emdash") {
            emitText(st, QString(QChar(0x2014)));
        } else if (word == "endash") {
            emitText(st, QString(QChar(0x2013)));
        } else if (word == "bullet") {
            emitText(st, QString(QChar(0x2022)));
        } else if (word == "lquote") {
            emitText(st, QString(QChar(0x2018)));
        } else if (word == "rquote") {
            emitText(st, QString(QChar(0x2019)));
        } else if (word == "ldblquote") {
            emitText(st, QString(QChar(0x201C)));
        } else if (word == "rdblquote") {
            emitText(st, QString(QChar(0x201D)));
        }
    }

    /** A control word inside the font table: \fN starts a font, \fcharsetN and \cpgN name its
     * bytes. */
    void defineFont(const QByteArray& word, bool hasParam, int param)
    {
        // A word without a parameter defines nothing here.
        if (!hasParam)
            return;
        if (word == "f") {
            m_definingFont = param;
        } else if (word == "fcharset" && m_definingFont >= 0) {
            // An RTF made from HTML keeps the HTML's bytes in \ansicpg
            // whatever its ANSI fonts say.
            const int codePage = param == 0 && m_fromHtml ? 0 : CodePage::fromRtfCharset(param);
            // A charset with no decodable code page, or charset 0 in an HTML-made RTF, removes the
            // entry so the font falls back to \ansicpg.
            if (codePage > 0 && !CodePage::decoderName(codePage).isEmpty())
                m_fontCodePages.insert(m_definingFont, codePage);
            else
                m_fontCodePages.remove(m_definingFont);
        } else if (word == "cpg" && m_definingFont >= 0 &&
                   !CodePage::decoderName(param).isEmpty()) {
            m_fontCodePages.insert(m_definingFont, param);
        }
    }

    static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Held by reference: the walker must not outlive the bytes it was given.
    const QByteArray& m_rtf;
    Mode m_mode;
    bool m_fromHtml;
    int m_codePage = 1252;           // \ansicpg: bytes of fonts without a charset of their own
    int m_defaultFont = -1;          // \deff
    int m_definingFont = -1;         // the font the font table is describing
    QHash<int, int> m_fontCodePages; // font number -> code page of its charset
    int m_pendingCodePage = 1252;    // the code page of m_pending
    int m_decoderCodePage = 0;
    std::unique_ptr<QStringDecoder> m_decoder;
    int m_overflow = 0;
    QByteArray m_pending;
    QString m_out;
};

} // namespace

bool RtfText::holdsHtml(const QByteArray& rtf)
{
    // The marker sits in the header, before the font table.
    const qsizetype at = rtf.indexOf("\\fromhtml");
    // A \fromhtml found only after {\fonttbl is not in the header and does not count.
    if (at < 0)
        return false;
    const qsizetype fonts = rtf.indexOf("{\\fonttbl");
    return fonts < 0 || at < fonts;
}

QString RtfText::toText(const QByteArray& rtf)
{
    // An HTML-made RTF holds its text in the encapsulated HTML, so it is walked in Html mode and
    // stripped rather than walked as text.
    if (holdsHtml(rtf))
        return htmlToText(toHtml(rtf));
    return RtfWalker(rtf, RtfWalker::Mode::Text).run();
}

QString RtfText::htmlToText(const QString& html)
{
    // Removed with their content; the backreference pairs each opening tag with its own close, and
    // lazy matching stops at the first one.
    static const QRegularExpression hidden(
        QStringLiteral("<(head|style|script|title)\\b[^>]*>.*?</\\1\\s*>|<!--.*?-->"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(
        QStringLiteral("<(br|/p|/div|/tr|/h[1-6]|/li|/table|hr)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\n]+"));
    static const QRegularExpression entity(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));

    QString text = html;
    text.remove(hidden);
    // Source line ends are blanks in HTML; only the break tags end lines.
    text.replace(blanks, QStringLiteral(" "));
    // Applied after blanks collapse, so break tags are the only line ends: "a<br>b" gives the
    // lines "a" and "b".
    text.replace(breaks, QStringLiteral("\n"));
    // Every remaining tag is dropped without a trace.
    text.remove(tags);

    QString decoded;
    qsizetype at = 0;
    // Entities are decoded after tags are removed, so a decoded &lt; cannot start a tag.
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        decoded += QStringView(text).mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(1);
        char32_t code = 0;
        if (name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive))
            code = name.mid(2).toUInt(nullptr, 16);
        else if (name.startsWith(QLatin1Char('#')))
            code = name.mid(1).toUInt();
        else if (name == QLatin1String("amp"))
            code = '&';
        else if (name == QLatin1String("lt"))
            code = '<';
        else if (name == QLatin1String("gt"))
            code = '>';
        else if (name == QLatin1String("quot"))
            code = '"';
        else if (name == QLatin1String("apos"))
            code = '\'';
        else if (name == QLatin1String("nbsp"))
            code = 0xA0;
        // Unknown names such as &copy;, &#0; and values past U+10FFFF are kept as written.
        if (code == 0 || code > 0x10FFFF) {
            decoded += m.captured(0);
            continue;
        }
        decoded += QString::fromUcs4(&code, 1);
    }
    decoded += QStringView(text).mid(at);

    // Lines are trimmed and leading empty ones dropped; trailing empty lines stay, joined with
    // CRLF.
    QStringList lines = decoded.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    return lines.join(QStringLiteral("\r\n"));
}

QString RtfText::toHtml(const QByteArray& rtf)
{
    // Empty when the RTF was not made from HTML.
    if (!holdsHtml(rtf))
        return {};
    return RtfWalker(rtf, RtfWalker::Mode::Html).run();
}
