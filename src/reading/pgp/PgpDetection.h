#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/**
 * @short Recognising OpenPGP content in messages and attachment names.
 *
 * Everything here is a pure function of its arguments: the readers call it
 * on a plain-text part or on the header of a part-less file, the attachment
 * lists call it on an item's caption to decide which commands apply.
 */
class PgpDetection
{
public:
    /** The armour line every detection looks for (in any letter case). */
    static const QString ArmourLine;

    /** True when @p text contains the armour line, without regard to case. */
    static bool containsArmour(const QString& text);

    /** What the walk over a plain-text part found. */
    struct InlineArmour
    {
        /** A line holds the armour line: the part is OpenPGP data. */
        bool found = false;
        /** The decrypted text is ISO-2022-JP (the `JISFlg` of the read). */
        bool JISFlg = false;
        /** Index of the armour line, -1 when not found. */
        int line = -1;
    };

    /**
     * Walks the lines of a plain-text part. At the first line holding the
     * armour line, the text is taken for ISO-2022-JP when the next line, or
     * else the line after it, mentions "iso-2022-jp" (an armour header such
     * as "Charset: ISO-2022-JP"); a line that does not exist mentions nothing.
     */
    static InlineArmour detectInlineArmour(const QStringList& lines);

    /**
     * A message without parts is an armoured file when the header block the
     * MIME reader found holds the armour line (the file begins with it).
     */
    static bool isArmouredFile(const QString& headerText);

    /**
     * The armoured text handed to GnuPG for an armoured file: the header
     * lines that hold the armour line, one empty line, then the body lines.
     * Other header lines (armour headers such as "Version:") are left out.
     */
    static QStringList armouredFileLines(const QStringList& headerLines,
                                         const QStringList& bodyLines);

    /**
     * The charset rule of an armoured file: ISO-2022-JP when its own armour
     * headers say so, by the same look-ahead as an inline part (the line
     * after the armour line or the one after that), otherwise UTF-8. The rule
     * depends on the file alone, never on an earlier read.
     */
    static bool armouredFileIsJis(const QStringList& headerLines);

    /**
     * True when @p head (the first bytes of a file) starts with a binary
     * OpenPGP encrypted message: a public-key or symmetric-key encrypted
     * session key packet, in the old or the new packet format.
     */
    static bool isBinaryEncrypted(const QByteArray& head);

    /** Commands that apply to the selected item of the first list. */
    struct FirstListCommands
    {
        bool OpenWith = true;
        /** `DecryptGpg` and `SaveToDiskDGpg` together with their menu items. */
        bool GnuPG = false;
    };

    /**
     * Enabling rules for a selected first-list item: a caption with
     * "encrypted" or an extension with "asc" enables both GnuPG commands (and
     * opening only for "asc"); an extension with "gpg" or "pgp" enables them
     * but not opening; anything else disables them and allows opening unless
     * the extension contains "dat". All tests ignore letter case.
     */
    static FirstListCommands firstListCommands(const QString& caption);

    /** A double click on a first-list item decrypts instead of opening. */
    static bool firstListDoubleClickDecrypts(const QString& caption);

    /** A second-list item can be opened: its extension is none of .ASC .DAT .GPG .PGP. */
    static bool secondListOpenable(const QString& caption);

    /** A second-list item can be decrypted: its extension is .ASC, .GPG or .PGP. */
    static bool secondListEncrypted(const QString& caption);

    /** The extension of a file name, dot included; empty when there is none. */
    static QString extensionOf(const QString& fileName);
};
