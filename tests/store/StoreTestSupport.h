#pragma once

#include "store/DmLdb.h"
#include "store/StoreCreator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QTest>
#include <ibase.h>

/**
 * A temporary folder for one test program: the embedded engine's lock
 * folder and the store files live in it. Make it before the first
 * connection of the process; the engine reads FIREBIRD_LOCK once.
 */
class StoreTestFolder
{
public:
    StoreTestFolder()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("lock"));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(m_dir.filePath(QStringLiteral("lock"))));
    }
    /** The engine lets go of its lock files before their folder goes;
     *  otherwise its own clean-up at exit can fail and abort the program. */
    ~StoreTestFolder() { fb_shutdown(0, fb_shutrsn_app_stopped); }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    /**
     * Creates a store named @p name in the folder and returns its path.
     * Forced writes are turned off (gfix -write async): a test store need
     * not survive a power cut, and a commit then does not wait for the disk.
     */
    QString createStore(const QString& name)
    {
        const QString store = filePath(name);
        QString error;
        if (!StoreCreator::createStore(store, &error))
            qWarning("cannot create the test store: %s", qPrintable(error));
        QProcess::execute(QStringLiteral("gfix"),
                          {QStringLiteral("-write"), QStringLiteral("async"),
                           QStringLiteral("-user"), QLatin1String(DmLdb::kUserName),
                           QStringLiteral("-password"), QLatin1String(DmLdb::kPassword), store});
        return store;
    }

private:
    QTemporaryDir m_dir;
};

/** Runs isql-fb on @p database (embedded) with @p sql; returns its output. */
inline QString runIsql(const QString& database, const QString& sql)
{
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                QStringLiteral("-user"), QLatin1String(DmLdb::kUserName),
                QStringLiteral("-password"), QLatin1String(DmLdb::kPassword), database});
    isql.write(sql.toUtf8());
    isql.closeWriteChannel();
    if (!isql.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(isql.readAllStandardOutput() + isql.readAllStandardError());
}

/**
 * Fills the store @p database with @p count messages a minute apart from
 * 2024/01/01 00:00, IDs "<m0@x>" on, each with a body of a few hundred
 * characters, so that the rows span many pages.
 */
inline void fillStore(const QString& database, int count)
{
    runIsql(database,
            QStringLiteral(
                "set term ^ ;\n"
                "execute block as declare i integer = 0; declare d timestamp; begin\n"
                "  while (i < %1) do begin\n"
                "    d = dateadd(minute, :i, timestamp '2024-01-01 00:00:00');\n"
                "    insert into Message_IdxTbl (Message_ID, Message_Date, Account_Key, "
                "Sender_Name, Sender_Address, Recieve_Name, Recieve_Address, Message_Subject, "
                "Message_dtype, Message_ftype, MailBody) values ('<m' || :i || '@x>', :d, 'a', "
                "'Sender ' || :i, 's@x', 'R', 'r@x', 'Subject ' || :i, '1', '1', 'body ' || :i "
                "|| ' ' || rpad('', 300, 'lorem ipsum '));\n"
                "    insert into Message_DatTBL (Message_ID, Message_Date, Message_FileName, "
                "Message_FileExt, MailDat) values ('<m' || :i || '@x>', :d, 'm' || :i || "
                "'.eml', '.eml', 'x');\n"
                "    i = i + 1;\n"
                "  end\n"
                "end^\n"
                "set term ; ^\n"
                "commit;\n")
                .arg(count));
}

/** Cuts the file @p path to half its size, as a failing disk or copy may leave a store. */
inline bool cutToHalf(const QString& path)
{
    QFile file(path);
    return file.resize(file.size() / 2);
}

/**
 * Another program that has a store open: isql-fb, connected through the
 * same embedded engine lock folder as the tests, idle until destroyed.
 */
class StoreHolder
{
public:
    explicit StoreHolder(const QString& database)
    {
        m_isql.setProcessChannelMode(QProcess::MergedChannels);
        m_isql.start(QStringLiteral("isql-fb"),
                     {QStringLiteral("-q"), QStringLiteral("-user"),
                      QLatin1String(DmLdb::kUserName), QStringLiteral("-password"),
                      QLatin1String(DmLdb::kPassword), database});
        m_isql.write("select 'HOLDING' from rdb$database;\n");
        for (int i = 0; i < 200 && !m_output.contains("HOLDING"); ++i) {
            m_isql.waitForReadyRead(50);
            m_output += m_isql.readAll();
        }
    }
    ~StoreHolder()
    {
        m_isql.closeWriteChannel();
        if (!m_isql.waitForFinished(10000))
            m_isql.kill();
    }
    bool isHolding() const { return m_output.contains("HOLDING"); }

private:
    QProcess m_isql;
    QByteArray m_output;
};

/** What a run of pomkari-cli printed and how it ended (-1: not normally). */
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

/** The environment of a pomkari-cli run that reads no settings of the person running the tests. */
inline QProcessEnvironment isolatedCliEnvironment(const StoreTestFolder& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), folder.filePath(QStringLiteral("common")));
    return env;
}

/** Runs the built pomkari-cli with @p args and waits for it. */
inline CliRun
runPomkariCli(const QStringList& args,
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
              int timeoutMs = 60000, const QString& workingDirectory = QString())
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    p.start(QStringLiteral(POMKARI_BIN_DIR "/pomkari-cli"), args);
    CliRun r;
    if (!p.waitForFinished(timeoutMs))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
