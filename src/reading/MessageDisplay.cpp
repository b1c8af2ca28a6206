/*
 * Returns a MessageDisplay to its state before a read by emptying the record, file text, HTML view
 * and both attachment lists, and turning off their commands.
 */
#include "reading/MessageDisplay.h"

void ClearMessageView(MessageDisplay& display)
{
    // A default-constructed record replaces all record fields at once.
    display.record = BibliographicRecord();
    display.memo1.clear();
    display.memo2.clear();

    display.zoomCommandsEnabled = false;
    display.htmlShown = false;
    display.htmlText.clear();

    display.attachments1.clear();
    display.attachments2.clear();
    display.attachments1TabVisible = false;
    display.attachments2TabVisible = false;
    display.htmlTabVisible = false;

    display.messageSaveEnabled = false;
    display.TnefFlg = false;
}
