#include "app/Wiring.h"

#include "reading/ui/IntakeCommands.h"
#include "reading/ui/PgpCommands.h"
#include "reading/ui/ReadingCommands.h"
#include "sending/ui/SendingCommands.h"
#include "shell/ui/FrmPomkari.h"
#include "shell/ui/HelpCommands.h"
#include "store/StoredMessageModel.h"
#include "store/ui/ArchiveImportCommands.h"
#include "store/ui/StoreCommands.h"
#include "workbench/ui/WorkbenchCommands.h"

#include <QFileInfo>

Wiring::Wiring(FrmPomkari& window) : QObject(&window), m_window(window)
{
    m_reading = new ReadingCommands(window, this);
    new PgpCommands(window, *m_reading, this);
    m_intake = new IntakeCommands(window, this);
    auto* store = new StoreCommands(window, this);
    new ArchiveImportCommands(window, *store, this);
    new HelpCommands(window, this);
    m_sending = new SendingCommands(window, this);
    m_sending->releaseStore = [&window, store] {
        if (store->store().isOpen())
            window.ClearMessageView();
        if (store->dataset().isFiltered())
            store->dataset().clearFilter();
        if (store->dataset().isOpen())
            store->DBConnectExecute(); // closes the list and its commands
    };
    m_workbench = new WorkbenchCommands(window, this);
    // The open store is copied through its own connection, so a store on a
    // server is put into backup mode by that server.
    m_workbench->setLiveDatabases([store] {
        const DmLdb& dm = store->store();
        if (dm.path().isEmpty())
            return QList<FileCopier::LiveDatabase>{};
        const DmLdb::StoreTarget target = DmLdb::storeTarget(dm.host(), dm.path());
        const QString connection = target.Server.isEmpty()
                                       ? target.Database
                                       : target.Server + QLatin1Char(':') + target.Database;
        return QList<FileCopier::LiveDatabase>{{dm.path(), connection}};
    });
    // The engine's tools come from the program folder when they are shipped
    // there, as gfix does.
    const QString nbackup = window.st.ProgramPath + QStringLiteral("FB5(x64)/nbackup");
    if (QFileInfo(nbackup).isExecutable())
        m_workbench->setNbackupProgram(nbackup);

    // Files that came while an intake ran are taken up once it has ended.
    connect(m_intake, &IntakeCommands::intakeFinished, this, [this] {
        if (!m_pendingFiles.isEmpty())
            QMetaObject::invokeMethod(
                this, [this] { openFiles({}); }, Qt::QueuedConnection);
    });
}

void Wiring::openFiles(const QStringList& files)
{
    m_pendingFiles += files;
    if (m_pendingFiles.isEmpty() || m_intake->isBusy())
        return;
    QList<IntakeCommands::DroppedItem> items;
    for (const QString& file : std::as_const(m_pendingFiles))
        items.append({QFileInfo(file).fileName(), file, {}});
    m_pendingFiles.clear();
    m_intake->dropItems(items);
}

Wiring::~Wiring() = default;
