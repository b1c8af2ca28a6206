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
 * The Windows ANSI code page of the locale @p lcid (a Windows locale id,
 * as an item's message locale holds it), or 0 when the id names no
 * language.
 */
int fromLocale(quint32 lcid);

/**
 * The Windows ANSI code page of the script of an Internet code page
 * (ISO-2022-JP and EUC-JP give 932, ISO-8859-5 and KOI8-R give 1251, a
 * Windows code page gives itself), or 0 when there is none.
 */
int ansiOfInternet(int codePage);

/**
 * The code page of the Windows charset number @p charset of an RTF font
 * table (\fcharset): 0 (ANSI) is 1252, 128 (Shift_JIS) 932, 129 (Hangul)
 * 949, 134 (GB2312) 936 and so on; 0 for the charsets that mean "the
 * document's own" (1 default, 2 symbol) and for unknown numbers.
 */
int fromRtfCharset(int charset);

/**
 * Decodes @p bytes in @p codePage. An unknown code page falls back to
 * windows-1252, the code page of items that name none.
 */
QString decode(const QByteArray& bytes, int codePage);

} // namespace CodePage
