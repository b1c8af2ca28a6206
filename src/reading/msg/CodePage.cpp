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
        return "Big5";
    case 949:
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
    if (codePage >= 1250 && codePage <= 1258)
        return "windows-" + QByteArray::number(codePage);
    if (codePage >= 28591 && codePage <= 28606)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
    return {};
}

QString CodePage::decode(const QByteArray& bytes, int codePage)
{
    QByteArray name = decoderName(codePage);
    if (name.isEmpty())
        name = "windows-1252";
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder("windows-1252");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}
