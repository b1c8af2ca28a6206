#pragma once

#include "reading/pgp/GpgWorkFiles.h"
#include "reading/pgp/PgpMessageAccess.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class GpgRunner;
class GpgView;
class ParameterTable;
class Prompts;

/**
 * @short Decryption of OpenPGP content through GnuPG, during a read and from
 * the attachment lists.
 *
 * The decryptor writes the armoured data to a working file in "mail_dat",
 * runs GnuPG on it through a GpgRunner (which waits, with the 75-second
 * warning), and turns GnuPG's output file into text for the views or for a
 * save file. Both working files are deleted by the completion step; after a
 * time-out they stay in "mail_dat" until the folder is removed.
 *
 * Messages go through Prompts, window effects of the list commands through a
 * GpgView, and everything that needs the MIME reader through a
 * PgpMessageAccess, so the decryptor has no widgets and no MIME code.
 */
class GpgDecryptor
{
public:
    GpgDecryptor(ParameterTable& parameters, Prompts& prompts, GpgRunner& runner,
                 const QString& mailDatDir);

    QString mailDatDir() const { return m_mailDatDir; }

    /** Receives the status texts of a decryption during a read (third status panel). */
    void setReadStatusSink(std::function<void(const QString&)> sink)
    {
        m_readStatus = std::move(sink);
    }

    // Decryption during a read -------------------------------------------

    /** The result of a decryption during a read. */
    struct ReadResult
    {
        enum class Outcome
        {
            Decrypted,  ///< GnuPG wrote output; `text` holds it
            NoOutput,   ///< GnuPG ended (or could not start) without output
            TimedOut,   ///< the wait ended with the time-out warning
            NoGpgPath,  ///< the path message was shown; the read ends here
            WriteFailed ///< the input file could not be written (error shown)
        };
        Outcome outcome = Outcome::NoOutput;
        /** The decrypted text for the text view (line ends "\n"); empty without output. */
        QString text;
        /** The charset used: ISO-2022-JP when set, else UTF-8. */
        bool JISFlg = false;
        GpgWorkFiles files;

        /** Only a missing GnuPG path ends the read; otherwise it goes on to `MDatType` 3. */
        bool readGoesOn() const { return outcome != Outcome::NoGpgPath; }
    };

    /**
     * Decrypts a plain-text part holding an armoured message (detected with
     * PgpDetection::detectInlineArmour, which also gives @p JISFlg). The part's
     * lines are written to "mail_dat"/@p inputName (see
     * GpgWorkFiles::readInputName) and GnuPG's output is decoded as
     * ISO-2022-JP or UTF-8. A missing path shows "GPG2.exeのパス設定をしてください".
     */
    ReadResult decryptInlinePart(const QStringList& partLines, bool JISFlg,
                                 const QString& inputName);

    /**
     * Decrypts a file without parts that begins with the armour line:
     * @p headerText is the header block the MIME reader found, @p bodyLines
     * its body lines. The charset comes from the file's own armour headers
     * (PgpDetection::armouredFileIsJis). A missing path shows
     * "GPG.exeのパス設定をしてください".
     */
    ReadResult decryptArmouredFile(const QString& headerText, const QStringList& bodyLines,
                                   const QString& inputName);

    /**
     * The same for a reader that has built the armoured text itself
     * (PgpDetection::armouredFileLines) and taken @p JISFlg from the file's
     * header lines (PgpDetection::armouredFileIsJis).
     */
    ReadResult decryptArmouredLines(const QStringList& armouredLines, bool JISFlg,
                                    const QString& inputName);

    // Commands of the attachment lists ----------------------------------

    /** The state of the list a command works on. */
    using ListSelection = AttachmentSelection;

    enum class CommandOutcome
    {
        NothingSelected,  ///< no item selected: nothing to work on
        AlreadyDecrypted, ///< "復号済みです"
        NoWorkFile,       ///< "処理ファイルはありません）"
        NotGpgData,       ///< "このデータはGPG暗号化データではありません"
        NotEncryptedFile, ///< "暗号化ファイルではありません"
        NoGpgPath,        ///< "GPG.exeのパス設定をしてください"
        Completed,        ///< GnuPG ended and the completion step ran ("復号完了")
        TimedOut          ///< the time-out warning ended the wait ("復号完了")
    };

