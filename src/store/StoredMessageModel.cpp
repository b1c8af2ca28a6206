#include "store/StoredMessageModel.h"

#include "store/DmLdb.h"
#include "store/GramSearch.h"

#include <QSqlError>
#include <QSqlRecord>

namespace {

const QStringList kCommandFields = {QStringLiteral("MESSAGE_ID"), QStringLiteral("MESSAGE_DATE"),
                                    QStringLiteral("MESSAGE_SUBJECT"),
                                    QStringLiteral("SENDER_NAME")};

bool isTextField(const QString& field)
{
    return field != QLatin1String("MESSAGE_DATE");
}

/** The select expression of a field: the body only as its beginning. */
QString selectExpression(const QString& field)
{
    if (field == QLatin1String("MAILBODY"))
        return QStringLiteral(
            "cast(substring(MAILBODY from 1 for 200) as varchar(200)) as MAILBODY");
    return field;
}

QString orderExpression(const QString& field)
{
    if (field == QLatin1String("MAILBODY"))
        return QStringLiteral("upper(cast(substring(MAILBODY from 1 for 200) as varchar(200)))");
    return isTextField(field) ? QStringLiteral("upper(%1)").arg(field) : field;
}

} // namespace

const QStringList& StoredMessageModel::viewFields()
{
    static const QStringList fields = {
        QStringLiteral("MESSAGE_ID"),       QStringLiteral("MESSAGE_DATE"),
        QStringLiteral("ACCOUNT_KEY"),      QStringLiteral("SENDER_NAME"),
        QStringLiteral("SENDER_ADDRESS"),   QStringLiteral("RECIEVE_NAME"),
        QStringLiteral("RECIEVE_ADDRESS"),  QStringLiteral("MESSAGE_SUBJECT"),
        QStringLiteral("MESSAGE_FILENAME"), QStringLiteral("MAILBODY")};
    return fields;
}

QList<StoredMessageModel::Column> StoredMessageModel::defaultColumns()
{
    static const char* const titles[ColumnCount] = {
        "メッセージID", "受信日時", "アカウント(POP)",      "送信名", "送信アドレス", "受信名",
        "受信アドレス", "題目",     "メッセージファイル名", "ボディ"};
    QList<Column> columns;
    for (int i = 0; i < ColumnCount; ++i) {
        const bool hidden = i == 0 || i == 2 || i == 9;
        columns << Column{viewFields().at(i), QString::fromUtf8(titles[i]), 100, !hidden};
    }
    return columns;
}

StoredMessageModel::StoredMessageModel(DmLdb* store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store), m_columns(defaultColumns())
{
}

StoredMessageModel::~StoredMessageModel() = default;

void StoredMessageModel::setColumns(const QList<Column>& columns)
{
    beginResetModel();
    m_columns = columns.mid(0, ColumnCount);
    while (m_columns.size() < ColumnCount)
        m_columns << defaultColumns().at(m_columns.size());
    endResetModel();
    if (m_open)
        reopen();
}

QStringList StoredMessageModel::selectedFields() const
{
    QStringList fields = kCommandFields;
    for (const Column& c : m_columns) {
        const QString field = c.field.trimmed().toUpper();
        if (c.visible && viewFields().contains(field) && !fields.contains(field))
            fields << field;
    }
    return fields;
}

QString StoredMessageModel::selectStatement() const
{
    const QStringList fields = selectedFields();
    QStringList inner;
    for (const QString& field : fields) {
        if (field != QLatin1String("MESSAGE_FILENAME"))
            inner << selectExpression(field);
    }
    QString sql;
    if (narrowed()) {
        // The rows without a number, and the candidates looked up one by
        // one by number; every condition of the search still applies to
        // both. The date bounds are compared row by row, so that the engine
        // does not walk the whole date range besides.
        QStringList raw;
        for (const QString& field : fields) {
            if (field != QLatin1String("MESSAGE_FILENAME"))
                raw << field;
        }
        if (!raw.contains(m_orderField))
            raw << m_orderField;
        const QString filter =
            SearchFilter::where(*m_filter.criteria, SearchFilter::DateBounds::Compared).clause;
        sql = QStringLiteral("select ") + raw.join(QLatin1String(", ")) +
              QStringLiteral(" from MAIL_SEARCH_VIEW where (MESSAGE_NO IS NULL) and ") + filter;
        if (!m_candidateSteps->isEmpty())
            sql += QStringLiteral(" union all select v.") + raw.join(QLatin1String(", v.")) +
                   QStringLiteral(" from POMKARI_CANDIDATES(?) p join MAIL_SEARCH_VIEW v on "
                                  "v.MESSAGE_NO = p.N where ") +
                   filter;
        sql = QStringLiteral("select ") + inner.join(QLatin1String(", ")) +
              QStringLiteral(" from (") + sql + QStringLiteral(") u");
    } else {
        sql = QStringLiteral("select ") + inner.join(QLatin1String(", ")) +
              QStringLiteral(" from MAIL_VIEW");
        if (!m_filter.isEmpty())
            sql += QStringLiteral(" where ") + m_filter.clause;
    }
    sql += QStringLiteral(" order by ") + orderExpression(m_orderField) +
           (m_order == Qt::DescendingOrder ? QStringLiteral(" desc") : QStringLiteral(" asc"));
    if (!fields.contains(QLatin1String("MESSAGE_FILENAME")))
        return sql;

    // The file name is looked up for the rows as they are fetched, after the
    // ordering: a sort by another column then does not visit the data rows
    // of the whole store before the first screen.
    QStringList outer;
    for (const QString& field : fields) {
        if (field == QLatin1String("MESSAGE_FILENAME"))
            outer << QStringLiteral("(select v.MESSAGE_FILENAME from MAIL_VIEW v where "
                                    "v.MESSAGE_ID = x.MESSAGE_ID and v.MESSAGE_DATE = "
                                    "x.MESSAGE_DATE) as MESSAGE_FILENAME");
        else
            outer << QStringLiteral("x.") + field;
    }
    return QStringLiteral("select ") + outer.join(QLatin1String(", ")) + QStringLiteral(" from (") +
           sql + QStringLiteral(") x");
}

