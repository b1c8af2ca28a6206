#pragma once

#include <QStringList>

/** What the program's first argument asks for. */
struct CommandLine
{
    bool help = false;
    /** Theme chosen for this run, or -1 to use the stored one. */
    int theme = -1;
    /** Message files to show, absolute: every argument naming an existing file. */
    QStringList files;
};

/**
 * Reads the first argument: anything containing "help" (any case) asks for
 * the help message; an integer 0..4 selects that theme, another integer
 * theme 0; anything else is ignored. Apart from that, every argument that
 * is not a number and names an existing file is a message file to show
 * (how a file manager starts the program on a file).
 */
CommandLine parseCommandLine(const QStringList& arguments);

/** The help message shown for a "help" argument. */
QString commandLineHelpText();

class QCoreApplication;

/**
 * Loads Qt's own Japanese translations, so the standard dialogs and
 * buttons (file and print dialogs, はい/いいえ) speak the program's language
 * whatever the desktop's. Returns false when the translations are missing.
 */
bool installQtTranslations(QCoreApplication& app);
