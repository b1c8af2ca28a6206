#include "app/Wiring.h"

#include "reading/ui/IntakeCommands.h"
#include "reading/ui/PgpCommands.h"
#include "reading/ui/ReadingCommands.h"
#include "sending/ui/SendingCommands.h"
#include "shell/ui/FrmPomkari.h"
#include "store/StoredMessageModel.h"
#include "store/ui/StoreCommands.h"

Wiring::Wiring(FrmPomkari& window) : QObject(&window), m_window(window)
{
    m_reading = new ReadingCommands(window, this);
    new PgpCommands(window, *m_reading, this);
    new IntakeCommands(window, this);
    auto* store = new StoreCommands(window, this);
    m_sending = new SendingCommands(window, this);
    m_sending->releaseStore = [&window, store] {
        if (store->store().isOpen())
            window.ClearMessageView();
        if (store->dataset().isFiltered())
            store->dataset().clearFilter();
        if (store->dataset().isOpen())
            store->DBConnectExecute(); // closes the list and its commands
    };
}

Wiring::~Wiring() = default;
