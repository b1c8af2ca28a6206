#pragma once

#include "store/GramIndex.h"
#include "store/SearchFilter.h"

#include <QSqlDatabase>
#include <QString>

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
bool writeSegment(QSqlDatabase& db, const GramIndex::SegmentBuilder& segment, QString* error);

/**
 * When the store holds more than @p most segments of postings, rewrites
 * them as one, in a transaction of its own: a search then reads one row
 * per bucket instead of one per segment. False with @p error when that
 * fails; the segments are then as they were.
 */
bool mergeSegments(QSqlDatabase& db, int most, QString* error);

/** The segments a store may gather before an import or `index` merges them. */
constexpr int MostSegments = 64;

/**
 * The numbers of the messages the index cannot rule out for @p criteria,
 * sorted (messages without a number come on top of these); nothing when
 * the index cannot narrow the search at all.
 */
std::optional<std::vector<qint64>> candidates(const QSqlDatabase& db,
                                              const SearchFilter::Criteria& criteria);

/** More candidates than this are not listed in the select: the search then reads as it would
 * without the index. */
constexpr int MaxListedCandidates = 6000;

/**
 * A condition on MAIL_SEARCH_VIEW's rows, without bound values, that keeps every
 * row the search @p criteria can match and leaves out numbered messages
 * whose grams rule a match out. Empty when the index cannot narrow the
 * search: no index, no text condition it can use, or too many candidates.
 */
QString narrowingClause(const QSqlDatabase& db, const SearchFilter::Criteria& criteria);

} // namespace GramSearch
