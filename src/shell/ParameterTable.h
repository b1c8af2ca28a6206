#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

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

    /**
     * What the reader of a designed row puts in place of the marker (or an
     * empty value) and writes back into the table: "[Subject]_[DateTime]"
     * for ExpFileName, "70" for ZOOM and so on. Empty for rows whose readers
     * do not write a default back (paths, switches, dates, accounts).
     */
    static QString designedDefault(const QString& key);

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

    /** valueOr() with the row's designedDefault(). */
    QString valueOrDefault(const QString& key);

    /** The marker, an empty value or a missing row: nothing usable is stored. */
    bool isUnset(const QString& key) const;

    /** A switch row (AutoView, RemoveLF, ...): on exactly when the value is "1". */
    bool isOn(const QString& key) const;
    /** A path row (GPGPath, ThdrPath): the marker counts as no path. */
    QString pathValue(const QString& key) const;
    /**
     * A date row (FromDate, ToDate) written "yyyy/mm/dd": @p fallback when
     * the row is unset or holds no valid date. Nothing is written back.
     */
    QDate dateValue(const QString& key, const QDate& fallback) const;
    /** A whole-number row (WaitTime); @p ok tells whether the value was one. */
    int intValue(const QString& key, bool* ok) const;

    /** Export format: UTF-8 with BOM, key=value, CR LF, table order. */
    QByteArray toExportText() const;
    /** Replaces every row by the lines of an export file (BOM optional). */
    void fromExportText(const QByteArray& text);

    /** Outcome of an export or import, with the message the user is shown. */
    struct FileResult
    {
        bool ok = false;
        QString message;
    };

    /**
     * Writes the whole table to @p path in the export format. The message is
     * "保存しました: " and the path, or "保存エラー: " and the reason.
     */
    FileResult exportToFile(const QString& path) const;
    /**
     * Replaces every row by the lines of @p path. The message is
     * "読み込み完了: " and the path, "ファイルが存在しません: " and the path,
     * or "読み込みエラー: " and the reason; after a failure the table is as it was.
     * A file that is not UTF-8 text is refused rather than taken in garbled.
     */
    FileResult importFromFile(const QString& path);

signals:
    void changed();

private:
    int indexOf(const QString& key) const;

    QList<Row> m_rows;
};
