#include "cli/Commands.h"

bool cli::wantsHelp(const QStringList& args)
{
    for (const QString& a : args) {
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return true;
    }
    return false;
}

QStringList cli::operands(const QStringList& args, QString* unknownOption)
{
    QStringList out;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--")) {
            out << args.mid(i + 1);
            break;
        }
        // "-" alone names no option; anything else with a leading dash is
        // an option this command does not know, never a file name.
        if (a.size() > 1 && a.startsWith(QLatin1Char('-'))) {
            if (unknownOption && unknownOption->isEmpty())
                *unknownOption = a;
            continue;
        }
        out << a;
    }
    return out;
}
