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
int cli::runTnef(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: pomkari-cli tnef FILE DIR\n";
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
