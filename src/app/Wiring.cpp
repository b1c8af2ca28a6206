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
