#include "cli/Commands.h"

#include <QTextStream>

int cli::runTnef(const QStringList& args)
{
    Q_UNUSED(args);
    QTextStream(stderr) << "pomkari-cli: not available yet\n";
    return 3;
}
