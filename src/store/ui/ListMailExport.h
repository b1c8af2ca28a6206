#pragma once

class DmLdb;
class FrmPomkari;
class StoredMessageModel;

/**
 * @short The list menu's "一覧のメールを書き出し": every row of the open
 * stored-message list into a Maildir folder or an mbox file.
 *
 * Asks for the format and the target through the window's prompts, writes
 * the stored messages as stored with a progress window (中止 stops after
 * the message being written and keeps what was written), then puts a
 * summary into the third status panel and shows it.
 */
class ListMailExport
{
public:
    /** Caption and object name of the list-menu item. */
    static const char* const kCaption;
    static const char* const kObjectName;
    /** Object name of the progress window. */
    static const char* const kProgressName;

    static void run(FrmPomkari& window, DmLdb& store, StoredMessageModel& list);
};
