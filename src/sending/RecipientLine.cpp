/*
 * Takes a recipient-list entry apart. tokens() cuts it at commas and blanks outside double quotes;
 * the last token becomes the address once its option and brackets are removed, and the earlier
 * tokens form the display name. isBlank() is shared with trimBlanks(), so both treat every code
 * unit up to U+0020 as blank.
 */
#include "sending/RecipientLine.h"

#include <QStringList>

namespace {

bool isBlank(QChar c)
{
    // Covers control characters and the space; U+3000 lies above and is never blank.
    return c.unicode() <= 0x20;
}

/** The tokens of an entry, as the list has always cut them. */
QStringList tokens(const QString& text)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString token;
        // A quoted token runs to the closing quote, or to the end of the text when none follows.
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    // A doubled quote stays in the token as one: "a""b" gives a"b.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        token += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isBlank(text[i]) && text[i] != QLatin1Char(','))
                ++i;
            token = text.mid(start, i - start);
        }
        out.append(token);
        skipBlanks();
        if (i < n && text[i] == QLatin1Char(',')) {
            // A comma at the very end still ends an (empty) last token.
            if (i + 1 == n)
                out.append(QString());
            ++i;
            skipBlanks();
        }
    }
    return out;
}

} // namespace

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

RecipientLine ParseRecipientLine(const QString& line)
{
    static const char16_t kRemoved[] = {u'＜', u'＞', u'（', u'）', u'［', u'］', u'；',
                                        u'：', u'￥', u'／', u'<',  u'>',  u'(',  u')',
                                        u'[',  u']',  u';',  u':',  u'\\', u'/'};
    RecipientLine result;
    QString text = line;
    // U+201D is turned into a plain quote before tokenising, so either closes a quoted token.
    text.replace(QChar(0x201D), QLatin1Char('"'));
    const QStringList parts = tokens(text);
    if (parts.isEmpty())
        return result;

    QString address = trimBlanks(parts.last());
    if (address.contains(QLatin1String(">U"), Qt::CaseInsensitive)) {
        result.charset = QStringLiteral("UTF-8");
        address.remove(QLatin1String(">U"), Qt::CaseInsensitive);
    } else if (address.contains(QLatin1String(">J"), Qt::CaseInsensitive)) {
        result.charset = QStringLiteral("ISO-2022-JP");
        address.remove(QLatin1String(">J"), Qt::CaseInsensitive);
    }
    // The options are taken out first, since '>' is in this list and removing it would break ">U"
    // or ">J".
    for (char16_t c : kRemoved)
        address.remove(QChar(c));
    result.address = address;

    // Every token but the last; an entry of one token has an empty display name.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        result.displayName += trimBlanks(parts[i]);
    result.displayName.remove(QLatin1Char('\''));
    return result;
}
