#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>

/**
 * @short The user-editable table of named settings ("パラメータ設定").
 *
 * Rows are addressed by key. A key not in the table reads as the empty
 * string; writing under an unknown key appends a row. A value that was never
 * stored holds the marker "Dummy Data", which each reader resolves to its own
 * default through valueOr().
 */
class ParameterTable : public QObject
{
    Q_OBJECT
public:
    using Row = QPair<QString, QString>;

    static const QString DummyData;

    explicit ParameterTable(QObject* parent = nullptr);

    /** The designed keys, in table order. */
    static const QStringList& designedKeys();

    const QList<Row>& rows() const { return m_rows; }
    void setRows(const QList<Row>& rows);

    bool contains(const QString& key) const;
    QString value(const QString& key) const;
    void setValue(const QString& key, const QString& value);

    /**
     * The readers' default rule: when the row holds the marker, is empty or
     * is missing, @p defaultValue is written into the table and returned;
     * otherwise the stored value is returned.
     */
    QString valueOr(const QString& key, const QString& defaultValue);

    /** The marker, an empty value or a missing row: nothing usable is stored. */
    bool isUnset(const QString& key) const;

    /** Export format: UTF-8 with BOM, key=value, CR LF, table order. */
    QByteArray toExportText() const;
    /** Replaces every row by the lines of an export file (BOM optional). */
    void fromExportText(const QByteArray& text);

signals:
    void changed();

private:
    int indexOf(const QString& key) const;

    QList<Row> m_rows;
};
