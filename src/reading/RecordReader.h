#pragma once

#include "reading/BibliographicRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class MimeMessage;
class ParameterTable;

/**
 * @short The header half of reading an Internet message: the eight fields.
 *
 * Each field is taken by its own step, and a failing step empties only its
 * own field. The functions are public so the steps can be checked one by one.
 */
namespace RecordReader {

/** Number of configured mail accounts ("MailAccount1" .. "MailAccount10"). */
constexpr int AccountCount = 10;

/**
 * Fills Edit1 to Edit8 of @p record from @p message. @p accounts are the
 * values of MailAccount1..10 in order ("Name <address>" each; empty ones
 * never match). Leaves body and MDatType alone.
 */
void readHeaderFields(const MimeMessage& message, const QStringList& accounts,
                      BibliographicRecord& record);

/** The values of MailAccount1..10 as stored ("Dummy Data" reads as empty). */
QStringList mailAccounts(const ParameterTable& parameters);

/** Two-digit month number of an English month name ("Sept" gives "09"); "0" when unknown. */
QString MonthNumber(const QString& monthName);

/** The record's date text: "yyyy/MM/dd HH:mm:ss", or "yyyy/MM/dd" at midnight. */
QString formatDate(const QDateTime& dateTime);

/**
 * The received date from an "X-Apparently-To" value: the last ";" piece,
 * read as "weekday day month year time ...", time as written (no zone
 * shift). Empty when the value is empty, has fewer than five items, or does
 * not convert.
 */
QString dateFromApparentlyTo(const QString& value);

/** Edit4: the sender name without enclosing apostrophes or full-width brackets. */
QString senderName(const QString& displayName);

/** Edit6 from the raw To value (before account mapping). */
QString recipientName(const QString& to);

/** Edit7 from the raw To value. */
QString recipientAddress(const QString& to);

/**
 * Edit6 after the account mapping: the display name of the first account
 * holding "<address>", searched by Edit7 when Edit6 is empty, or by Edit6
 * itself when it holds an address.
 */
QString mapAccountName(const QString& edit6, const QString& edit7, const QStringList& accounts);

/**
 * Decodes the encoded words (RFC 2047, B and Q) in @p text; text between
 * adjacent encoded words that is only blanks is dropped, other text is kept.
 */
QString decodeEncodedWords(const QString& text);

} // namespace RecordReader
