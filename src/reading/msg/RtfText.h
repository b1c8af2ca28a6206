#pragma once

#include <QByteArray>
#include <QString>

/**
 * Text out of the RTF body of an Outlook item: the plain text a reader
 * sees, and the HTML an RTF body carries when it was made from HTML
 * (\fromhtml1, the HTML tags kept in \*\htmltag groups).
 */
namespace RtfText {

/** True when @p rtf is an encapsulation of HTML. */
bool holdsHtml(const QByteArray& rtf);

/**
 * The visible text of @p rtf, paragraphs ended by CR LF. For an RTF made
 * from HTML it is the text of that HTML.
 */
QString toText(const QByteArray& rtf);

/** The HTML encapsulated in @p rtf, or an empty text when it holds none. */
QString toHtml(const QByteArray& rtf);

/**
 * The visible text of @p html: no head, style or script; line breaks for
 * breaks, paragraphs, blocks and rows; entities decoded; runs of blanks
 * inside a line made one.
 */
QString htmlToText(const QString& html);

} // namespace RtfText
