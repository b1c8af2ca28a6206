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

/** Reads the postings a search needs: every bucket it asks for, in one go. */
class PostingReader
{
public:
    explicit PostingReader(const QSqlDatabase& db) : m_db(db) {}

    bool failed() const { return m_failed; }

    /** Reads the buckets of the probes of every pattern given, once. */
    void prefetch(const std::vector<std::pair<GramIndex::Field, QString>>& patterns)
    {
        std::vector<int> wanted;
        for (const auto& [field, pattern] : patterns) {
            for (const GramIndex::Probe& p : GramIndex::requiredProbes(field, pattern))
                wanted.push_back(GramIndex::bucketOf(p.gram));
        }
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        constexpr size_t kPerQuery = 500;
        for (size_t i = 0; i < wanted.size() && !m_failed; i += kPerQuery) {
            QStringList list;
            for (size_t k = i; k < std::min(wanted.size(), i + kPerQuery); ++k) {
                list << QString::number(wanted[k]);
                m_buckets[wanted[k]]; // read, even when it has no rows
            }
            QSqlQuery query(m_db);
            query.setForwardOnly(true);
            if (!query.exec(QStringLiteral("select Gram_Bucket, Base_No, Postings from "
                                           "Message_Gram where Gram_Bucket in (%1)")
                                .arg(list.join(QLatin1Char(','))))) {
                m_failed = true;
                return;
            }
            while (query.next()) {
                const QVariant postings = query.value(2);
                m_buckets[query.value(0).toInt()].push_back(
                    Row{query.value(1).toLongLong(), postings.typeId() == QMetaType::QByteArray
                                                         ? postings.toByteArray()
                                                         : postings.toString().toLatin1()});
            }
        }
    }

    /** Candidates for LIKE @p pattern on @p field. */
    Candidates pattern(GramIndex::Field field, const QString& pattern)
    {
        const std::vector<GramIndex::Probe> probes = GramIndex::requiredProbes(field, pattern);
        if (probes.empty())
            return std::nullopt;
        Candidates result;
        for (const GramIndex::Probe& p : probes) {
            result = both(result, postings(p));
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

    /** The numbers of the messages @p probe finds, sorted. */
    Numbers postings(const GramIndex::Probe& probe)
    {
        const auto rows = m_buckets.find(GramIndex::bucketOf(probe.gram));
        if (rows == m_buckets.end()) {
            m_failed = true; // not read: the caller must not trust an empty answer
            return {};
        }
        Numbers numbers;
        for (const Row& row : rows->second) {
            // A damaged row may lack numbers: the search reads without the index.
            if (!GramIndex::appendPostings(row.postings, row.base, probe.gram, numbers, probe.mask))
                m_failed = true;
        }
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        return numbers;
    }

    QSqlDatabase m_db;
    std::map<int, std::vector<Row>> m_buckets;
    bool m_failed = false;
};

/** Notes the size of segment @p segmentNo in Message_Gram_Segment. */
bool recordSegment(QSqlDatabase& db, int segmentNo, qint64 bytes, QString* error)
{
    QSqlQuery record(db);
    if (!record.prepare(
            QStringLiteral("insert into Message_Gram_Segment (Segment_No, Bytes) values (?, ?)")))
        return false;
    record.bindValue(0, segmentNo);
    record.bindValue(1, bytes);
    if (record.exec())
        return true;
    if (error)
        *error = errorText(record.lastError());
    return false;
}

} // namespace

bool present(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "select count(*) from rdb$relation_fields where "
            "(rdb$relation_name = 'MAIL_SEARCH_VIEW' and rdb$field_name = 'MESSAGE_NO') or "
            "(rdb$relation_name = 'MESSAGE_GRAM' and rdb$field_name = 'POSTINGS') or "
            "(rdb$relation_name = 'MESSAGE_GRAM_SEGMENT' and rdb$field_name = 'BYTES') "
            "union all select count(*) from rdb$procedures "
            "where rdb$procedure_name = 'POMKARI_CANDIDATES'")))
        return false;
    int found = 0;
    while (query.next())
        found += query.value(0).toInt();
    return found == 4;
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