    struct CommandResult
    {
        CommandOutcome outcome = CommandOutcome::NothingSelected;
        GpgWorkFiles files;
        /** GnuPG wrote an output file. */
        bool outputFound = false;
        /** The file the decrypted text was saved to; empty when not saved. */
        QString savedTo;
    };

    /**
     * "GnuPG復号" on a first-list item: writes the attachment out, checks that
     * it is OpenPGP data, decrypts it and shows the decrypted message: its
     * attachments in the second list, its first plain-text part in the text
     * view and its first HTML part in the HTML view, or for content without
     * parts the reconstructed text.
     */
    CommandResult DecryptGpgA1(const ListSelection& firstList, PgpMessageAccess& mime,
                               GpgView& view);

    /**
     * "GnuPG復号して保存" on a first-list item: writes the item's attachment
     * to its working file, decrypts it and offers the decrypted text in the
     * save dialog (UTF-8). "処理ファイルはありません）" when there is nothing
     * to decrypt: no item, or no attachment behind it.
     */
    CommandResult SaveToDiskD1Gpg(const ListSelection& firstList, PgpMessageAccess& mime,
                                  GpgView& view);

    /**
     * "GnuPG復号して保存" on a second-list item (.asc, .gpg, .pgp): decrypts
     * it and offers the decrypted text in the save dialog; "処理ファイルは
     * ありません）" when no data stands behind the item. The output is
     * read on its own, so the decrypted message behind the second list stays
     * as it was.
     */
    CommandResult SaveToDiskD2Gpg(const ListSelection& secondList, PgpMessageAccess& mime,
                                  GpgView& view);

    // Completion steps as data ------------------------------------------

    /** What the display completion puts on screen. */
    struct Display
    {
        struct Item
        {
            QString caption;
            QString iconExtension;
            /** The decrypted message's part the item stands for. */
            int part = -1;
        };
        QList<Item> secondList;
        bool hasText = false;
        QString text;
        bool hasHtml = false;
        QString html;
    };

    /**
     * The display completion for decrypted @p content: each attachment part
     * becomes a second-list item (an "OpenPGP_signature" registers the icon
     * "dat"); the first "text/plain" part gives the text, the first
     * "text/html" part the HTML. Content without parts gives the
     * reconstruction (display variant).
     */
    static Display displayCompletion(const DecryptedContent& content, const QString& delimiter,
                                     bool removeLF);

    /**
     * The text a save completion writes: the lines of the first "text/plain"
     * part, or for content without parts the reconstruction (save variant).
     */
    static QStringList saveCompletionLines(const DecryptedContent& content,
                                           const QString& delimiter, bool removeLF);

    /** The icon a second-list item registers: "dat" for an OpenPGP signature, else its extension.
     */
    static QString secondListIcon(const QString& fileName);

    /** The save name proposed for @p caption: a plain, safe name with the extension ".txt". */
    static QString proposedSaveName(const QString& caption);

    /** Writes @p lines as UTF-8 with a byte-order mark, each line ended by CR LF. */
    static bool writeTextFile(const QString& path, const QStringList& lines,
                              QString* error = nullptr);

private:
    enum class Completion
    {
        Show,
        Save,
        SaveSecondList
    };

    QString usableGpgPath() const;
    QString delimiter();
    bool removeLF();
    DecryptedContent describeOutput(const QString& path, PgpMessageAccess& mime, bool keep);
    ReadResult decryptOnRead(const QStringList& lines, bool JISFlg, const QString& inputName,
                             const QString& pathMessage);
    /** Writes the attachment behind @p item to the input file; false when there is none. */
    bool writeWorkFile(const ListSelection& item, const GpgWorkFiles& files, PgpMessageAccess& mime,
                       bool (PgpMessageAccess::*save)(const AttachmentSelection&, const QString&));
    CommandResult testAndRun(const ListSelection& selection, const GpgWorkFiles& files,
                             bool armourTest, Completion completion, PgpMessageAccess& mime,
                             GpgView& view);
    void completeShow(const GpgWorkFiles& files, PgpMessageAccess& mime, GpgView& view,
                      CommandResult& result);
    void completeSave(const ListSelection& selection, const GpgWorkFiles& files,
                      Completion completion, PgpMessageAccess& mime, GpgView& view,
                      CommandResult& result);

    ParameterTable& m_parameters;
    Prompts& m_prompts;
    GpgRunner& m_runner;
    QString m_mailDatDir;
    std::function<void(const QString&)> m_readStatus;
};
