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
    QTextStream out(stdout);
    QTextStream err(stderr);
    const char* const usage = "使い方 / usage: pomkari-cli tnef [--] FILE DIR\n"
                              "  TNEF ファイルの添付を DIR に展開します\n"
                              "  extracts a TNEF file's attachments into DIR\n";
    if (wantsHelp(arguments)) {
        out << usage;
        return 0;
    }
    QString unknown;
    const QStringList args = operands(arguments, &unknown);
    if (!unknown.isEmpty() || args.size() != 2) {
        if (!unknown.isEmpty())
            err << "pomkari-cli tnef: unknown option: " << unknown << "\n";
        err << usage;
        return 2;
    }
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
