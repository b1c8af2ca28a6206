/*
 * Keeps one named Qt connection per object to the message store, with names made unique by a
 * process-wide counter. The location set by setStoreLocation() only takes effect through
 * ApplyStoreLocation(), which also sets the caption. DataModuleCreate() runs the whole sequence:
 * close, apply, open, check the on-disk format and upgrade it with an external gfix process when
 * needed. open() first restores forced writes that an interrupted import left off. When opening an
 * embedded store fails, it checks whether another program holds the file.
 */
#include "store/DmLdb.h"

#include "shell/Delay.h"
#include "store/FirebirdEnvironment.h"
#include "store/ForcedWrites.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <ibase.h>

#include <atomic>

namespace {

std::atomic<int> connectionCounter{0};

} // namespace

DmLdb::DmLdb(QObject* parent)
    : QObject(parent),
      m_connectionName(QStringLiteral("pomkari_store_%1").arg(++connectionCounter)),
      m_programFolder(QCoreApplication::applicationDirPath())
{
    // Runs before the connection is registered, so the driver loads with the embedded engine
    // already set up.
    prepareEmbeddedEngine();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_connectionName);
    db.setUserName(QLatin1String(kUserName));
    db.setPassword(QLatin1String(kPassword));
    db.setConnectOptions(QLatin1String(kConnectOptions));
}

DmLdb::~DmLdb()
{
    close();
    // Called after close(), so no open handle is left on the connection being removed.
    QSqlDatabase::removeDatabase(m_connectionName);
}

DmLdb::StoreTarget DmLdb::storeTarget(const QString& host, const QString& path)
{
    // Handles either separator. With no separator both searches give -1, and mid(0) keeps the
    // whole path as the file name.
    const int slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString fileName = path.mid(slash + 1);
    StoreTarget target;
    target.Database = path;
    // An empty host or one containing "localhost" leaves Server empty, which the rest of this
    // class treats as an embedded store. For example, host "srv" and path "C:\data\mail.fdb" give
    // the caption "Pomkari -- srv:mail.fdb".
    if (host.isEmpty() || host.contains(QLatin1String("localhost"), Qt::CaseInsensitive)) {
        target.caption = QStringLiteral("Pomkari -- ") + fileName;
    } else {
        target.Server = host;
        target.caption = QStringLiteral("Pomkari -- ") + host + QLatin1Char(':') + fileName;
    }
    return target;
}

void DmLdb::setStoreLocation(const QString& host, const QString& path)
{
    m_host = host;
    m_path = path;
}

void DmLdb::ApplyStoreLocation()
{
    m_target = storeTarget(m_host, m_path);
    // Settings are changed without opening; they apply at the next open().
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.setDatabaseName(m_target.Database);
    db.setHostName(m_target.Server);
    setCaption(m_target.caption);
}

void DmLdb::setCaption(const QString& caption)
{
    // The signal is emitted only on an actual change; setCommandsEnabled() works the same way.
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(caption);
}

void DmLdb::setCommandsEnabled(bool enabled)
{
    if (enabled == m_commandsEnabled)
        return;
    m_commandsEnabled = enabled;
    emit commandsEnabledChanged(enabled);
}

bool DmLdb::SaveWindowTitle()
{
    QFile file(QDir(m_dataFolder).filePath(QStringLiteral("$FormTitle.txt")));
    // Returns false when there is no data folder or the file cannot be opened. The file holds a
    // UTF-8 byte-order mark, the caption and CR LF.
    if (m_dataFolder.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += m_caption.toUtf8();
    bytes += "\r\n";
    return file.write(bytes) == bytes.size();
}

bool DmLdb::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        return true;
    if (m_target.Database.isEmpty()) {
        m_lastError = QStringLiteral("no store file is set");
        return false;
    }
    // An embedded store that an import left with forced writes off when it
    // was killed gets them back before it is used again. When that fails
    // (a store of another owner), the store is used as it is.
    if (m_target.Server.isEmpty())
        ForcedWrites::restoreAfterInterruptedImport(m_target.Database);
    m_heldElsewhere = false;
    if (!db.open()) {
        m_lastError = db.lastError().text();
        // The probe runs only for embedded stores and only after a failed open. If it matches, the
        // explanation comes first and the driver's text follows in parentheses.
        m_heldElsewhere = m_target.Server.isEmpty() && heldByAnotherProgram(m_target.Database);
        if (m_heldElsewhere)
            m_lastError = heldByAnotherProgramMessage(m_target.Database) + QStringLiteral("\n(") +
                          m_lastError + QLatin1Char(')');
        return false;
    }
    m_lastError.clear();
    return true;
}

