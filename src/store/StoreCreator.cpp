#include "store/StoreCreator.h"

#include "store/DmLdb.h"
#include "store/FirebirdEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <ibase.h>

namespace {

QString statusText(const ISC_STATUS* status)
{
    QString text;
    char buffer[512];
    const ISC_STATUS* cursor = status;
    while (fb_interpret(buffer, sizeof buffer, &cursor)) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromLocal8Bit(buffer);
    }
    return text;
}

/** CREATE DATABASE through the client library: Qt's driver cannot create one. */
bool createDatabaseFile(const QString& path, QString* error)
{
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    const QByteArray statement =
        QStringLiteral("create database '%1' user '%2' password '%3' page_size 16384 "
                       "default character set UTF8")
            .arg(quoted, QLatin1String(DmLdb::kUserName), QLatin1String(DmLdb::kPassword))
            .toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, statement.constData(), SQL_DIALECT_V6,
                                   nullptr)) {
        if (error)
            *error = statusText(status);
        return false;
    }
    isc_detach_database(status, &db);
    return true;
}

} // namespace

QStringList StoreCreator::scriptStatements(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    static const QRegularExpression setTerm(QStringLiteral("^\\s*set\\s+term\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    auto finish = [&] {
        const QString statement = current.trimmed();
        if (!statement.isEmpty()) {
            const QRegularExpressionMatch m = setTerm.match(statement);
            if (m.hasMatch())
                terminator = m.captured(1);
            else
                statements << statement;
        }
        current.clear();
    };
    for (qsizetype pos = 0; pos < text.size();) {
        const qsizetype at = text.indexOf(terminator, pos);
        if (at < 0) {
            current += text.mid(pos);
            break;
        }
        current += text.mid(pos, at - pos);
        pos = at + terminator.size();
        finish();
    }
    finish();
    return statements;
}

QStringList StoreCreator::schemaStatements()
{
    return scriptStatements(QStringLiteral(":/store/schema.sql")) +
           scriptStatements(QStringLiteral(":/store/schema-search.sql"));
}

bool StoreCreator::addSearchIndex(QSqlDatabase& db, QString* error)
{
    const QStringList statements = scriptStatements(QStringLiteral(":/store/schema-search.sql"));
    if (statements.isEmpty()) {
        if (error)
            *error = QStringLiteral("the schema script is missing from the program");
        return false;
    }
    for (const QString& statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            if (error)
                *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

bool StoreCreator::createStore(const QString& path, QString* error)
{
    prepareEmbeddedEngine();
    if (path.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("no store file given");
        return false;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo::exists(absolute)) {
        if (error)
            *error = QStringLiteral("%1 already exists").arg(absolute);
        return false;
    }
    const QStringList statements = schemaStatements();
    if (statements.isEmpty()) {
        if (error)
            *error = QStringLiteral("the schema script is missing from the program");
        return false;
    }
    if (!createDatabaseFile(absolute, error))
        return false;

    bool ok = true;
    const QString name = QStringLiteral("pomkari_create_%1").arg(quintptr(&ok));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setDatabaseName(absolute);
        db.setUserName(QLatin1String(DmLdb::kUserName));
        db.setPassword(QLatin1String(DmLdb::kPassword));
        db.setConnectOptions(QLatin1String(DmLdb::kConnectOptions));
        if (!db.open()) {
            ok = false;
            if (error)
                *error = db.lastError().text();
        }
        for (int i = 0; ok && i < statements.size(); ++i) {
            QSqlQuery query(db);
            if (!query.exec(statements.at(i))) {
                ok = false;
                if (error)
                    *error = query.lastError().text();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        QFile::remove(absolute);
    return ok;
}
