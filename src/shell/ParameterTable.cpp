/*
 * Holds an ordered list of key/value rows, seeded from a fixed table of designed keys each set to
 * the marker, and searched case-insensitively. Readers resolve the marker through valueOr(), which
 * writes the resolved value back, so a read can change the table and emit changed(). The rows
 * round-trip through a UTF-8 key=value text, and import checks the file's bytes before replacing
 * any row.
 */
#include "shell/ParameterTable.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

const QString ParameterTable::DummyData = QStringLiteral("Dummy Data");

ParameterTable::ParameterTable(QObject* parent) : QObject(parent)
{
    // Every designed key starts with the marker, so isUnset() is true for each of them until a
    // value is stored.
    for (const QString& key : designedKeys())
        m_rows.append({key, DummyData});
}

namespace {

// The designed rows in table order, with what each reader puts in place of
// the marker and writes back (nullptr where the reader writes nothing back).
struct DesignedRow
{
    const char* key;
    // nullptr makes designedDefault() return an empty string for that row.
    const char* markerDefault;
};

const DesignedRow kDesignedRows[] = {
    {"ExpFileName", "[Subject]_[DateTime]"},
    {"DLMTDStr1", "--=-="},
    {"DLMTDStr2", "=-="},
    {"GPGPath", nullptr},
    {"ThdrPath", nullptr},
    {"AutoView", nullptr},
    {"WaitTime", nullptr},
    {"ZOOM", "70"},
    {"ZoomFixed", "1"},
    {"Reconnect", "1"},
    {"RemoveLF", nullptr},
    {"FromDate", nullptr},
    {"ToDate", nullptr},
    {"Subject", nullptr},
    {"SenderName", nullptr},
    {"MailAccount1", nullptr},
    {"MailAccount2", nullptr},
    {"MailAccount3", nullptr},
    {"MailAccount4", nullptr},
    {"MailAccount5", nullptr},
    {"MailAccount6", nullptr},
    {"MailAccount7", nullptr},
    {"MailAccount8", nullptr},
    {"MailAccount9", nullptr},
    {"MailAccount10", nullptr},
    // Direct sending checks the server's certificate unless this is "0".
    {"SMTPVerify", "1"},
};

const QByteArray kBom("\xEF\xBB\xBF");

} // namespace

const QStringList& ParameterTable::designedKeys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const DesignedRow& row : kDesignedRows)
            k << QString::fromLatin1(row.key);
        return k;
    }();
    return keys;
}

QString ParameterTable::designedDefault(const QString& key)
{
    for (const DesignedRow& row : kDesignedRows) {
        // The match is case-insensitive, like indexOf(). A key not in the designed table also
        // yields an empty string.
        if (key.compare(QLatin1String(row.key), Qt::CaseInsensitive) == 0)
            return row.markerDefault ? QString::fromUtf8(row.markerDefault) : QString();
    }
    return QString();
}

void ParameterTable::setRows(const QList<Row>& rows)
{
    m_rows = rows;
    emit changed();
}

int ParameterTable::indexOf(const QString& key) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // With duplicate keys, which an import can produce, the first row wins.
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
    // changed() is emitted even when the new value equals the old one.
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
    // For a missing key this appends a row. For a designed row without a default, it stores an
    // empty string over the marker, which still counts as unset.
    setValue(key, defaultValue);
    return defaultValue;
}

QString ParameterTable::valueOrDefault(const QString& key)
{
    return valueOr(key, designedDefault(key));
}

bool ParameterTable::isOn(const QString& key) const
{
    // Only an exact match counts, so " 1", "true" and the marker all read as off.
    return value(key) == QLatin1String("1");
}

QString ParameterTable::pathValue(const QString& key) const
{
    return isUnset(key) ? QString() : value(key);
}

QDate ParameterTable::dateValue(const QString& key, const QDate& fallback) const
{
    // The marker or an empty value fails to parse and gives fallback.
    const QDate date = QDate::fromString(value(key).trimmed(), QStringLiteral("yyyy/MM/dd"));
    return date.isValid() ? date : fallback;
}

int ParameterTable::intValue(const QString& key, bool* ok) const
{
    // The marker is not a number, so this returns 0 and sets *ok to false when ok is given.
    return value(key).trimmed().toInt(ok);
}

QByteArray ParameterTable::toExportText() const
{
    QByteArray out(kBom);
    for (const Row& row : m_rows)
        out += (row.first + QLatin1Char('=') + row.second).toUtf8() + "\r\n";
    return out;
}

void ParameterTable::fromExportText(const QByteArray& text)
{
    QByteArray data = text;
    if (data.startsWith(kBom))
        data.remove(0, 3);
    QList<Row> rows;
    const QString all = QString::fromUtf8(data);
    for (QString line : all.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Blank lines are skipped, so the final CR LF of the export text adds no row.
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
    // Rows absent from the text are gone afterwards, designed keys included, and reading them then
    // gives an empty string.
    setRows(rows);
}

ParameterTable::FileResult ParameterTable::exportToFile(const QString& path) const
{
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit(), so a failed export leaves any existing file
    // unchanged.
    if (!file.open(QIODevice::WriteOnly))
        return {false, QStringLiteral("保存エラー: ") + file.errorString()};
    file.write(toExportText());
    if (!file.commit())
        return {false, QStringLiteral("保存エラー: ") + file.errorString()};
    return {true, QStringLiteral("保存しました: ") + path};
}

ParameterTable::FileResult ParameterTable::importFromFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return {false, QStringLiteral("ファイルが存在しません: ") + path};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("読み込みエラー: ") + file.errorString()};
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {false, QStringLiteral("読み込みエラー: ") + file.errorString()};
    // Stateless, so a sequence cut off at the end also counts as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The whole input, BOM included, must decode without error before fromExportText() replaces
    // the rows. This is what keeps the table as it was on failure.
    const QString checked = decoder.decode(data);
    if (decoder.hasError())
        return {false, QStringLiteral("読み込みエラー: ") +
                           QStringLiteral("%1 is not UTF-8 text").arg(path)};
    fromExportText(data);
    return {true, QStringLiteral("読み込み完了: ") + path};
}
