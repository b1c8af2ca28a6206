#pragma once

#include "store/GramIndex.h"
#include "store/SearchFilter.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

/**
 * @short The search's candidate index in a store: writing postings, narrowing a search.
 *
 * A message is described by the index while its row carries a number
 * (Message_No); the numbers and the postings that describe them are written
 * in one transaction. A search asks the index which numbered messages could
 * match its text conditions and narrows the list's select to those and to
 * the rows without a number. The select keeps every condition of the
 * search, so its rows are exactly those of the plain search; the index only
 * spares reading the bodies of messages that cannot match.
 */
namespace GramSearch {

/** Whether the store open on @p db has the index (older stores do not). */
bool present(const QSqlDatabase& db);

/**
 * Reserves @p count consecutive message numbers; the first of them, or -1
 * with @p error set.
 */
qint64 reserveNumbers(QSqlDatabase& db, int count, QString* error);

/** The statement that gives one message its number: values number, message ID, date. */
extern const char* const kNumberMessage;

/**
 * Writes the postings of @p segment as a new segment, inside the
 * transaction open on @p db. False with @p error when a row is refused.
 */
bool writeSegment(QSqlDatabase& db, const GramIndex::SegmentBuilder& segment, QString* error,
                  int* segmentNo = nullptr);

/**
 * Gives the message just written under @p id and @p date its number and
 * writes its postings as a segment of its own (@p segmentNo), inside the
 * transaction open on @p db and a savepoint of its own: when anything
 * fails, the message stays without a number, which every search reads, and
 * the rest of the transaction is untouched.
 */
bool indexMessage(QSqlDatabase& db, const QVariant& id, const QDateTime& date,
                  const std::vector<GramIndex::Gram>& grams, int* segmentNo);

/**
 * When the store holds more than @p most segments of postings (with
 * @p smallerThan: more than @p most of less than that many bytes), rewrites
 * those as one, in a transaction of its own: a search then reads fewer rows
 * per bucket. False with @p error when that fails; the segments are then as
 * they were.
 */
bool mergeSegments(QSqlDatabase& db, int most, QString* error, qint64 smallerThan = 0);

/** The segments a store may gather before an import or `index` merges them. */
constexpr int MostSegments = 64;
/** Segments of single messages stored by the window: merged when this many of less than
 * SmallSegmentBytes gather. */
constexpr int MostSmallSegments = 16;
constexpr qint64 SmallSegmentBytes = 1 << 20;

/**
 * The numbers of the messages the index cannot rule out for @p criteria,
 * sorted (messages without a number come on top of these); nothing when
 * the index cannot narrow the search at all.
 */
std::optional<std::vector<qint64>> candidates(const QSqlDatabase& db,
                                              const SearchFilter::Criteria& criteria);

/** More candidates than this are not looked up one by one: the search then reads as it would
 * without the index. */
constexpr int MaxListedCandidates = 6000;
/** The same for a search without body keywords, whose rows cost little to compare. */
constexpr int MaxListedWithoutBody = 1000;
/** The longest text of steps POMKARI_CANDIDATES takes. */
constexpr int MaxStepsLength = 32000;

/**
 * The candidates of the search @p criteria as the store's procedure
 * POMKARI_CANDIDATES takes them: the steps between the sorted numbers,
 * separated by commas (empty: no numbered message can match). Nothing when
 * the index cannot narrow the search: no index, no text condition it can
 * use, or too many candidates. Rows without a number are candidates too;
 * the list reads them besides.
 */
std::optional<QString> candidateSteps(const QSqlDatabase& db,
                                      const SearchFilter::Criteria& criteria);

} // namespace GramSearch
