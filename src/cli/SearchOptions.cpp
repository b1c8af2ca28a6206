/*
 * Registers the search's criteria options and reads them into a SearchFilter::Criteria. Dates
 * given on the command line win; otherwise the FromDate and ToDate parameters are used, and
 * otherwise one month ago and today. readSearchOptions returns -1 when the command can go on, or
 * an exit status after a message. A range whose start comes after its end is refused.
 */
#include "cli/SearchOptions.h"

#include "cli/CommandOptions.h"
#include "shell/ParameterTable.h"

#include <QTextStream>

#include <optional>

namespace cli {

namespace {

/** A date option or parameter value; nothing when it is not a date. */
std::optional<QDate> parseDate(const QString& text)
{
    // The text is trimmed first, and the format takes one- or two-digit months and days.
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy/M/d"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

QDate parameterDate(ParameterTable& parameters, const QString& key, const QDate& fallback)
{
    const QString value = parameters.value(key);
    // An empty value or the literal "Dummy Data" falls back, and so does a value that is no date.
    if (value.isEmpty() || value == QLatin1String("Dummy Data"))
        return fallback;
    return parseDate(value).value_or(fallback);
}

} // namespace

// Same names and order as addSearchOptions, so hasSearchOptions checks exactly the options added.
QStringList searchOptionNames()
{
    return {QStringLiteral("from"),   QStringLiteral("to"),   QStringLiteral("subject"),
            QStringLiteral("sender"), QStringLiteral("body"), QStringLiteral("and")};
}

void addSearchOptions(CommandOptions& options)
{
    options.add({QStringLiteral("from"), QStringLiteral("first date"), QStringLiteral("DATE")});
    options.add({QStringLiteral("to"), QStringLiteral("last date"), QStringLiteral("DATE")});
    options.add({QStringLiteral("subject"), QStringLiteral("subject"), QStringLiteral("PATTERN")});
    options.add({QStringLiteral("sender"), QStringLiteral("sender"), QStringLiteral("PATTERN")});
    options.add(
        {QStringLiteral("body"), QStringLiteral("body keyword"), QStringLiteral("KEYWORD")});
    options.add({QStringLiteral("and"), QStringLiteral("every keyword")});
}

bool hasSearchOptions(const CommandOptions& options)
{
    for (const QString& name : searchOptionNames())
        if (options.isSet(name))
            return true;
    return false;
}

int readSearchOptions(const CommandOptions& options, ParameterTable& parameters,
                      SearchFilter::Criteria* criteria)
{
    std::optional<QDate> from;
    std::optional<QDate> to;
    // Both dates are parsed before anything else, so a bad --from is reported even when --to is
    // also wrong.
    for (const QString& name : {QStringLiteral("from"), QStringLiteral("to")}) {
        if (!options.isSet(name))
            continue;
        const std::optional<QDate> d = parseDate(options.value(name));
        if (!d)
            return options.usageError(QStringLiteral("not a date: ") + options.value(name));
        (name == QLatin1String("from") ? from : to) = d;
    }
    criteria->subject = options.value(QStringLiteral("subject"));
    criteria->senderName = options.value(QStringLiteral("sender"));
    criteria->bodyLines = options.values(QStringLiteral("body"));
    criteria->andJoin = options.isSet(QStringLiteral("and"));
    const QDate today = QDate::currentDate();
    // The parameter default is worked out even when --from was given, since value_or takes its
    // argument evaluated; only the option's value is used then.
    criteria->fromDate =
        from.value_or(parameterDate(parameters, QStringLiteral("FromDate"), today.addMonths(-1)));
    criteria->toDate = to.value_or(parameterDate(parameters, QStringLiteral("ToDate"), today));
    // A start and end on the same day pass; only a start after the end is refused.
    if (criteria->fromDate > criteria->toDate) {
        QTextStream(stderr) << "日付範囲がとれません\n再度設定してください\n";
        return ExitUsageError;
    }
    // -1 tells the caller the criteria are usable.
    return -1;
}

} // namespace cli
