#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class DmLdb;
class QAbstractItemModel;
class QSqlQueryModel;

/** The search dialog's inputs, as the list filter takes them. */
struct SearchCriteria
{
    QDate from;
    QDate to;
    /** Patterns with "*" and "?" wildcards; empty means no condition. */
    QString subject;
    QString sender;
    /** Keyword lines; blanks inside a line match any run of characters. */
    QStringList bodyLines;
    bool andJoin = false;
};

/**
 * @short The list dataset: the rows of MAIL_VIEW behind the list window.
 *
 * Open or closed; while open its model holds the rows of the view in the
 * current order (newest first until a title is clicked) under the current
 * filter. The filter is a WHERE clause whose values are all bound
 * parameters.
 */
class ListDataset : public QObject
{
    Q_OBJECT
public:
    explicit ListDataset(DmLdb& store, QObject* parent = nullptr);
    ~ListDataset() override;

    /** The view's columns, in its order. */
    static const QStringList& fields();

    QAbstractItemModel* model() const;

    /** Opens the rows; false with the error's text when the store cannot give them. */
    bool open(QString* error = nullptr);
    void close();
    bool isOpen() const { return m_open; }

    /** Rows held now (the first screenful at least; more as the grid scrolls). */
    int rowCount() const;
    /** Whether the dataset has no row at all. */
    bool isEmpty() const { return rowCount() < 1; }
    QVariant value(int row, const QString& field) const;

    /** Orders by @p field; reopens the rows when open. */
    bool setOrder(const QString& field, bool descending, QString* error = nullptr);
    QString orderField() const { return m_orderField; }
    bool orderDescending() const { return m_descending; }

    /** Sets the filter and switches it on; reopens the rows when open. */
    bool setFilter(const SearchCriteria& criteria, QString* error = nullptr);
    /** Switches the filter off (the rows are requeried when open). */
    void clearFilter();
    bool isFiltered() const { return m_filtered; }

    /** The WHERE clause and its bound values for @p criteria (without "where"). */
    static QString whereClause(const SearchCriteria& criteria, QVariantList* values);

private:
    bool requery(QString* error);

    DmLdb& m_store;
    QSqlQueryModel* m_model;
    bool m_open = false;
    bool m_filtered = false;
    SearchCriteria m_criteria;
    QString m_orderField = QStringLiteral("MESSAGE_DATE");
    bool m_descending = true;
};