bool StoredMessageModel::open()
{
    return reopen();
}

bool StoredMessageModel::reopen()
{
    beginResetModel();
    m_rows.clear();
    m_query.reset();
    m_open = false;
    m_atEnd = true;
    m_readError.clear();

    m_fields = selectedFields();
    m_columnToField.clear();
    for (const Column& c : m_columns)
        m_columnToField << m_fields.indexOf(c.field.trimmed().toUpper());

    bool ok = false;
    // A search the index narrows reads the candidates and their rows in one
    // transaction, so that both see the same messages (a message another
    // program stores meanwhile is in both or in neither); its rows are then
    // read at once and the transaction ends.
    bool snapshot = false;
    QSqlDatabase db = m_store->database();
    if (!db.isOpen()) {
        m_lastError = m_store->lastError();
    } else {
        m_candidateSteps.reset();
        if (m_useIndex && m_filter.criteria && !m_filter.isEmpty()) {
            snapshot = db.transaction();
            m_candidateSteps = GramSearch::candidateSteps(db, *m_filter.criteria);
            if (snapshot && !narrowed()) {
                db.rollback();
                snapshot = false;
            }
        }
        QVariantList values = m_filter.values;
        if (narrowed() && !m_candidateSteps->isEmpty())
            values += QVariantList{*m_candidateSteps} + m_filter.values;
        m_query = std::make_unique<QSqlQuery>(db);
        m_query->setForwardOnly(true);
        ok = m_query->prepare(selectStatement());
        for (int i = 0; ok && i < values.size(); ++i)
            m_query->bindValue(i, values.at(i));
        ok = ok && m_query->exec();
        if (!ok) {
            m_lastError = m_query->lastError().text();
            m_query.reset();
        }
    }
    m_open = ok;
    m_atEnd = !ok;
    endResetModel();
    if (ok && snapshot)
        fetchAll();
    else if (ok)
        fetchMore();
    if (snapshot)
        db.rollback(); // it only read
    return ok;
}

void StoredMessageModel::close()
{
    beginResetModel();
    m_readError.clear();
    m_rows.clear();
    m_query.reset();
    m_open = false;
    m_atEnd = true;
    endResetModel();
}

void StoredMessageModel::setFilter(const SearchFilter::Where& where)
{
    m_filter = where;
    if (m_open)
        reopen();
}

void StoredMessageModel::clearFilter()
{
    m_filter = SearchFilter::Where();
    if (m_open)
        reopen();
}

void StoredMessageModel::setOrder(const QString& field, Qt::SortOrder order)
{
    const QString f = field.trimmed().toUpper();
    if (!viewFields().contains(f))
        return;
    m_orderField = f;
    m_order = order;
    if (m_open)
        reopen();
}

void StoredMessageModel::titleClick(int column, quint32& srtcnum)
{
    if (column < 0 || column >= m_columns.size())
        return;
    setOrder(m_columns.at(column).field, titleClickOrder(srtcnum));
    ++srtcnum;
}

void StoredMessageModel::sort(int column, Qt::SortOrder order)
{
    if (column >= 0 && column < m_columns.size())
        setOrder(m_columns.at(column).field, order);
}

bool StoredMessageModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_open && !m_atEnd;
}

void StoredMessageModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    QList<QList<QVariant>> batch;
    while (batch.size() < BatchSize && m_query->next()) {
        QList<QVariant> values;
        values.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            values << m_query->value(i);
        batch << values;
    }
    // next() is false at the end of the rows and on a read error alike; an
    // error is not the end, and the list must not pass for complete.
    QString error;
    if (batch.size() < BatchSize) {
        if (m_query->lastError().isValid())
            error = m_query->lastError().text();
        m_atEnd = true;
        m_query->finish();
    }
    if (!batch.isEmpty()) {
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + batch.size() - 1));
        m_rows += batch;
        endInsertRows();
    }
    if (!error.isEmpty()) {
        m_readError = error;
        m_lastError = error;
        emit readFailed(error);
    }
}

void StoredMessageModel::fetchAll()
{
    while (canFetchMore())
        fetchMore();
}

StoredMessageModel::Row StoredMessageModel::row(int r) const
{
    Row out;
    if (r < 0 || r >= m_rows.size())
        return out;
    const QList<QVariant>& v = m_rows.at(r);
    out.MESSAGE_ID = v.at(0).toString();
    out.MESSAGE_DATE = v.at(1).toDateTime();
    out.MESSAGE_SUBJECT = v.at(2).toString();
    out.SENDER_NAME = v.at(3).toString();
    return out;
}

int StoredMessageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StoredMessageModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant StoredMessageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return QVariant();
    const int field = m_columnToField.value(index.column(), -1);
    if (field < 0)
        return QVariant();
    const QVariant value = m_rows.at(index.row()).at(field);
    if (role == Qt::EditRole)
        return value;
    if (role != Qt::DisplayRole)
        return QVariant();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return value.toString();
}

QVariant StoredMessageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns.at(section).title;
    return QVariant();
}

Qt::ItemFlags StoredMessageModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
