#include "store/GramIndex.h"

#include <QChar>

#include <algorithm>
#include <bit>

namespace GramIndex {

namespace {

constexpr quint64 kMix = 0x9E3779B97F4A7C15ull;

/** The grams of one message and their masks: open addressing, grows by doubling. */
class GramSet
{
public:
    explicit GramSet(size_t expected)
    {
        size_t capacity = 64;
        while (capacity < expected * 2)
            capacity *= 2;
        m_slots.assign(capacity, kEmpty);
        m_masks.assign(capacity, 0);
    }

    void insert(Gram gram, quint8 mask)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        place(gram, mask);
    }

    std::vector<Gram> take()
    {
        std::vector<Gram> grams;
        grams.reserve(m_size);
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i] != kEmpty)
                grams.push_back(withMask(m_slots[i], m_masks[i]));
        }
        return grams;
    }

private:
    // No gram has every bit set: the field tag takes two bits at most.
    static constexpr Gram kEmpty = ~Gram(0);

    void place(Gram gram, quint8 mask)
    {
        const size_t slotMask = m_slots.size() - 1;
        size_t slot = size_t((gram * kMix) >> 20) & slotMask;
        while (m_slots[slot] != kEmpty) {
            if (m_slots[slot] == gram) {
                m_masks[slot] |= mask;
                return;
            }
            slot = (slot + 1) & slotMask;
        }
        m_slots[slot] = gram;
        m_masks[slot] = mask;
        ++m_size;
    }

    void grow()
    {
        std::vector<Gram> old;
        std::vector<quint8> oldMasks;
        old.swap(m_slots);
        oldMasks.swap(m_masks);
        m_slots.assign(old.size() * 2, kEmpty);
        m_masks.assign(old.size() * 2, 0);
        m_size = 0;
        for (size_t i = 0; i < old.size(); ++i) {
            if (old[i] != kEmpty)
                place(old[i], oldMasks[i]);
        }
    }

    std::vector<Gram> m_slots;
    std::vector<quint8> m_masks;
    size_t m_size = 0;
};

/**
 * Unit @p i of @p units as the store keeps it: the text goes to the store
 * as UTF-8, where a surrogate without its partner becomes "?".
 */
char16_t storedUnit(const char16_t* units, qsizetype n, qsizetype i)
{
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF)
        return i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF ? u : u'?';
    if (u >= 0xDC00 && u <= 0xDFFF)
        return i > 0 && units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF ? u : u'?';
    return u;
}

void addText(Field field, QStringView text, GramSet& set)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    // Each unit is entered with the bit of the unit after it; each bigram
    // with that of the unit after its second.
    char16_t before = 0;   // two units back
    char16_t previous = 0; // one unit back
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = storedUnit(units, n, i);
        if (i > 0)
            set.insert(unigram(field, previous), nextMask(unit));
        if (i > 1)
            set.insert(bigram(field, before, previous), nextMask(unit));
        before = previous;
        previous = unit;
    }
    if (n > 0)
        set.insert(unigram(field, previous), 0);
    if (n > 1)
        set.insert(bigram(field, before, previous), 0);
}

// Postings are written as numbers of six bits per byte, the seventh bit
// telling that another byte follows, low bits first.
void putNumber(QByteArray& out, quint64 value)
{
    while (value >= 0x40) {
        out.append(char(0x40 | (value & 0x3F)));
        value >>= 6;
    }
    out.append(char(value));
}

bool getNumber(const QByteArray& in, qsizetype& pos, quint64& value)
{
    value = 0;
    for (int shift = 0; pos < in.size() && shift < 64; shift += 6) {
        const quint8 byte = quint8(in.at(pos++));
        value |= quint64(byte & 0x3F) << shift;
        if ((byte & 0x40) == 0)
            return (byte & 0x80) == 0;
    }
    return false;
}

// A gram's postings are cut into entries of at most this many numbers, so
// that an entry always fits into a row.
constexpr size_t kEntryNumbers = 1000;

} // namespace

int bucketOf(Gram gram)
{
    return int((gram * kMix) >> (64 - std::countr_zero(unsigned(BucketCount))));
}

std::vector<Gram> messageGrams(QStringView body, QStringView subject, QStringView sender)
{
    GramSet set(size_t(std::min<qsizetype>(body.size(), 1 << 16) + subject.size() + sender.size()));
    addText(Field::Body, body, set);
    addText(Field::Subject, subject, set);
    addText(Field::Sender, sender, set);
    return set.take();
}

std::vector<Probe> requiredProbes(Field field, QStringView pattern)
{
    std::vector<Probe> probes;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= pattern.size(); ++i) {
        const bool end = i == pattern.size() || pattern.at(i) == QLatin1Char('%') ||
                         pattern.at(i) == QLatin1Char('_');
        if (!end)
            continue;
        const QStringView run = pattern.mid(start, i - start);
        const char16_t* units = reinterpret_cast<const char16_t*>(run.utf16());
        const qsizetype n = run.size();
        if (n == 1)
            probes.push_back(Probe{unigram(field, storedUnit(units, n, 0)), 0});
        for (qsizetype k = 0; k + 1 < n; ++k)
            probes.push_back(
                Probe{bigram(field, storedUnit(units, n, k), storedUnit(units, n, k + 1)),
                      k + 2 < n ? nextMask(storedUnit(units, n, k + 2)) : quint8(0)});
        start = i + 1;
    }
    std::sort(probes.begin(), probes.end(),
              [](const Probe& a, const Probe& b) { return a.gram < b.gram; });
    // One probe per gram, asking for every character that follows it.
    std::vector<Probe> merged;
    for (const Probe& p : probes) {
        if (!merged.empty() && merged.back().gram == p.gram)
            merged.back().mask |= p.mask;
        else
            merged.push_back(p);
    }
    return merged;
}