bool writeSegment(QSqlDatabase& db, const GramIndex::SegmentBuilder& segment, QString* error,
                  int* written)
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
    if (written)
        *written = segmentNo;

    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("insert into Message_Gram (Gram_Bucket, Segment_No, "
                                       "Part_No, Base_No, Postings) values (?, ?, ?, ?, ?)"))) {
        if (error)
            *error = errorText(insert.lastError());
        return false;
    }
    QHash<int, int> parts;
    qint64 bytes = 0;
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
        bytes += row.postings.size();
    }
    return recordSegment(db, segmentNo, bytes, error);
}

bool indexMessage(QSqlDatabase& db, const QVariant& id, const QDateTime& date,
                  const std::vector<GramIndex::Gram>& grams, int* segmentNo)
{
    QSqlQuery savepoint(db);
    if (!savepoint.exec(QStringLiteral("SAVEPOINT POMKARI_INDEX")))
        return false;
    bool ok = false;
    const qint64 number = reserveNumbers(db, 1, nullptr);
    if (number >= 0) {
        QSqlQuery update(db);
        if (update.prepare(QString::fromLatin1(kNumberMessage))) {
            update.bindValue(0, number);
            update.bindValue(1, id);
            update.bindValue(2, date);
            ok = update.exec() && update.numRowsAffected() == 1;
        }
    }
    if (ok) {
        GramIndex::SegmentBuilder segment;
        segment.add(number, grams);
        ok = writeSegment(db, segment, nullptr, segmentNo);
    }
    savepoint.exec(ok ? QStringLiteral("RELEASE SAVEPOINT POMKARI_INDEX ONLY")
                      : QStringLiteral("ROLLBACK TO SAVEPOINT POMKARI_INDEX"));
    return ok;
}

std::optional<std::vector<qint64>> candidates(const QSqlDatabase& db,
                                              const SearchFilter::Criteria& c)
{
    using GramIndex::Field;
    if (!SearchFilter::hasBodyCondition(c) && c.subject.isEmpty() && c.senderName.isEmpty())
        return std::nullopt;
    if (!present(db))
        return std::nullopt;

    std::vector<std::pair<Field, QString>> patterns;
    if (!c.subject.isEmpty())
        patterns.emplace_back(Field::Subject, SearchFilter::translatePattern(c.subject));
    if (!c.senderName.isEmpty())
        patterns.emplace_back(Field::Sender, SearchFilter::translatePattern(c.senderName));
    const bool body = SearchFilter::hasBodyCondition(c);
    if (body) {
        for (const QString& line : c.bodyLines)
            patterns.emplace_back(Field::Body, SearchFilter::bodyPattern(line));
    }
    PostingReader reader(db);
    reader.prefetch(patterns);

    Candidates result;
    size_t next = 0;
    if (!c.subject.isEmpty())
        result = both(result, reader.pattern(Field::Subject, patterns.at(next++).second));
    if (!c.senderName.isEmpty())
        result = both(result, reader.pattern(Field::Sender, patterns.at(next++).second));
    if (body) {
        Candidates lines;
        for (qsizetype k = 0; k < c.bodyLines.size(); ++k) {
            const Candidates line = reader.pattern(Field::Body, patterns.at(next++).second);
            lines = k == 0 ? line : c.andJoin ? both(lines, line) : either(lines, line);
        }
        result = both(result, lines);
    }
    if (reader.failed())
        return std::nullopt;
    return result;
}

