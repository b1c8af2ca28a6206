/*
 * Fills the eight header fields of a BibliographicRecord from a parsed MimeMessage. Each field has
 * its own guarded step, so an exception in one step empties only that field. The date comes from
 * the Date header, or else from the received date inside X-Apparently-To, which is rebuilt through
 * MonthNumber and formatDate. The recipient comes from the raw To value, split into a name and an
 * address. The name is then replaced by the display name of a matching account from mailAccounts,
 * so that step must run after both Edit6 and Edit7 are set.
 */
#include "reading/RecordReader.h"

#include "reading/MimeMessage.h"
#include "reading/TextDecoding.h"
#include "shell/ParameterTable.h"

#include <QRegularExpression>

namespace RecordReader {

namespace {

/** Runs one step; whatever it throws empties only its own field. */
template <typename Step> QString guarded(Step step)
{
    // Any exception type is caught, including ones not derived from std::exception, and the field
    // becomes a null QString.
    try {
        return step();
    } catch (...) {
        return QString();
    }
}

QString stripPair(const QString& text, QChar first, QChar last)
{
    // A pair is removed only when both ends match; a matching text of two characters or fewer,
    // such as a lone apostrophe or "", becomes empty.
    if (text.startsWith(first) && text.endsWith(last))
        return text.size() <= 2 ? QString() : text.mid(1, text.size() - 2);
    return text;
}

QString accountHolding(const QString& address, const QStringList& accounts, bool* found)
{
    const QString key = QLatin1Char('<') + address + QLatin1Char('>');
    // Only the first AccountCount entries are searched, in order, so the first account containing
    // "<address>" wins; empty slots are skipped and never match.
    for (int i = 0; i < accounts.size() && i < AccountCount; ++i) {
        const QString& account = accounts[i];
        if (account.isEmpty() || !account.contains(key, Qt::CaseInsensitive))
            continue;
        *found = true;
        QString name = account;
        // The name is the account text with "<address>" removed in any letter case and then
        // trimmed, so "Sales <x>" looked up by x gives "Sales".
        name.remove(key, Qt::CaseInsensitive);
        return name.trimmed();
    }
    *found = false;
    return QString();
}

} // namespace

QString MonthNumber(const QString& monthName)
{
    static const struct
    {
        const char* names[2];
        const char* number;
    } table[] = {
        {{"January", "Jan"}, "01"}, {{"February", "Feb"}, "02"}, {{"March", "Mar"}, "03"},
        {{"April", "Apr"}, "04"},   {{"May", nullptr}, "05"},    {{"June", "Jun"}, "06"},
        {{"July", "Jul"}, "07"},    {{"August", "Aug"}, "08"},   {{"September", "Sep"}, "09"},
        {{"October", "Oct"}, "10"}, {{"November", "Nov"}, "11"}, {{"December", "Dec"}, "12"},
    };
    // Entries are tried in calendar order and a match is a case-insensitive substring, so "Sept"
    // and "SEPTEMBER" both give "09"; May has only its full name because its short form is the
    // same.
    for (const auto& entry : table) {
        for (const char* name : entry.names) {
            if (name && monthName.contains(QLatin1String(name), Qt::CaseInsensitive))
                return QLatin1String(entry.number);
        }
    }
    // A "0" month makes the rebuilt date text unparsable in dateFromApparentlyTo, which then
    // leaves the field empty.
    return QStringLiteral("0");
}

QString formatDate(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return QString();
    // Only exact midnight, seconds included, drops the time part.
    if (dateTime.time() == QTime(0, 0, 0))
        return dateTime.toString(QStringLiteral("yyyy/MM/dd"));
    return dateTime.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString dateFromApparentlyTo(const QString& value)
{
    if (value.isEmpty())
        return QString();
    // Only the last ";" piece counts, and a value without ";" is used whole. Splitting on single
    // spaces turns "Wed, D Mon YYYY hh:mm:ss +zone" into "Wed,", "D", "Mon", "YYYY", "hh:mm:ss",
    // and the zone is ignored.
    const QString last = value.split(QLatin1Char(';')).last().trimmed();
    const QStringList items = last.split(QLatin1Char(' '));
    // Day, month, year and time are items 1 to 4; a shorter value has no
    // usable date, and the field is left empty.
    if (items.size() < 5)
        return QString();
    // The text is rebuilt as "YYYY/MM/D hh:mm:ss"; the one-letter formats below accept day and
    // hour with or without a leading zero, and the second one accepts a time without seconds.
    const QString text = items[3] + QLatin1Char('/') + MonthNumber(items[2]) + QLatin1Char('/') +
                         items[1] + QLatin1Char(' ') + items[4];
    for (const char* format : {"yyyy/M/d H:m:s", "yyyy/M/d H:m"}) {
        const QDateTime parsed = QDateTime::fromString(text, QLatin1String(format));
        if (parsed.isValid())
            return formatDate(parsed);
    }
    return QString();
}

QString senderName(const QString& displayName)
{
    // Apostrophes are checked first, so a name wrapped in them keeps any full-width brackets
    // inside. Otherwise the full-width less-than and greater-than signs (U+FF1C, U+FF1E) are
    // stripped.
    if (displayName.startsWith(QLatin1Char('\'')) && displayName.endsWith(QLatin1Char('\'')))
        return stripPair(displayName, QLatin1Char('\''), QLatin1Char('\''));
    return stripPair(displayName, QChar(0xFF1C), QChar(0xFF1E));
}

QString decodeEncodedWords(const QString& text)
{
    return TextDecoding::decodeEncodedWords(text);
}

QString recipientName(const QString& to)
{
    const qsizetype lt = to.indexOf(QLatin1Char('<'));
    // A To value without "<" has no display name, so Edit6 starts empty and mapAccountName may
    // fill it from Edit7.
    if (lt < 0)
        return QString();
    const QString s = to.left(lt).trimmed();
    QString name;
    if (s.contains(QLatin1String("=?"))) {
        // A name made of one B-encoded word in UTF-8 or ISO-2022-JP gives the
        // same text as taking the word apart by position. Names in any other
        // charset, split over several words, Q-encoded or quoted are decoded
        // the way the sender's name is.
        name = decodeEncodedWords(s);
    } else {
        name = s;
    }
    name = stripPair(name, QLatin1Char('"'), QLatin1Char('"'));
    name = stripPair(name, QLatin1Char('\''), QLatin1Char('\\'));
    return name;
}

QString recipientAddress(const QString& to)
{
    const qsizetype lt = to.indexOf(QLatin1Char('<'));
    const qsizetype gt = to.indexOf(QLatin1Char('>'));
    // Only a "<" before the first ">" marks an address; otherwise the whole To value is kept, as
    // with a bare address.
    if (lt >= 0 && lt < gt)
        return to.mid(lt + 1, gt - lt - 1);
    return to;
}

QString mapAccountName(const QString& edit6, const QString& edit7, const QStringList& accounts)
{
    bool found = false;
    // When Edit6 is empty and Edit7 is set, the lookup uses the address, and no match keeps the
    // empty Edit6.
    if (edit6.isEmpty() && !edit7.isEmpty()) {
        const QString name = accountHolding(edit7, accounts, &found);
        return found ? name : edit6;
    }
    // An "@" means the display name is itself an address, so it is looked up directly; no match
    // keeps it unchanged.
    if (edit6.contains(QLatin1Char('@'))) {
        const QString name = accountHolding(edit6, accounts, &found);
        return found ? name : edit6;
    }
    return edit6;
}

QStringList mailAccounts(const ParameterTable& parameters)
{
    QStringList accounts;
    for (int i = 1; i <= AccountCount; ++i) {
        const QString key = QStringLiteral("MailAccount%1").arg(i);
        // An unset key still adds an empty entry, so index i always stays MailAccount(i+1).
        accounts << (parameters.isUnset(key) ? QString() : parameters.value(key));
    }
    return accounts;
}

void readHeaderFields(const MimeMessage& message, const QStringList& accounts,
                      BibliographicRecord& record)
{
    record.Edit1 = guarded([&] { return message.header(QStringLiteral("Message-Id")); });
    record.Edit2 = guarded([&] {
        const QDateTime date = message.date();
        if (date.isValid())
            return formatDate(date);
        return dateFromApparentlyTo(message.header(QStringLiteral("X-Apparently-To")));
    });
    record.Edit3 = guarded([&] { return message.header(QStringLiteral("X-Account-Key")); });
    record.Edit4 = guarded([&] { return senderName(message.fromName()); });
    record.Edit5 = guarded([&] { return message.fromAddress(); });
    // The To header is read once and shared. If reading it throws, to is empty, so Edit6 is empty
    // and Edit7 gets the empty value back.
    const QString to = guarded([&] { return message.header(QStringLiteral("To")); });
    record.Edit6 = guarded([&] { return recipientName(to); });
    record.Edit7 = guarded([&] { return recipientAddress(to); });
    // This step reads both Edit6 and Edit7, so it must follow them; if it throws, Edit6 is emptied
    // even though the step before had filled it.
    record.Edit6 = guarded([&] { return mapAccountName(record.Edit6, record.Edit7, accounts); });
    record.Edit8 = guarded([&] { return message.subject(); });
}

} // namespace RecordReader
