#pragma once

#include <QString>

/**
 * @short The two working files of one decryption in the "mail_dat" folder.
 *
 * `MLItemFileStr` is the input handed to GnuPG, `DcrMLItemFileStr` the file
 * GnuPG writes: "Dcr_" + the input's name with its extension changed to
 * ".txt". Names that come from a message are reduced to a plain file name
 * first, so nothing is ever written outside the working folder.
 */
struct GpgWorkFiles
{
    QString MLItemFileStr;
    QString DcrMLItemFileStr;

    /** The working files for the item @p name in @p mailDatDir. */
    static GpgWorkFiles forName(const QString& mailDatDir, const QString& name);

    /**
     * The input name of a decryption during a read. It is the file name last
     * chosen in the open dialog; when nothing was chosen there, the name of
     * the message file being read; when neither gives a name, "PGP_Message".
     * A name whose input or output would fall on the message file being read
     * or on its working copy (`awk_MessageFile`) gets "PGP_" put in front
     * until it no longer does, because the decryption deletes its input.
     */
    static QString readInputName(const QString& mailDatDir, const QString& openDialogFile,
                                 const QString& messagePath, const QString& awkMessageFile);

    /**
     * A name from a message reduced to a plain file name: the part after the
     * last "/" or "\", without control characters; empty, "." and ".."
     * become @p fallback.
     */
    static QString plainFileName(const QString& name, const QString& fallback);

    /** Delphi's ChangeFileExt: the extension from the last dot on replaced (or added). */
    static QString changeExtension(const QString& name, const QString& extension);
};
