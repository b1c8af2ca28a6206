#pragma once

#include "reading/BibliographicRecord.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class DmLdb;
class Prompts;

/**
 * @short Stores the message now shown: the command "DB更新".
 *
 * Writes the index row (the eight fields, the two type codes, the body) into
 * Message_IdxTbl and the message file into Message_DatTBL. An existing
 * message with the same ID and date is overwritten (insert, and update when
 * the insert is refused). The file is read before anything is written, and
 * both rows are written in one transaction: a failure leaves the store as it
 * was, never an index row without its data row.
 */
class MessageStorer
{
public:
    /** What the command takes from the main window. */
    struct Input
    {
        BibliographicRecord record;
        /** The file the user opened. */
        QString MessageFile;
        /** The working copy in mail_dat, empty when the message was read
         *  straight from MessageFile. */
        QString awk_MessageFile;
    };

    enum class Result
    {
        Refused,        ///< blank message ID: nothing written
        BadDate,        ///< received date not convertible: nothing written
        FileUnreadable, ///< the message file cannot be read: nothing written
        IndexRowFailed, ///< index row refused: nothing written
        DataRowFailed,  ///< data row refused: nothing written
        Stored,         ///< both rows written
    };

    /** Whether the command leaves DBUpdate enabled afterwards. */
    enum class Command
    {
        Unchanged,
        Enabled,
        Disabled
    };

    struct Outcome
    {
        Result result = Result::Refused;
        Command DBUpdate = Command::Unchanged;
        /** The third status panel's text after the command. */
        QString status;
    };

    /**
     * Runs the command. Errors are shown through @p prompts with the
     * program's texts; @p setStatus receives the status texts as they change
     * (the last one is also in the outcome). After Stored the caller opens
     * the list when ReconnectFlg is set and the list is closed.
     */
    static Outcome DBUpdate(DmLdb& store, const Input& input, Prompts& prompts,
                            const std::function<void(const QString&)>& setStatus = {});

    /**
     * Converts a received date with the fixed format "yyyy/mm/dd hh:nn:ss":
     * "/" between date parts, ":" between time parts, the time optional
     * (midnight), seconds optional, no time-zone conversion.
     */
    static std::optional<QDateTime> convertDate(const QString& text);

    /** The stored file: the working copy when it exists, else the opened file. */
    static QString storedFile(const Input& input);
    /** "1" for ".eml", "2" for ".msg", "0" otherwise, any letter case. */
    static QString fileTypeCode(const QString& extension);
    /** The extension after the last dot of the file name, dot included. */
    static QString fileExtension(const QString& path);
    /** The body as the text view gives it: lines separated by CR LF. */
    static QString bodyText(const QString& body);
    /** The first character of the decimal text of MDatType. */
    static QString dataTypeCode(int MDatType);
    /**
     * A text as its column stores it: an empty text is '' and never NULL,
     * whether or not a reader ever set it (a NULL field would match no
     * search pattern, not even "*").
     */
    static QVariant storedText(const QString& text);

    static const char* const kInsertIdx;
    static const char* const kUpdateIdx;
    static const char* const kInsertDat;
    static const char* const kUpdateDat;
};
