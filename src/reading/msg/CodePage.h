#pragma once

#include <QByteArray>
#include <QString>

/**
 * Windows code page numbers as found in Outlook items (message code page,
 * Internet code page, RTF \ansicpg) turned into text.
 */
namespace CodePage {

/** The decoder name for @p codePage, or an empty name when it is unknown. */
QByteArray decoderName(int codePage);

/**
 * Decodes @p bytes in @p codePage. An unknown code page falls back to
 * windows-1252, the code page of items that name none.
 */
QString decode(const QByteArray& bytes, int codePage);

} // namespace CodePage
