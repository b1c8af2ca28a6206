#pragma once

#include "reading/BibliographicRecord.h"
#include "reading/FileAssociationDetails.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

/** One item of an attachment list: caption and icon index. */
struct AttachmentItem
{
    /** The caption: the attachment's file name as the message gives it. */
    QString caption;
    /** Index into the list's icon cache images. */
    int imageIndex = 0;
    /**
     * The attachment the item stands for: its part index in the message
     * read (or in the decrypted message), or its number in an Outlook item;
     * -1 for a file that stands for itself (see workingPath). Commands find
     * an item's data by this, never by the caption, which several nameless
     * attachments share ("ver.dat").
     */
    int part = -1;
    /**
     * Where the attachment is written to be opened or extracted: a plain
     * file name (see AttachmentFiles::plainFileName) in the working folder,
     * or the extracted file itself for the second list.
     */
    QString workingPath;
};

/**
 * @short What the window shows after a read: fields, views, lists, states.
 *
 * A plain value filled by the readers and read by the main window, which
 * copies it into its widgets. Page indexes are those of the page control:
 * 0 "HTML", 1 "添付ファイルⅠ", 2 "添付ファイルⅡ", 3 "書誌情報".
 */
struct MessageDisplay
{
    static constexpr int NoPage = -1;
    static constexpr int HtmlPage = 0;
    static constexpr int AttachmentsPage1 = 1;
    static constexpr int AttachmentsPage2 = 2;

    /** Edit1..Edit8, the Editor text (body, lines joined by "\n") and MDatType. */
    BibliographicRecord record;
    /** The whole message file read as UTF-8 text. */
    QString memo1;
    /** The lines of memo1 from the header count on. */
    QStringList memo2;

    /** True when an HTML text is to be shown in the HTML view. */
    bool htmlShown = false;
    QString htmlText;
    /** Zoom factor of the HTML view (ZOOM / 100). */
    double zoomFactor = 0.7;
    /** Zoom changes are not written back to ZOOM. */
    bool ZoomFixedFlg = true;
    /** Zoom_IncMgn and Zoom_DecMgn enabled. */
    bool zoomCommandsEnabled = false;

    /** ListView1: the message's attachments, in part order. */
    QList<AttachmentItem> attachments1;
    /** ListView2: files extracted from a TNEF stream (or a decrypted message). */
    QList<AttachmentItem> attachments2;
    /** Icon caches of the two lists (FFileDetails); null until a list is filled. */
    std::shared_ptr<FileAssociationDetails> icons1;
    std::shared_ptr<FileAssociationDetails> icons2;

    bool htmlTabVisible = false;
    bool attachments1TabVisible = false;
    bool attachments2TabVisible = false;
    /** The page the read selected last, or NoPage. */
    int currentPage = NoPage;

    /** SavetoDisk enabled. */
    bool saveToDiskEnabled = false;
    /** OpenWith and OpenWithA1 enabled (an attachment with an extension was listed). */
    bool openWithEnabled = false;
    /** MessageSave enabled (ClearMessageView disables it). */
    bool messageSaveEnabled = false;
    /** DBUpdate enabled by this read. */
    bool dbUpdateEnabled = false;

    /** The last attachment handled was a TNEF stream. */
    bool TnefFlg = false;
    /** An OpenPGP armour line was found in this read. */
    bool openPgpFound = false;
    /** The armoured text is ISO-2022-JP. */
    bool JISFlg = false;

    /** Third status panel. */
    QString statusText;
    /** Messages to show the user in a message box, in order. */
    QStringList messages;
    /** False when the read ended early (no GnuPG path for a decryption). */
    bool completed = false;
};

/**
 * Empties fields, views and lists as before a read: the record, Memo1,
 * Memo2 and Editor; zoom commands off and the HTML view closed; both lists
 * emptied and their tabs hidden; MessageSave off; TnefFlg cleared.
 * Other states (statusText, zoom settings) are left as they are.
 */
void ClearMessageView(MessageDisplay& display);
