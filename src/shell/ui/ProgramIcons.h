#pragma once

#include <QIcon>
#include <QString>

/**
 * @short The pictures of the commands.
 *
 * Taken from the desktop's icon theme where the theme has a fitting one;
 * the store's pictures, which no theme has, are drawn by the program.
 */
namespace ProgramIcons {

/** The picture of the command named @p name; a null icon for a command without one. */
QIcon forCommand(const QString& name);

/** The list button's pictures: the store connected, and not connected. */
QIcon storeConnected();
QIcon storeDisconnected();

} // namespace ProgramIcons
