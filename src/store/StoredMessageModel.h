#pragma once

#include "store/SearchFilter.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class DmLdb;

/**
 * @short The stored-message list: MAIL_VIEW, newest first, read-only.
 *
 * Ten columns whose field, title, width and visibility the settings may
 * change. Rows are fetched in batches as the view asks for them, and only
 * the fields of visible columns are read, besides the message ID, date,
 * subject and sender name that the list's commands need; the body is read
 * only when its column is shown (then its first 200 characters), the stored
 * file never. A search the store's candidate index narrows is read whole
 * when the list opens, in one transaction with its candidates.
 */
class StoredMessageModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString field;
        QString title;
        int width = 100;
        bool visible = true;
    };

    /** What the list's commands read from a row. */
    struct Row
    {
        QString MESSAGE_ID;
        QDateTime MESSAGE_DATE;
        QString MESSAGE_SUBJECT;
        QString SENDER_NAME;
    };

    static constexpr int ColumnCount = 10;
    /** Rows read per batch. */
    static constexpr int BatchSize = 256;

    /** The ten columns as designed: fields, titles, widths and visibility. */
    static QList<Column> defaultColumns();
    /** The fields of MAIL_VIEW, in view order. */
    static const QStringList& viewFields();

    explicit StoredMessageModel(DmLdb* store, QObject* parent = nullptr);
    ~StoredMessageModel() override;

    /** Replaces the column settings; an open list is read again. */
    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const { return m_columns; }

    /** Opens the list (with the filter and order set); false with lastError(). */
    bool open();
    void close();
    bool isOpen() const { return m_open; }
    QString lastError() const { return m_lastError; }
    /**
     * The error that stopped reading the rows (a damaged store file, a lost
     * connection); empty while every row read so far came as it should.
     * After such an error the list holds only the rows read before it.
     */
    QString readError() const { return m_readError; }
    bool hasReadError() const { return !m_readError.isEmpty(); }

    /** Restricts the list to a search's rows; an open list is read again. */
    void setFilter(const SearchFilter::Where& where);
    void clearFilter();
    bool isFiltered() const { return !m_filter.isEmpty(); }

    /** Orders by @p field (a MAIL_VIEW field); text without regard to case. */
    void setOrder(const QString& field, Qt::SortOrder order);
    QString orderField() const { return m_orderField; }
    Qt::SortOrder order() const { return m_order; }

    /** The direction of a title click: descending when @p srtcnum is even. */
    static Qt::SortOrder titleClickOrder(quint32 srtcnum)
    {
        return srtcnum % 2 == 0 ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    /** A click on the title of @p column: sorts by its field in the
     *  direction the shared counter gives, then counts the click. */
    void titleClick(int column, quint32& srtcnum);

    /**
     * Whether the list asks the store's candidate index which rows a
     * search can match (on by default; the rows are the same either way).
     */
    void setUseIndex(bool use) { m_useIndex = use; }

    /** The statement the list runs (for checking what it reads). */
    QString selectStatement() const;

    /** The row's key and texts; an invalid Row for a row out of range. */
    Row row(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex& parent = QModelIndex()) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    /** Reads every remaining row (scrolling to the end does this). */
    void fetchAll();

signals:
    /** Reading the rows stopped with @p error; the rows read before it stay. */
    void readFailed(const QString& error);

private:
    bool reopen();
    QStringList selectedFields() const;

    DmLdb* m_store;
    QList<Column> m_columns;
    SearchFilter::Where m_filter;
    bool m_useIndex = true;
    /** The open search's candidates from the index (see GramSearch::candidateSteps()). */
    std::optional<QString> m_candidateSteps;
    bool narrowed() const { return !m_filter.isEmpty() && m_candidateSteps.has_value(); }
    QString m_orderField = QStringLiteral("MESSAGE_DATE");
    Qt::SortOrder m_order = Qt::DescendingOrder;

    bool m_open = false;
    bool m_atEnd = true;
    QString m_lastError;
    QString m_readError;
    std::unique_ptr<QSqlQuery> m_query;
    QStringList m_fields;          // selected fields, in select order
    QList<int> m_columnToField;    // column → index into m_fields, or -1
    QList<QList<QVariant>> m_rows; // fetched rows
};
