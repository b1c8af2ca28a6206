#include "store/GramSearch.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <optional>

namespace GramSearch {

const char* const kNumberMessage = "update Message_IdxTbl set Message_No = ? "
                                   "where Message_ID = ? and Message_Date = ?";

namespace {

QString errorText(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// The longest row: the column holds 30000 bytes.
constexpr int kRowBytes = 30000;

using Numbers = std::vector<qint64>;
/** Candidates of a condition; nothing: every message. */
using Candidates = std::optional<Numbers>;

Numbers intersect(const Numbers& a, const Numbers& b)
{
    Numbers out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

Numbers unite(const Numbers& a, const Numbers& b)
{
    Numbers out;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

Candidates both(const Candidates& a, const Candidates& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return intersect(*a, *b);
}

Candidates either(const Candidates& a, const Candidates& b)
{
    if (!a || !b)
        return std::nullopt;
    return unite(*a, *b);
}

/** Reads postings bucket by bucket, each bucket once per search. */
class PostingReader
{
public:
    explicit PostingReader(const QSqlDatabase& db) : m_db(db) {}

    bool failed() const { return m_failed; }

    /** The numbers of the messages holding @p gram, sorted. */
    Numbers postings(GramIndex::Gram gram)
    {
        const std::vector<Row>& rows = bucket(GramIndex::bucketOf(gram));
        Numbers numbers;
        for (const Row& row : rows)
            GramIndex::appendPostings(row.postings, row.base, gram, numbers);
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        return numbers;
    }

    /** Candidates for LIKE @p pattern on @p field. */
    Candidates pattern(GramIndex::Field field, const QString& pattern)
    {
        const std::vector<GramIndex::Gram> grams = GramIndex::requiredGrams(field, pattern);
        if (grams.empty())
            return std::nullopt;
        Candidates result;
        for (GramIndex::Gram g : grams) {
            result = both(result, postings(g));
            if (result->empty() || m_failed)
                break;
        }
        return result;
    }

private:
    struct Row
    {
        qint64 base;
        QByteArray postings;
    };

    const std::vector<Row>& bucket(int b)
    {
        auto found = m_buckets.find(b);
        if (found != m_buckets.end())
            return found->second;
        std::vector<Row>& rows = m_buckets[b];
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral(
                "select Base_No, Postings from Message_Gram where Gram_Bucket = ?"))) {
            m_failed = true;
            return rows;
        }
        query.addBindValue(b);
        if (!query.exec()) {
            m_failed = true;
            return rows;
        }
        while (query.next()) {
            const QVariant postings = query.value(1);
            rows.push_back(
                Row{query.value(0).toLongLong(), postings.typeId() == QMetaType::QByteArray
                                                     ? postings.toByteArray()
                                                     : postings.toString().toLatin1()});
        }
        return rows;
    }

    QSqlDatabase m_db;
    std::map<int, std::vector<Row>> m_buckets;
    bool m_failed = false;
};

} // namespace

bool present(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "select count(*) from rdb$relation_fields where "
            "(rdb$relation_name = 'MAIL_SEARCH_VIEW' and rdb$field_name = 'MESSAGE_NO') or "
            "(rdb$relation_name = 'MESSAGE_GRAM' and rdb$field_name = 'POSTINGS')")) ||
        !query.next())
        return false;
    return query.value(0).toInt() == 2;
}

qint64 reserveNumbers(QSqlDatabase& db, int count, QString* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(
            QStringLiteral("select gen_id(GEN_Message_No, %1) from rdb$database").arg(count)) ||
        !query.next()) {
        if (error)
            *error = errorText(query.lastError());
        return -1;
    }
    return query.value(0).toLongLong() - count + 1;
}

bool writeSegment(QSqlDatabase& db, const GramIndex::SegmentBuilder& segment, QString* error)
{
    if (segment.isEmpty())
        return true;
    QSqlQuery next(db);
    next.setForwardOnly(true);
    if (!next.exec(QStringLiteral("select gen_id(GEN_Gram_Segment, 1) from rdb$database")) ||
        !next.next()) {
        if (error)
            *error = errorText(next.lastError());
        return false;
    }
    const int segmentNo = next.value(0).toInt();

    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("insert into Message_Gram (Gram_Bucket, Segment_No, "
                                       "Part_No, Base_No, Postings) values (?, ?, ?, ?, ?)"))) {
        if (error)
            *error = errorText(insert.lastError());
        return false;
    }
    QHash<int, int> parts;
    for (const GramIndex::SegmentBuilder::Row& row : segment.encode(kRowBytes)) {
        insert.bindValue(0, row.bucket);
        insert.bindValue(1, segmentNo);
        insert.bindValue(2, parts[row.bucket]++);
        insert.bindValue(3, segment.baseNumber());
        insert.bindValue(4, QString::fromLatin1(row.postings));
        if (!insert.exec()) {
            if (error)
                *error = errorText(insert.lastError());
            return false;
        }
    }
    return true;
}

QString narrowingClause(const QSqlDatabase& db, const SearchFilter::Criteria& c)
{
    using GramIndex::Field;
    if (!SearchFilter::hasBodyCondition(c) && c.subject.isEmpty() && c.senderName.isEmpty())
        return QString();
    if (!present(db))
        return QString();

    PostingReader reader(db);
    Candidates result;
    if (!c.subject.isEmpty())
        result =
            both(result, reader.pattern(Field::Subject, SearchFilter::translatePattern(c.subject)));
    if (!c.senderName.isEmpty())
        result = both(result,
                      reader.pattern(Field::Sender, SearchFilter::translatePattern(c.senderName)));
    if (SearchFilter::hasBodyCondition(c)) {
        Candidates body;
        for (qsizetype k = 0; k < c.bodyLines.size(); ++k) {
            const Candidates line =
                reader.pattern(Field::Body, SearchFilter::bodyPattern(c.bodyLines.at(k)));
            body = k == 0 ? line : c.andJoin ? both(body, line) : either(body, line);
        }
        result = both(result, body);
    }
    if (reader.failed() || !result || result->size() > size_t(MaxListedCandidates))
        return QString();

    // Rows without a number are always candidates. The numbers go into
    // lists short enough for the engine, each answered from the index.
    QString clause = QStringLiteral("(MESSAGE_NO IS NULL");
    constexpr size_t kPerList = 1000;
    for (size_t i = 0; i < result->size(); i += kPerList) {
        clause += QStringLiteral(" OR MESSAGE_NO IN (");
        for (size_t k = i; k < std::min(result->size(), i + kPerList); ++k) {
            if (k > i)
                clause += QLatin1Char(',');
            clause += QString::number((*result)[k]);
        }
        clause += QLatin1Char(')');
    }
    return clause + QLatin1Char(')');
}

} // namespace GramSearch