bool DmLdb::heldByAnotherProgram(const QString& path)
{
    prepareEmbeddedEngine();
    const QByteArray dpb = storeAttachParameters();
    const QByteArray file = QFile::encodeName(path);
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    // A successful attach means nobody holds the file, so the handle is detached again at once.
    if (!isc_attach_database(status, short(file.size()), file.constData(), &handle,
                             short(dpb.size()), dpb.constData())) {
        ISC_STATUS_ARRAY detachStatus{};
        isc_detach_database(detachStatus, &handle);
        return false;
    }
    // The status vector: clusters of a code and its arguments, each
    // argument tagged with its kind.
    for (int i = 0; i < ISC_STATUS_LENGTH - 1 && status[i] != isc_arg_end;) {
        const ISC_STATUS kind = status[i];
        const ISC_STATUS value = status[i + 1];
        if (kind == isc_arg_gds && value == isc_already_opened)
            return true;
        // A string argument takes three slots (kind, length, pointer); the others take two. The
        // bound keeps status[i + 1] inside the array.
        i += kind == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

QString DmLdb::heldByAnotherProgramMessage(const QString& path)
{
    return QStringLiteral("DB ファイル %1 は別のプログラムが開いています"
                          "（Pomkari のウィンドウ、または実行中の pomkari-cli import など）。\n"
                          "そのプログラムを終了するか、処理が終わるのを待ってから、"
                          "もう一度実行してください。")
        .arg(QFileInfo(path).fileName());
}

void DmLdb::close()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        db.close();
}

bool DmLdb::isOpen() const
{
    return QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase DmLdb::database()
{
    // The result of open() is ignored: callers get the connection even if it is closed and must
    // check isOpen() themselves.
    open();
    return QSqlDatabase::database(m_connectionName, false);
}

bool DmLdb::DataModuleCreate()
{
    close();
    setCommandsEnabled(false);
    ApplyStoreLocation();
    bool ok = open();
    if (ok) {
        setCommandsEnabled(true);
        const std::optional<StoreFormat> format = storeFormat();
        // A store whose format cannot be read counts as failed, even though the connection stays
        // open.
        if (!format)
            ok = false;
        else if (needsUpgrade(*format))
            UpgradeStoreFormat();
    }
    if (!ok)
        setCaption(QStringLiteral("Pomkari"));
    SaveWindowTitle();
    // Rechecks isOpen() because an upgrade closes the connection and may fail to reopen it. The
    // title file is written whether or not opening succeeded.
    return ok && isOpen();
}

std::optional<DmLdb::StoreFormat> DmLdb::storeFormat()
{
    if (!open())
        return std::nullopt;
    // The override is returned only after open() succeeds and skips the query entirely.
    if (m_formatOverride)
        return m_formatOverride;
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral(
            "select MON$DATABASE_NAME, MON$ODS_MAJOR, MON$ODS_MINOR from MON$DATABASE")) ||
        !query.next()) {
        m_lastError = query.lastError().text();
        return std::nullopt;
    }
    StoreFormat format;
    format.major = query.value(1).toInt();
    format.minor = query.value(2).toInt();
    return format;
}

QString DmLdb::gfixProgram() const
{
    const QString bundled = QDir(m_programFolder).filePath(QStringLiteral("FB5(x64)/gfix"));
    // Uses the gfix bundled beside the program when it is executable, otherwise the name is left
    // to the system's search path.
    if (!m_programFolder.isEmpty() && QFileInfo(bundled).isExecutable())
        return bundled;
    return QStringLiteral("gfix");
}

QStringList DmLdb::gfixArguments() const
{
    return {QStringLiteral("-upgrade"), m_path,
            QStringLiteral("-user"),    QStringLiteral("sysdba"),
            QStringLiteral("-pass"),    QStringLiteral("vintorpel")};
}

void DmLdb::UpgradeStoreFormat()
{
    // The connection stays closed and commands stay disabled while gfix runs, and are enabled
    // again only if reopening succeeds.
    close();
    setCommandsEnabled(false);

    // The completion flag of the child process; a process that cannot be
    // started never finishes, so that ends the wait too.
    bool TerminateState = false;
    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.setStandardOutputFile(QProcess::nullDevice());
    connect(&gfix, &QProcess::finished, this, [&TerminateState] { TerminateState = true; });
    connect(&gfix, &QProcess::errorOccurred, this, [&TerminateState](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            TerminateState = true;
    });
    gfix.start(gfixProgram(), gfixArguments());
    // The loop ends only through the two handlers above. gfix's exit status is not checked.
    while (!TerminateState)
        Delay(10);

    if (open())
        setCommandsEnabled(true);
}

bool DmLdb::checkConnection(const QString& host, const QString& path)
{
    setStoreLocation(host, path);
    close();
    ApplyStoreLocation();
    SaveWindowTitle();
    // Opens only as a test and closes again. The new location stays applied and the title file is
    // rewritten either way.
    const bool ok = open();
    close();
    return ok;
}
