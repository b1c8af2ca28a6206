#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;
class QObject;

/**
 * @short The program's commands: one row each, read by the code that builds
 * the actions, menus and bars.
 */
struct CommandInfo
{
    const char* name;     ///< the action's objectName
    const char* caption;  ///< the action's text
    const char* category; ///< the action list category
    const char* shortcut; ///< portable key sequence text, or nullptr
    const char* hint;     ///< "short|long" hint, or nullptr
    bool enabledAtStart;
    bool checkable;
};

/** Every command in action-list order. */
const QList<CommandInfo>& commandTable();

/** A menu entry: a command with its menu caption, or a separator when
 *  @c name is empty. */
struct MenuEntry
{
    const char* name;
    const char* caption; ///< nullptr: the action's own caption
};

struct MenuInfo
{
    const char* objectName;
    const char* caption;
    QList<MenuEntry> entries;
    /** Entries of a submenu placed after @c entries, or empty. */
    const char* submenuName = nullptr;
    const char* submenuCaption = nullptr;
    QList<MenuEntry> submenuEntries = {};
};

/** The main menu, in order. */
const QList<MenuInfo>& mainMenuTable();
/** The button bar, in order (empty name: separator). */
const QList<MenuEntry>& buttonBarTable();
/** The main window's context menu, in order. */
const QList<MenuEntry>& contextMenuTable();

/** The pop-up menus of the two attachment lists, in order. */
const QList<MenuEntry>& attachmentMenu1Table();
const QList<MenuEntry>& attachmentMenu2Table();

/** Creates one QAction per command, owned by @p owner, keyed by name. */
QHash<QString, QAction*> createCommandActions(QObject* owner);
