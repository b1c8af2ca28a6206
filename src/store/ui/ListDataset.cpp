/*
 * Builds and runs the SQL select behind the stored-message list and keeps the result in a
 * QSqlQueryModel that the dataset owns. open(), setOrder(), setFilter() and clearFilter() all lead
 * to requery(). requery() assembles the column list, an optional WHERE clause from whereClause()
 * with positional bound values, and an ORDER BY, then hands the query to the model. Order and
 * filter may be set while the dataset is closed and take effect on the next open(); while it is
 * open they requery at once. rowCount() and value() report nothing while it is closed.
 */
#include "store/ui/ListDataset.h"

#include "store/DmLdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace {

QString likePattern(QString text)
{
    // The search dialog's wildcards become SQL LIKE ones: "Re*" becomes "Re%", and "a?c" becomes
    // "a_c".
    text.replace(QLatin1Char('*'), QLatin1Char('%'));
    text.replace(QLatin1Char('?'), QLatin1Char('_'));
    return text;
}

} // namespace

ListDataset::ListDataset(DmLdb& store, QObject* parent)
    : QObject(parent), m_store(store), m_model(new QSqlQueryModel(this))
{
}

ListDataset::~ListDataset() = default;

const QStringList& ListDataset::fields()
{
    static const QStringList names = {
        QStringLiteral("MESSAGE_ID"),       QStringLiteral("MESSAGE_DATE"),
        QStringLiteral("ACCOUNT_KEY"),      QStringLiteral("SENDER_NAME"),
        QStringLiteral("SENDER_ADDRESS"),   QStringLiteral("RECIEVE_NAME"),
        QStringLiteral("RECIEVE_ADDRESS"),  QStringLiteral("MESSAGE_SUBJECT"),
        QStringLiteral("MESSAGE_FILENAME"), QStringLiteral("MAILBODY")};
    return names;
}

QAbstractItemModel* ListDataset::model() const
{
    return m_model;
}

QString ListDataset::whereClause(const SearchCriteria& c, QVariantList* values)
{
    // Each ? added here gets its value appended in the same order, because requery binds the
    // values by position; both dates are taken at midnight.
    QString where = QStringLiteral("MESSAGE_DATE >= ? AND MESSAGE_DATE <= ?");
    values->append(QDateTime(c.from, QTime(0, 0)));
    values->append(QDateTime(c.to, QTime(0, 0)));
    if (!c.subject.isEmpty()) {
        where += QStringLiteral(" AND MESSAGE_SUBJECT LIKE ?");
        values->append(likePattern(c.subject));
    }
    if (!c.sender.isEmpty()) {
        where += QStringLiteral(" AND SENDER_NAME LIKE ?");
        values->append(likePattern(c.sender));
    }
    // The lines are joined only to test whether any of them has text, so a set of blank lines
    // leaves the body condition out.
    if (!c.bodyLines.join(QLatin1Char('\n')).trimmed().isEmpty()) {
        QString body;
        for (int k = 0; k < c.bodyLines.size(); ++k) {
            QString keyword = c.bodyLines[k];
            // Ordinary and ideographic (U+3000) blanks both become %, so the line "foo bar" gives
            // the pattern "%foo%bar%".
            keyword.replace(QLatin1Char(' '), QLatin1Char('%'));
            keyword.replace(QChar(0x3000), QLatin1Char('%'));
            const QString pattern = (QLatin1Char('%') + keyword + QLatin1Char('%')).trimmed();
            // The first condition opens an extra parenthesis that the ")" after the loop closes;
            // two lines with andJoin give "((MAILBODY LIKE ?) and (MAILBODY LIKE ?))".
            if (k == 0)
                body = QStringLiteral("((MAILBODY LIKE ?)");
            else
                body += c.andJoin ? QStringLiteral(" and (MAILBODY LIKE ?)")
                                  : QStringLiteral(" or (MAILBODY LIKE ?)");
            values->append(pattern);
        }
        where += QStringLiteral(" AND ") + body + QLatin1Char(')');
    }
    return where;
}

bool ListDataset::requery(QString* error)
{
    QString sql = QStringLiteral("select ") + fields().join(QLatin1Char(',')) +
                  QStringLiteral(" from MAIL_VIEW");
    QVariantList values;
    if (m_filtered)
        sql += QStringLiteral(" where ") + whereClause(m_criteria, &values);
    // A blob column cannot be ordered by; the list then keeps the date order.
    const bool blob = m_orderField.compare(QLatin1String("MAILBODY"), Qt::CaseInsensitive) == 0;
    const QString order = blob ? QStringLiteral("MESSAGE_DATE") : m_orderField;
    // Every column other than the date is ordered by upper(), so letter case does not split equal
    // texts apart.
    const bool textual = order.compare(QLatin1String("MESSAGE_DATE"), Qt::CaseInsensitive) != 0;
    sql += QStringLiteral(" order by ") +
           (textual ? QStringLiteral("upper(%1)").arg(order) : order) +
           (m_descending || blob ? QStringLiteral(" desc") : QStringLiteral(" asc"));

    QSqlDatabase db = m_store.database();
    // With the connection closed there is no query to ask, so the store's own error text is passed
    // on.
    if (!db.isOpen()) {
        if (error)
            *error = m_store.lastError();
        return false;
    }
    QSqlQuery query(db);
    query.setForwardOnly(false);
    if (!query.prepare(sql)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    m_model->setQuery(std::move(query));
    // The model's error is checked as well, because a failure inside setQuery is reported only
    // there.
    if (m_model->lastError().isValid()) {
        if (error)
            *error = m_model->lastError().text();
        return false;
    }
    return true;
}

bool ListDataset::open(QString* error)
{
    // A second open() does not requery; the rows change only through setOrder, setFilter or
    // clearFilter.
    if (m_open)
        return true;
    if (!requery(error))
        return false;
    m_open = true;
    return true;
}

void ListDataset::close()
{
    m_model->clear();
    m_open = false;
}

int ListDataset::rowCount() const
{
    return m_open ? m_model->rowCount() : 0;
}

QVariant ListDataset::value(int row, const QString& field) const
{
    if (!m_open || row < 0 || row >= m_model->rowCount())
        return QVariant();
    return m_model->record(row).value(field);
}

bool ListDataset::setOrder(const QString& field, bool descending, QString* error)
{
    m_orderField = field;
    m_descending = descending;
    return m_open ? requery(error) : true;
}

bool ListDataset::setFilter(const SearchCriteria& criteria, QString* error)
{
    m_criteria = criteria;
    m_filtered = true;
    return m_open ? requery(error) : true;
}

void ListDataset::clearFilter()
{
    // When the filter is already off, this returns without a needless requery.
    if (!m_filtered)
        return;
    m_filtered = false;
    if (m_open)
        requery(nullptr);
}
