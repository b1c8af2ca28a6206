#include "store/SearchFilter.h"

#include <QDateTime>

namespace {

/** Trims characters up to the blank, as the filter's keyword rule does. */
QString trimControls(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 0x20)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

// The pattern parameters are widened so that no pattern is cut short on
// its way to the engine; the column is compared as it is. 8191 characters
// is the most a text parameter holds in UTF-8; a longer pattern goes as a
// text blob, which LIKE takes as well (more slowly).
constexpr qsizetype kLongestTextParameter = 8191;
const QString kLikeParameter = QStringLiteral("cast(? as varchar(8191))");
const QString kLongLikeParameter =
    QStringLiteral("cast(? as blob sub_type text character set UTF8)");

/**
 * Appends " LIKE " and the parameter for @p pattern to @p clause and binds
 * it. A run of "%" matches what one "%" matches, so runs are made one: a
 * pattern of thousands of "*" is then short again.
 */
void appendLike(QString& clause, QVariantList& values, const QString& pattern)
{
    QString p;
    p.reserve(pattern.size());
    for (const QChar c : pattern) {
        if (c != QLatin1Char('%') || !p.endsWith(QLatin1Char('%')))
            p += c;
    }
    const bool fits =
        p.size() <= kLongestTextParameter || p.toUcs4().size() <= kLongestTextParameter;
    clause += QStringLiteral(" LIKE ") + (fits ? kLikeParameter : kLongLikeParameter);
    values << p;
}

} // namespace

QString SearchFilter::translatePattern(const QString& pattern)
{
    QString p = pattern;
    p.replace(QLatin1Char('*'), QLatin1Char('%'));
    p.replace(QLatin1Char('?'), QLatin1Char('_'));
    return p;
}

QString SearchFilter::bodyPattern(const QString& line)
{
    QString k = line;
    k.replace(QLatin1Char(' '), QLatin1Char('%'));
    k.replace(QChar(0x3000), QLatin1Char('%'));
    return trimControls(QLatin1Char('%') + k + QLatin1Char('%'));
}

bool SearchFilter::hasBodyCondition(const Criteria& criteria)
{
    return !trimControls(criteria.bodyLines.join(QLatin1String("\r\n"))).isEmpty();
}

SearchFilter::Where SearchFilter::where(const Criteria& c, DateBounds bounds)
{
    Where w;
    w.criteria = c;
    w.clause = bounds == DateBounds::Indexed
                   ? QStringLiteral("MESSAGE_DATE >= ? AND MESSAGE_DATE <= ?")
                   : QStringLiteral("MESSAGE_DATE + 0 >= ? AND MESSAGE_DATE + 0 <= ?");
    w.values << QDateTime(c.fromDate, QTime(0, 0)) << QDateTime(c.toDate, QTime(0, 0));
    if (!c.subject.isEmpty()) {
        w.clause += QStringLiteral(" AND MESSAGE_SUBJECT");
        appendLike(w.clause, w.values, translatePattern(c.subject));
    }
    if (!c.senderName.isEmpty()) {
        w.clause += QStringLiteral(" AND SENDER_NAME");
        appendLike(w.clause, w.values, translatePattern(c.senderName));
    }
    if (hasBodyCondition(c)) {
        QString body;
        for (int k = 0; k < c.bodyLines.size(); ++k) {
            if (k > 0)
                body += c.andJoin ? QStringLiteral(" and ") : QStringLiteral(" or ");
            body += QStringLiteral("(MAILBODY");
            appendLike(body, w.values, bodyPattern(c.bodyLines.at(k)));
            body += QLatin1Char(')');
        }
        w.clause += QStringLiteral(" AND (") + body + QLatin1Char(')');
    }
    return w;
}

QString SearchFilter::filterText(const Criteria& c)
{
    const QString format = QStringLiteral("yyyy/MM/dd");
    QString f = QStringLiteral("MESSAGE_DATE >= '") + c.fromDate.toString(format) +
                QStringLiteral("' AND MESSAGE_DATE <= '") + c.toDate.toString(format) +
                QLatin1Char('\'');
    if (!c.subject.isEmpty())
        f += QStringLiteral(" AND MESSAGE_SUBJECT LIKE '") + translatePattern(c.subject) +
             QLatin1Char('\'');
    if (!c.senderName.isEmpty())
        f += QStringLiteral(" AND SENDER_NAME LIKE '") + translatePattern(c.senderName) +
             QLatin1Char('\'');
    if (hasBodyCondition(c)) {
        QString b;
        for (int k = 0; k < c.bodyLines.size(); ++k) {
            const QString term =
                QStringLiteral("(MAILBODY LIKE '") + bodyPattern(c.bodyLines.at(k)) + "')";
            if (k == 0)
                b = QLatin1Char('(') + term;
            else
                b += (c.andJoin ? QStringLiteral(" and ") : QStringLiteral(" or ")) + term;
        }
        f += QStringLiteral(" AND ") + b + QLatin1Char(')');
    }
    return f;
}
