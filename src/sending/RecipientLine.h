#pragma once

#include <QString>

/**
 * @short One entry of the recipient list taken apart: address, display
 * name and the charset the entry asks for.
 */
struct RecipientLine
{
    QString address;
    QString displayName;
    /** "UTF-8", "ISO-2022-JP" or empty when the entry asks for none. */
    QString charset;

    bool operator==(const RecipientLine&) const = default;
};

/**
 * Takes a recipient-list entry apart.
 *
 * The entry is cut into tokens at commas and at blanks or control
 * characters outside double quotes (a right double quotation mark counts as
 * a plain one); a quoted token keeps its blanks and commas, and a doubled
 * quote inside it is one quote. The last token is the address: an option
 * ">U" (UTF-8) or ">J" (ISO-2022-JP) written inside it is taken out, then
 * every bracket, colon, semicolon, slash and backslash, half or full width.
 * The tokens before it, trimmed and joined without a separator and
 * without apostrophes, are the display name.
 */
RecipientLine ParseRecipientLine(const QString& line);

/** @p text without characters up to U+0020 at either end (an ideographic
 *  space is kept). */
QString trimBlanks(const QString& text);
