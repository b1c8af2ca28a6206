#pragma once

#include <QByteArray>
#include <QStringView>
#include <QtGlobal>

#include <utility>
#include <vector>

/**
 * @short The grams of the search's candidate index, and how their postings are kept.
 *
 * A gram is one UTF-16 code unit of a field's text (a unigram) or two
 * adjacent ones (a bigram), tagged with the field it comes from. Texts are
 * taken exactly as stored: LIKE compares characters as they are, letter
 * case included, so the grams do too. A text that LIKE matches against a
 * pattern contains every gram of the pattern's literal runs (the parts
 * between "%" and "_"), so the messages holding all of those grams are a
 * superset of the messages the pattern matches; the LIKE condition then
 * decides.
 *
 * Postings are kept in segments: a segment lists, for the grams of a set of
 * messages, which of those messages hold each gram. A segment is split into
 * buckets by gram, so that one gram's postings are read from one bucket of
 * each segment.
 */
namespace GramIndex {

enum class Field : quint8
{
    Body = 0,
    Subject = 1,
    Sender = 2,
};

using Gram = quint64;

constexpr Gram bigram(Field field, char16_t first, char16_t second)
{
    return (Gram(field) << 33) | (Gram(first) << 16) | Gram(second);
}

constexpr Gram unigram(Field field, char16_t unit)
{
    return (Gram(field) << 33) | (Gram(1) << 32) | (Gram(unit) << 16);
}

/** Buckets per segment. */
constexpr int BucketCount = 1024;
int bucketOf(Gram gram);

/** The distinct grams of one message's body, subject and sender name, in no order. */
std::vector<Gram> messageGrams(QStringView body, QStringView subject, QStringView sender);

/**
 * The grams every text that LIKE @p likePattern matches must contain: those
 * of each run of characters between the wildcards "%" and "_". Sorted and
 * distinct; empty when the pattern has no literal character.
 */
std::vector<Gram> requiredGrams(Field field, QStringView likePattern);

/** Collects the grams of numbered messages and encodes them as a segment's rows. */
class SegmentBuilder
{
public:
    /** Adds message @p number (greater than any added before) holding @p grams. */
    void add(qint64 number, const std::vector<Gram>& grams);
    bool isEmpty() const { return m_pairs.empty(); }
    void clear();

    /** The smallest number added; the rows' numbers are kept relative to it. */
    qint64 baseNumber() const { return m_base; }

    struct Row
    {
        int bucket = 0;
        /** Seven-bit bytes only, so the row survives any text conversion. */
        QByteArray postings;
    };
    /** The segment's rows, none longer than @p maxBytes. */
    std::vector<Row> encode(int maxBytes) const;

private:
    std::vector<std::pair<Gram, qint64>> m_pairs;
    qint64 m_base = -1;
};

/**
 * Appends to @p numbers the message numbers that one encoded row (of a
 * segment with base @p base) lists for @p gram, in increasing order. A
 * malformed row yields what could be read before the fault.
 */
void appendPostings(const QByteArray& postings, qint64 base, Gram gram,
                    std::vector<qint64>& numbers);

} // namespace GramIndex
