#include "cli/Commands.h"

#include <QTextStream>

int cli::runStore(const QStringList& args)
{
    Q_UNUSED(args);
    QTextStream(stderr) << "pomkari-cli: not available yet\n";
    return 3;
}
