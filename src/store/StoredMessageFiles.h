#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class DmLdb;
class Prompts;

/**
 * @short Retrieving, deleting and exporting stored messages.
 *
 * A stored message is addressed by its message ID and received date-time.
 * Its file is written back into the working folder "mail_dat" under the
 * stored file name reduced to a plain file name, so a name from the store
 * never chooses another folder. Deleting removes both rows in one
 * transaction.
 */
class StoredMessageFiles
{
public:
    static const char* const kSelectDat;
    static const char* const kDeleteDat;
    static const char* const kDeleteIdx;

    struct Retrieved
    {
        /** Message_FileName and Message_FileExt as stored. */
        QString fileName;
        QString fileExt;
        /** The working copy written: data folder/mail_dat/plain file name. */
        QString awk_MessageFile;
    };

    /**
     * Reads the data row and writes its file into @p dataFolder's working
     * folder, replacing a file of that name. On failure shows the error and
     * returns nothing: the database error + "\r\n" +
     * "データベースファイルを設定してください", or the file error (also when
     * the message has no data row).
     */
    static std::optional<Retrieved> RetrieveMessageFile(DmLdb& store, const QString& messageId,
                                                        const QDateTime& messageDate,
                                                        const QString& dataFolder,
                                                        Prompts& prompts);

    /**
     * Deletes the data row and the index row together. Returns the status
     * text "メッセージデータを削除しました", or shows the error + "\r\n" +
     * "削除できませんでした。" and returns nothing (the store unchanged).
     * A key with no rows is not an error.
     */
    static std::optional<QString> DeleteStoredMessage(DmLdb& store, const QString& messageId,
                                                      const QDateTime& messageDate,
                                                      Prompts& prompts);

    /** The export name template's default. */
    static QString defaultTemplate() { return QStringLiteral("[Subject]_[DateTime]"); }

    /**
     * The proposed export file name: the template with "[Subject]" and
     * "[Date]" replaced in any letter case and "[DateTime]" where written
     * exactly so, then the extension of @p storedFileName; @p storedFileName
     * itself for an empty template.
     */
    static QString exportFileName(const QString& nameTemplate, const QString& subject,
                                  const QDateTime& messageDate, const QString& storedFileName);

    /** Save-dialog filter for a stored extension (".eml", ".msg", other). */
    static QString exportFilter(const QString& extension);
    /** The dialog's default extension: @p extension without its dots. */
    static QString exportDefaultExtension(const QString& extension);

    /** The confirmation text of the deletion. */
    static QString deleteQuestion(const QString& subject, const QDateTime& messageDate,
                                  const QString& senderName);
};
