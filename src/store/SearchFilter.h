#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

/**
 * @short The search's filter over MAIL_VIEW, as a WHERE clause with bound values.
 *
 * The meaning is that of the search's filter text (filterText()): received
 * date from 00:00 of the lower date to 00:00 of the upper date, both
 * included; subject and sender name matched with LIKE against the whole
 * column, "*" standing for any run of characters and "?" for one, letter
 * case significant, a pattern without wildcards matching only the exact
 * text; body keywords, one per line, each a LIKE '%keyword%' in which blanks
 * and ideographic spaces match any run of characters, joined by "or" or by
 * "and". Every value is a bound parameter, so a quote in a pattern is just a
 * character.
 */
class SearchFilter
{
public:
    struct Criteria
    {
        QDate fromDate;
        QDate toDate;
        /** Subject pattern; empty: any subject. */
        QString subject;
        /** Sender name pattern; empty: any sender. */
        QString senderName;
        /** Body keyword lines, blank lines included (Memo1's lines). */
        QStringList bodyLines;
        /** "and 接続" (true) or "or 接続" (false). */
        bool andJoin = false;
    };

    /** A WHERE clause (without the word WHERE) and its values, in order. */
    struct Where
    {
        QString clause;
        QVariantList values;
        /** The search it was made from, so that the list can ask the
         *  store's candidate index which rows to read. */
        std::optional<Criteria> criteria;
        bool isEmpty() const { return clause.isEmpty(); }
    };

    /** "*" → "%", then "?" → "_"; nothing else changes. */
    static QString translatePattern(const QString& pattern);
    /** One body keyword line as its LIKE pattern: "%" + line + "%", blanks
     *  and ideographic spaces as "%", trimmed. */
    static QString bodyPattern(const QString& line);
    /** Whether the body condition applies: the keyword text, trimmed, is not empty. */
    static bool hasBodyCondition(const Criteria& criteria);

    /** How the clause bounds the received date. */
    enum class DateBounds
    {
        /** As written: the engine may walk the date index for the range. */
        Indexed,
        /** As an expression the engine compares row by row; for a select
         *  whose rows another index already picks. */
        Compared,
    };

    /** The clause with bound values. */
    static Where where(const Criteria& criteria, DateBounds bounds = DateBounds::Indexed);

    /**
     * The filter as the search writes it out in words, e.g.
     * "MESSAGE_DATE >= '2024/01/01' AND MESSAGE_DATE <= '2024/03/31' AND
     * MESSAGE_SUBJECT LIKE '%報告%'". For showing only; never executed.
     */
    static QString filterText(const Criteria& criteria);
};