std::vector<Gram> requiredGrams(Field field, QStringView pattern)
{
    std::vector<Gram> grams;
    for (const Probe& p : requiredProbes(field, pattern))
        grams.push_back(p.gram);
    return grams;
}

void SegmentBuilder::add(qint64 number, const std::vector<Gram>& grams)
{
    if (m_base < 0)
        m_base = number;
    if (m_buckets.empty())
        m_buckets.resize(BucketCount);
    for (Gram g : grams) {
        const Gram gram = gramOf(g);
        m_buckets[size_t(bucketOf(gram))].emplace_back(gram, (quint64(number) << 8) | maskOf(g));
    }
    m_count += grams.size();
}

void SegmentBuilder::addPosting(Gram gram, qint64 number, quint8 mask)
{
    if (m_base < 0 || number < m_base)
        m_base = number;
    if (m_buckets.empty())
        m_buckets.resize(BucketCount);
    m_buckets[size_t(bucketOf(gram))].emplace_back(gram, (quint64(number) << 8) | mask);
    ++m_count;
}

void SegmentBuilder::clear()
{
    m_buckets.clear();
    m_count = 0;
    m_base = -1;
}

std::vector<SegmentBuilder::Row> SegmentBuilder::encode(int maxBytes) const
{
    std::vector<Row> done;
    std::vector<std::pair<Gram, quint64>> pairs;
    QByteArray entry;
    for (size_t bucket = 0; bucket < m_buckets.size(); ++bucket) {
        if (m_buckets[bucket].empty())
            continue;
        // Bucket by bucket: small sorts, and each bucket's rows in turn.
        pairs = m_buckets[bucket];
        std::sort(pairs.begin(), pairs.end());
        QByteArray row;
        Gram lastGram = 0;
        for (size_t i = 0; i < pairs.size();) {
            const Gram gram = pairs[i].first;
            size_t end = i;
            while (end < pairs.size() && pairs[end].first == gram)
                ++end;
            for (size_t from = i; from < end; from += kEntryNumbers) {
                const size_t to = std::min(end, from + kEntryNumbers);
                // Entries: the gram (as a step from the row's previous
                // gram), the count, then each number as a step from the one
                // before (the first from the base) with the mask of
                // following characters in a byte of its own.
                auto encodeEntry = [&](Gram previous) {
                    entry.clear();
                    putNumber(entry, gram - previous);
                    putNumber(entry, to - from);
                    qint64 last = m_base;
                    for (size_t k = from; k < to; ++k) {
                        const qint64 number = qint64(pairs[k].second >> 8);
                        putNumber(entry, quint64(number - last));
                        entry.append(char(pairs[k].second & 0x3F));
                        last = number;
                    }
                };
                encodeEntry(row.isEmpty() ? 0 : lastGram);
                if (!row.isEmpty() && row.size() + entry.size() > maxBytes) {
                    done.push_back(Row{int(bucket), row});
                    row.clear();
                    encodeEntry(0);
                }
                row += entry;
                lastGram = gram;
            }
            i = end;
        }
        if (!row.isEmpty())
            done.push_back(Row{int(bucket), row});
    }
    return done;
}

namespace {

/**
 * Calls @p visit(gram, number, following) for every posting of one encoded
 * row, in order, until it returns false. False when the row is damaged.
 */
template <typename Visit> bool walkRow(const QByteArray& row, qint64 base, Visit visit)
{
    qsizetype pos = 0;
    Gram current = 0;
    while (pos < row.size()) {
        quint64 step = 0;
        quint64 count = 0;
        if (!getNumber(row, pos, step) || !getNumber(row, pos, count))
            return false;
        current += step;
        qint64 number = base;
        for (quint64 k = 0; k < count; ++k) {
            quint64 delta = 0;
            if (!getNumber(row, pos, delta) || pos >= row.size())
                return false;
            number += qint64(delta);
            if (!visit(current, number, quint8(quint8(row.at(pos++)) & 0x3F)))
                return true;
        }
    }
    return true;
}

} // namespace

bool appendPostings(const QByteArray& postings, qint64 base, Gram gram,
                    std::vector<qint64>& numbers, quint8 mask)
{
    if (postings.isEmpty())
        return false; // a row is never written empty
    // Entries are in increasing gram order: past the gram, nothing more.
    return walkRow(postings, base, [&](Gram current, qint64 number, quint8 following) {
        if (current == gram && (following & mask) == mask)
            numbers.push_back(number);
        return current <= gram;
    });
}

bool decodeRow(const QByteArray& row, qint64 base, std::vector<Posting>& postings)
{
    return walkRow(row, base, [&](Gram gram, qint64 number, quint8 mask) {
        postings.push_back(Posting{gram, number, mask});
        return true;
    });
}

} // namespace GramIndex
