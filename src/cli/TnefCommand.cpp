#include "cli/CommandOptions.h"
#include "cli/Commands.h"

#include "tnef/TnefExtraction.h"

#include <QFileInfo>
#include <QTextStream>

/*
 * pomkari-cli tnef FILE DIR
 * Extracts FILE into DIR (created when missing) with the program's own TNEF
 * parser and prints the names of the files written, one a line. On a fault
 * the parser's message goes to stderr; files written before it stay.
 */
int cli::runTnef(const QStringList& arguments)
{
    CommandOptions options(QStringLiteral("tnef"),
                           QStringLiteral("使い方 / usage: pomkari-cli tnef [--] FILE DIR\n"
                                          "  TNEF ファイル (winmail.dat) の添付を DIR に展開\n"
                                          "  extracts the attachments of a TNEF file into DIR\n"),
                           false);
    if (const int status = options.parse(arguments); status >= 0)
        return status;
    const QStringList args = options.positional();
    if (args.size() != 2)
        return options.usageError(
            QStringLiteral("FILE と DIR を指定してください / give FILE and DIR"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const TnefExtractionResult result = extractTnefFile(args.at(0), args.at(1));
    for (const QString& path : result.writtenFiles)
        out << QFileInfo(path).fileName() << "\n";
    out.flush();
    if (!result.ok) {
        err << "pomkari-cli: " << args.at(0) << ": " << result.errorMessage << "\n";
        return 1;
    }
    return 0;
}
