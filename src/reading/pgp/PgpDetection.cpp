/*
 * Pure tests that spot OpenPGP data. They look for the armour line in plain-text lines or a
 * header, check the first packet of binary data, and read the extension or wording of an
 * attachment caption for the enabling rules of the two lists. detectInlineArmour also supplies the
 * charset rule that armouredFileIsJis reuses, and extensionOf serves every caption test.
 */
#include "reading/pgp/PgpDetection.h"

const QString PgpDetection::ArmourLine = QStringLiteral("-----BEGIN PGP MESSAGE-----");

namespace {

const QString Iso2022Jp = QStringLiteral("iso-2022-jp");

bool mentionsJis(const QStringList& lines, int index)
{
    // An index out of range is answered false, so the look-ahead past the last line needs no
    // checks of its own.
    return index >= 0 && index < lines.size() &&
           lines[index].contains(Iso2022Jp, Qt::CaseInsensitive);
}

} // namespace

bool PgpDetection::containsArmour(const QString& text)
{
    return text.contains(ArmourLine, Qt::CaseInsensitive);
}

PgpDetection::InlineArmour PgpDetection::detectInlineArmour(const QStringList& lines)
{
    InlineArmour result;
    for (int i = 0; i < lines.size(); ++i) {
        if (!containsArmour(lines[i]))
            continue;
        result.found = true;
        result.line = i;
        result.JISFlg = mentionsJis(lines, i + 1) || mentionsJis(lines, i + 2);
        // Only the first armour line counts; later ones change nothing.
        break;
    }
    return result;
}

bool PgpDetection::isArmouredFile(const QString& headerText)
{
    return containsArmour(headerText);
}

QStringList PgpDetection::armouredFileLines(const QStringList& headerLines,
                                            const QStringList& bodyLines)
{
    QStringList out;
    for (const QString& line : headerLines) {
        if (containsArmour(line))
            out << line;
    }
    // Example: the header lines "-----BEGIN PGP MESSAGE-----" and "Version: x" give the armour
    // line, then an empty line, then the body.
    out << QString();
    out << bodyLines;
    return out;
}

bool PgpDetection::armouredFileIsJis(const QStringList& headerLines)
{
    return detectInlineArmour(headerLines).JISFlg;
}

bool PgpDetection::isBinaryEncrypted(const QByteArray& head)
{
    if (head.isEmpty())
        return false;
    const auto first = static_cast<unsigned char>(head[0]);
    // Every OpenPGP packet header has its top bit set; without it the data is not a packet.
    if ((first & 0x80) == 0)
        return false;
    int tag;
    // Example: 0x85 is the old format with tag (0x85 >> 2) & 0x0f = 1, and 0xC3 is the new format
    // with tag 3.
    if (first & 0x40)
        tag = first & 0x3f; // new packet format
    else
        tag = (first >> 2) & 0x0f; // old packet format
    // 1: public-key encrypted session key, 3: symmetric-key encrypted session key.
    return tag == 1 || tag == 3;
}

QString PgpDetection::extensionOf(const QString& fileName)
{
    const int slash =
        qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot before the last separator belongs to a folder: "a.d/file" has no extension, and
    // "a.tar.gz" gives ".gz".
    if (dot <= slash)
        return QString();
    return fileName.mid(dot);
}

PgpDetection::FirstListCommands PgpDetection::firstListCommands(const QString& caption)
{
    const QString ext = extensionOf(caption);
    FirstListCommands c;
    // These are substring tests on the extension, so ".ascii" counts as "asc". For example,
    // "x.asc" opens and decrypts, "encrypted" alone only decrypts, and "x.dat" gets neither.
    if (caption.contains(QLatin1String("encrypted"), Qt::CaseInsensitive) ||
        ext.contains(QLatin1String("asc"), Qt::CaseInsensitive)) {
        c.OpenWith = ext.contains(QLatin1String("asc"), Qt::CaseInsensitive);
        c.GnuPG = true;
    } else if (ext.contains(QLatin1String("gpg"), Qt::CaseInsensitive) ||
               ext.contains(QLatin1String("pgp"), Qt::CaseInsensitive)) {
        c.OpenWith = false;
        c.GnuPG = true;
    } else {
        c.OpenWith = !ext.contains(QLatin1String("dat"), Qt::CaseInsensitive);
        c.GnuPG = false;
    }
    return c;
}

bool PgpDetection::firstListDoubleClickDecrypts(const QString& caption)
{
    const QString ext = extensionOf(caption);
    return ext.contains(QLatin1String("asc"), Qt::CaseInsensitive) ||
           ext.contains(QLatin1String("gpg"), Qt::CaseInsensitive) ||
           ext.contains(QLatin1String("pgp"), Qt::CaseInsensitive) ||
           caption.contains(QLatin1String("encrypted"), Qt::CaseInsensitive);
}

bool PgpDetection::secondListOpenable(const QString& caption)
{
    // Unlike the first list, these tests compare whole extensions; a caption without an extension
    // is openable but not encrypted.
    const QString ext = extensionOf(caption).toUpper();
    return ext != QLatin1String(".ASC") && ext != QLatin1String(".DAT") &&
           ext != QLatin1String(".GPG") && ext != QLatin1String(".PGP");
}

bool PgpDetection::secondListEncrypted(const QString& caption)
{
    const QString ext = extensionOf(caption).toUpper();
    return ext == QLatin1String(".ASC") || ext == QLatin1String(".GPG") ||
           ext == QLatin1String(".PGP");
}