bool mergeSegments(QSqlDatabase& db, int most, QString* error, qint64 smallerThan)
{
    // A snapshot transaction (the driver's default): a segment another
    // program commits meanwhile is neither read nor deleted here.
    if (!db.transaction()) {
        if (error)
            *error = errorText(db.lastError());
        return false;
    }
    auto fail = [&](const QSqlQuery& query) {
        if (error)
            *error = errorText(query.lastError());
        db.rollback();
        return false;
    };
    // The segments to merge: all, or the small ones, smallest first.
    QStringList chosen;
    {
        QSqlQuery sizes(db);
        sizes.setForwardOnly(true);
        if (!sizes.exec(QStringLiteral(
                "select Segment_No, Bytes from Message_Gram_Segment order by Bytes")))
            return fail(sizes);
        while (sizes.next() && chosen.size() < 1000) {
            if (smallerThan <= 0 || sizes.value(1).toLongLong() < smallerThan)
                chosen << QString::number(sizes.value(0).toInt());
        }
    }
    if (chosen.size() <= most) {
        db.rollback();
        return true;
    }
    QSqlQuery next(db);
    next.setForwardOnly(true);
    if (!next.exec(QStringLiteral("select gen_id(GEN_Gram_Segment, 1) from rdb$database")) ||
        !next.next())
        return fail(next);
    const int merged = next.value(0).toInt();
    next.finish();

    const QString which =
        QStringLiteral("Gram_Bucket = ? and Segment_No in (%1)").arg(chosen.join(QLatin1Char(',')));
    QSqlQuery read(db);
    read.setForwardOnly(true);
    QSqlQuery remove(db);
    QSqlQuery insert(db);
    if (!read.prepare(QStringLiteral("select Base_No, Postings from Message_Gram where ") + which))
        return fail(read);
    if (!remove.prepare(QStringLiteral("delete from Message_Gram where ") + which))
        return fail(remove);
    if (!insert.prepare(QStringLiteral("insert into Message_Gram (Gram_Bucket, Segment_No, "
                                       "Part_No, Base_No, Postings) values (?, ?, ?, ?, ?)")))
        return fail(insert);
    // Bucket by bucket, so that only one bucket's postings are held at a time.
    std::vector<GramIndex::Posting> postings;
    qint64 mergedBytes = 0;
    for (int bucket = 0; bucket < GramIndex::BucketCount; ++bucket) {
        postings.clear();
        read.bindValue(0, bucket);
        if (!read.exec())
            return fail(read);
        while (read.next()) {
            const QVariant row = read.value(1);
            const QByteArray bytes = row.typeId() == QMetaType::QByteArray
                                         ? row.toByteArray()
                                         : row.toString().toLatin1();
            if (!GramIndex::decodeRow(bytes, read.value(0).toLongLong(), postings)) {
                if (error)
                    *error = QStringLiteral("a row of the search index is damaged (bucket %1)")
                                 .arg(bucket);
                db.rollback();
                return false;
            }
        }
        read.finish();
        if (postings.empty())
            continue;
        GramIndex::SegmentBuilder segment;
        for (const GramIndex::Posting& p : postings)
            segment.addPosting(p.gram, p.number, p.mask);
        remove.bindValue(0, bucket);
        if (!remove.exec())
            return fail(remove);
        int part = 0;
        for (const GramIndex::SegmentBuilder::Row& row : segment.encode(kRowBytes)) {
            insert.bindValue(0, row.bucket);
            insert.bindValue(1, merged);
            insert.bindValue(2, part++);
            insert.bindValue(3, segment.baseNumber());
            insert.bindValue(4, QString::fromLatin1(row.postings));
            if (!insert.exec())
                return fail(insert);
            mergedBytes += row.postings.size();
        }
    }
    QSqlQuery forget(db);
    if (!forget.exec(QStringLiteral("delete from Message_Gram_Segment where Segment_No in (%1)")
                         .arg(chosen.join(QLatin1Char(',')))))
        return fail(forget);
    if (!recordSegment(db, merged, mergedBytes, error)) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        if (error)
            *error = errorText(db.lastError());
        db.rollback();
        return false;
    }
    return true;
}

std::optional<QString> candidateSteps(const QSqlDatabase& db, const SearchFilter::Criteria& c)
{
    const Candidates result = candidates(db, c);
    if (!result)
        return std::nullopt;
    // Without a body condition every row costs little to compare, and
    // looking many candidates up costs more than it spares.
    const size_t most = SearchFilter::hasBodyCondition(c) ? size_t(MaxListedCandidates)
                                                          : size_t(MaxListedWithoutBody);
    if (result->size() > most)
        return std::nullopt;
    QString steps;
    qint64 last = 0;
    for (qint64 number : *result) {
        if (!steps.isEmpty())
            steps += QLatin1Char(',');
        steps += QString::number(number - last);
        last = number;
    }
    if (steps.size() > MaxStepsLength)
        return std::nullopt;
    return steps;
}

} // namespace GramSearch
