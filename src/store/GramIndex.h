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
 * A posting also tells which characters follow the gram in the message, as
 * a six-bit mask of the characters' hashes (nextMask()). A pattern's run
 * "abc" then asks for the messages holding "ab" followed by a character
 * whose bit is that of "c": nearly as selective as three-character grams,
 * at one byte per posting.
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

/** The bit of @p unit in a posting's mask of following characters. */
constexpr quint8 nextMask(char16_t unit)
{
    return quint8(1u << (((quint32(unit) * 2654435761u) >> 16) % 6));
}

/** A gram with the mask of the characters following it, as messageGrams() gives them. */
constexpr Gram withMask(Gram gram, quint8 mask)
{
    return gram | (Gram(mask) << 40);
}
constexpr Gram gramOf(Gram gramWithMask)
{
    return gramWithMask & ((Gram(1) << 40) - 1);
}
constexpr quint8 maskOf(Gram gramWithMask)
{
    return quint8(gramWithMask >> 40);
}

/** Buckets per segment. */
constexpr int BucketCount = 1024;
int bucketOf(Gram gram);

/**
 * The distinct grams of one message's body, subject and sender name, in no
 * order, each with the mask of the characters that follow it (withMask()).
 */
std::vector<Gram> messageGrams(QStringView body, QStringView subject, QStringView sender);

/**
 * The grams every text that LIKE @p likePattern matches must contain: those
 * of each run of characters between the wildcards "%" and "_". Sorted and
 * distinct; empty when the pattern has no literal character.
 */
std::vector<Gram> requiredGrams(Field field, QStringView likePattern);

/** A gram a pattern needs, and the bits its postings' masks must have. */
struct Probe
{
    Gram gram = 0;
    quint8 mask = 0;
    bool operator==(const Probe&) const = default;
};

/**
 * What every text that LIKE @p likePattern matches must hold: the grams of
 * requiredGrams(), each bigram with the bit of every character that follows
 * it inside a run. Sorted by gram.
 */
std::vector<Probe> requiredProbes(Field field, QStringView likePattern);

/** Collects the grams of numbered messages and encodes them as a segment's rows. */
class SegmentBuilder
{
public:
    /** Adds message @p number (greater than any added before) holding @p grams
     *  (with or without masks of following characters). */
    void add(qint64 number, const std::vector<Gram>& grams);
    /** Adds one posting, in any order (for rewriting segments). */
    void addPosting(Gram gram, qint64 number, quint8 mask);
    bool isEmpty() const { return m_count == 0; }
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
    // Per bucket: the gram, and the number shifted left by eight bits with
    // the mask in them.
    std::vector<std::vector<std::pair<Gram, quint64>>> m_buckets;
    size_t m_count = 0;
    qint64 m_base = -1;
};

/**
 * Appends to @p numbers the message numbers that one encoded row (of a
 * segment with base @p base) lists for @p gram with every bit of @p mask
 * among the following characters, in increasing order. A malformed row
 * yields what could be read before the fault, and false: the numbers are
 * then not all there.
 */
bool appendPostings(const QByteArray& postings, qint64 base, Gram gram,
                    std::vector<qint64>& numbers, quint8 mask = 0);

/** One posting of an encoded row. */
struct Posting
{
    Gram gram = 0;
    qint64 number = 0;
    quint8 mask = 0;
};

/** Appends every posting of one encoded row to @p postings; false when the row is damaged. */
bool decodeRow(const QByteArray& row, qint64 base, std::vector<Posting>& postings);

} // namespace GramIndex
