#include "cli/CommandOptions.h"

#include <QTextStream>

#include <cstdio>

namespace cli {

CommandOptions::CommandOptions(const QString& command, const QString& usage, bool takesStore)
    : m_command(command), m_usage(usage), m_takesStore(takesStore)
{
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    m_parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("usage")});
    if (takesStore)
        m_parser.addOption(
            {QStringLiteral("store"), QStringLiteral("store file"), QStringLiteral("PATH")});
}

int CommandOptions::parse(const QStringList& arguments)
{
    // --help and -h before a "--" answer with the usage whatever else stands
    // beside them, an option that lacks its value or one this command does not
    // know included: whoever asks for the usage gets it.
    for (const QString& a : arguments) {
        if (a == QLatin1String("--"))
            break;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << m_usage;
            return ExitSuccess;
        }
    }
    // The parser takes the first entry for the program's name.
    if (!m_parser.parse(QStringList{QStringLiteral("pomkari-cli")} + arguments)) {
        const QStringList unknown = m_parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString name = unknown.first();
            return usageError(QStringLiteral("不明なオプション / unknown option: ") +
                              (name.size() > 1 ? QStringLiteral("--") : QStringLiteral("-")) +
                              name);
        }
        return usageError(m_parser.errorText());
    }
    if (m_parser.isSet(QStringLiteral("help"))) { // -h among other short options
        QTextStream(stdout) << m_usage;
        return ExitSuccess;
    }
    if (m_takesStore && m_parser.values(QStringLiteral("store")).size() > 1)
        return usageError(QStringLiteral("--store は 1 つだけ / --store given more than once"));
    // An option after --store (or an empty --store=) is never taken for the
    // store's path: "--store --bogus" would otherwise make a file "--bogus".
    if (m_takesStore && m_parser.isSet(QStringLiteral("store"))) {
        const QString path = m_parser.value(QStringLiteral("store"));
        if (path.isEmpty() || path.startsWith(QLatin1Char('-')))
            return usageError(QStringLiteral("--store needs a path"));
    }
    return -1;
}

QString CommandOptions::store() const
{
    return m_takesStore ? m_parser.value(QStringLiteral("store")) : QString();
}

int CommandOptions::parseWithoutArguments(const QStringList& arguments)
{
    if (const int status = parse(arguments); status >= 0)
        return status;
    if (!positional().isEmpty())
        return usageError(QStringLiteral("余分な引数 / unexpected argument: ") +
                          positional().first());
    return -1;
}

int CommandOptions::usageError(const QString& text) const
{
    QTextStream(stderr) << "pomkari-cli " << m_command << ": " << text << " (usage: pomkari-cli "
                        << m_command << " --help)\n";
    return ExitUsageError;
}

} // namespace cli
