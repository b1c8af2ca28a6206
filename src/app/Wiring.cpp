#include "app/Wiring.h"

#include "reading/ui/IntakeCommands.h"
#include "reading/ui/PgpCommands.h"
#include "reading/ui/ReadingCommands.h"
#include "shell/ui/FrmPomkari.h"
#include "store/ui/ArchiveImportCommands.h"
#include "store/ui/StoreCommands.h"

Wiring::Wiring(FrmPomkari& window) : QObject(&window), m_window(window)
{
    m_reading = new ReadingCommands(window, this);
    new PgpCommands(window, *m_reading, this);
    new IntakeCommands(window, this);
    auto* store = new StoreCommands(window, this);
    new ArchiveImportCommands(window, *store, this);
}

Wiring::~Wiring() = default;
