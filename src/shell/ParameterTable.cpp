#include "shell/ParameterTable.h"

const QString ParameterTable::DummyData = QStringLiteral("Dummy Data");

ParameterTable::ParameterTable(QObject* parent) : QObject(parent)
{
    for (const QString& key : designedKeys())
        m_rows.append({key, DummyData});
}

const QStringList& ParameterTable::designedKeys()
{
    static const QStringList keys = [] {
        QStringList k{"ExpFileName", "DLMTDStr1", "DLMTDStr2", "GPGPath",  "ThdrPath",
                      "AutoView",    "WaitTime",  "ZOOM",      "ZoomFixed", "Reconnect",
                      "RemoveLF",    "FromDate",  "ToDate",    "Subject",  "SenderName"};
        for (int i = 1; i <= 10; ++i)
            k << QStringLiteral("MailAccount%1").arg(i);
        return k;
    }();
    return keys;
}

void ParameterTable::setRows(const QList<Row>& rows)
{
    m_rows = rows;
    emit changed();
}

int ParameterTable::indexOf(const QString& key) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].first.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool ParameterTable::contains(const QString& key) const
{
    return indexOf(key) >= 0;
}

QString ParameterTable::value(const QString& key) const
{
    const int i = indexOf(key);
    return i < 0 ? QString() : m_rows[i].second;
}

void ParameterTable::setValue(const QString& key, const QString& value)
{
    const int i = indexOf(key);
    if (i < 0)
        m_rows.append({key, value});
    else
        m_rows[i].second = value;
    emit changed();
}

bool ParameterTable::isUnset(const QString& key) const
{
    const QString v = value(key);
    return v.isEmpty() || v == DummyData;
}

QString ParameterTable::valueOr(const QString& key, const QString& defaultValue)
{
    if (!isUnset(key))
        return value(key);
    setValue(key, defaultValue);
    return defaultValue;
}

QByteArray ParameterTable::toExportText() const
{
    QByteArray out("\xEF\xBB\xBF");
    for (const Row& row : m_rows)
        out += (row.first + QLatin1Char('=') + row.second).toUtf8() + "\r\n";
    return out;
}

void ParameterTable::fromExportText(const QByteArray& text)
{
    QByteArray data = text;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QList<Row> rows;
    const QString all = QString::fromUtf8(data);
    for (QString line : all.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // A line without "=" becomes a row whose key is the whole line and
        // whose value is empty, so nothing the file held is dropped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            rows.append({line, QString()});
        else
            rows.append({line.left(eq), line.mid(eq + 1)});
    }
    setRows(rows);
}
