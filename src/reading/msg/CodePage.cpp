/*
 * Converts Windows code page numbers, locale ids and RTF font charsets into code pages, and code
 * pages into text. decoderName maps a code page to a name for QStringDecoder, and decode uses it
 * with windows-1252 as the fallback for unknown or unsupported pages. fromLocale, ansiOfInternet
 * and fromRtfCharset return code page numbers, with 0 meaning none; passing 0 to decode gives
 * windows-1252.
 */
#include "reading/msg/CodePage.h"

#include <QStringDecoder>

QByteArray CodePage::decoderName(int codePage)
{
    switch (codePage) {
    case 932:
        return "Shift_JIS";
    case 50220:
    case 50221:
    case 50222:
        return "ISO-2022-JP";
    case 51932:
    case 20932:
        return "EUC-JP";
    case 936:
        return "GBK";
    case 54936:
        return "GB18030";
    case 950:
        return "windows-950";
    case 949:
        return "windows-949"; // EUC-KR and the Hangul beyond it
    case 51949:
        return "EUC-KR";
    case 50225:
        return "ISO-2022-KR";
    case 874:
        return "windows-874";
    case 20127:
        return "US-ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 65001:
        return "UTF-8";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 437:
        return "IBM437";
    case 850:
        return "IBM850";
    case 866:
        return "IBM866";
    case 10000:
        return "macintosh";
    default:
        break;
    }
    // The Windows single-byte pages 1250 to 1258 share one naming pattern, so 1251 gives
    // "windows-1251".
    if (codePage >= 1250 && codePage <= 1258)
        return "windows-" + QByteArray::number(codePage);
    // ISO-8859 pages are numbered from 28590, so 28595 gives "ISO-8859-5" and 28605 gives
    // "ISO-8859-15".
    if (codePage >= 28591 && codePage <= 28606)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
    // Unknown pages, including 1361 from fromRtfCharset, give an empty name.
    return {};
}

QString CodePage::decode(const QByteArray& bytes, int codePage)
{
    QByteArray name = decoderName(codePage);
    // An empty name and a name the decoder does not support both end in windows-1252; Latin-1 is
    // the last resort if even that is unavailable.
    if (name.isEmpty())
        name = "windows-1252";
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder("windows-1252");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

int CodePage::fromLocale(quint32 lcid)
{
    // The low ten bits of a locale id hold the primary language, so 0x0411 gives 0x11 and then
    // 932.
    const quint32 language = lcid & 0x3FF;
    switch (language) {
    case 0x00:
        return 0;
    case 0x11: // Japanese
        return 932;
    case 0x12: // Korean
        return 949;
    case 0x04: // Chinese: Taiwan, Hong Kong and Macao write Big5
        // Only the listed Chinese ids take Big5 (950); any other, such as 0x0804, takes 936.
        return (lcid == 0x0404 || lcid == 0x0C04 || lcid == 0x1404 || lcid == 0x7C04) ? 950 : 936;
    case 0x1E: // Thai
        return 874;
    case 0x2A: // Vietnamese
        return 1258;
    case 0x0D: // Hebrew
        return 1255;
    case 0x01: // Arabic
    case 0x20: // Urdu
    case 0x29: // Persian
        return 1256;
    case 0x08: // Greek
        return 1253;
    case 0x1F: // Turkish
        return 1254;
    case 0x2C: // Azerbaijani and Uzbek: Latin or Cyrillic script
    case 0x43:
        // The id shifted right by ten is the sublanguage, and 2 is the Cyrillic variant: 0x082C
        // gives 1251 and 0x042C gives 1254.
        return (lcid >> 10) == 2 ? 1251 : 1254;
    case 0x25: // Estonian, Latvian, Lithuanian
    case 0x26:
    case 0x27:
        return 1257;
    case 0x02: // Bulgarian
    case 0x19: // Russian
    case 0x22: // Ukrainian
    case 0x23: // Belarusian
    case 0x2F: // Macedonian
    case 0x3F: // Kazakh
    case 0x40: // Kyrgyz
    case 0x44: // Tatar
    case 0x50: // Mongolian
        return 1251;
    case 0x1A: // Croatian, Serbian, Bosnian: the Cyrillic variants
        // Only the listed Cyrillic-script ids take 1251; any other id of this language, such as
        // 0x041A, takes 1250.
        return (lcid == 0x0C1A || lcid == 0x1C1A || lcid == 0x201A || lcid == 0x281A ||
                lcid == 0x301A)
                   ? 1251
                   : 1250;
    case 0x05: // Czech
    case 0x0E: // Hungarian
    case 0x15: // Polish
    case 0x18: // Romanian
    case 0x1B: // Slovak
    case 0x24: // Slovenian
    case 0x1C: // Albanian
        return 1250;
    default:
        // Languages not listed, English among them, take 1252.
        return 1252;
    }
}

int CodePage::ansiOfInternet(int codePage)
{
    // Internet encodings map to the ANSI page of their script; the ANSI pages listed below, and
    // 1250 to 1258, map to themselves.
    switch (codePage) {
    case 50220:
    case 50221:
    case 50222:
    case 51932:
    case 20932:
        return 932;
    case 51949:
    case 50225:
        return 949;
    case 52936: // HZ
    case 20936:
        return 936;
    case 20866:
    case 21866:
    case 28595:
        return 1251;
    case 28591:
    case 28605:
    case 20127:
        return 1252;
    case 28592:
        return 1250;
    case 28594:
    case 28603:
        return 1257;
    case 28597:
        return 1253;
    case 28598:
        return 1255;
    case 28599:
        return 1254;
    case 28596:
        return 1256;
    case 932:
    case 936:
    case 949:
    case 950:
    case 874:
        return codePage;
    default:
        break;
    }
    if (codePage >= 1250 && codePage <= 1258)
        return codePage;
    // Other pages, such as UTF-8 (65001), have no ANSI page and give 0.
    return 0;
}

int CodePage::fromRtfCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        // Charsets 1 and 2 and unknown numbers land here and give 0.
        return 0;
    }
}
