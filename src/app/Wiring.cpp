#include "app/Wiring.h"

#include "reading/ui/IntakeCommands.h"
#include "reading/ui/PgpCommands.h"
#include "reading/ui/ReadingCommands.h"
#include "shell/ui/FrmPomkari.h"
#include "shell/ui/HelpCommands.h"
#include "store/ui/StoreCommands.h"

#include <QFileInfo>

Wiring::Wiring(FrmPomkari& window) : QObject(&window), m_window(window)
{
    m_reading = new ReadingCommands(window, this);
    new PgpCommands(window, *m_reading, this);
    m_intake = new IntakeCommands(window, this);
    new StoreCommands(window, this);
    new HelpCommands(window, this);
}

void Wiring::openFiles(const QStringList& files)
{
    QList<IntakeCommands::DroppedItem> items;
    for (const QString& file : files)
        items.append({QFileInfo(file).fileName(), file, {}});
    if (!items.isEmpty())
        m_intake->dropItems(items);
}

Wiring::~Wiring() = default;
