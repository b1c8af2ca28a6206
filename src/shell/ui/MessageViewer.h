#pragma once

#include <QString>

/**
 * @short Reads a message file into the main window's views.
 *
 * Implemented by the reading handlers; other subsystems (the store's
 * display command, the intake) call it to show a file.
 */
class MessageViewer
{
public:
    virtual ~MessageViewer() = default;

    /** Reads an Internet message file (.eml and the like). */
    virtual void ReadInternetMessage(const QString& path) = 0;
    /** Reads an Outlook item file (.msg). */
    virtual void ReadOutlookItem(const QString& path) = 0;
};
