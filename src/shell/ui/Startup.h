#pragma once

#include <QStringList>

/** What the program's first argument asks for. */
struct CommandLine
{
    bool help = false;
    /** Theme chosen for this run, or -1 to use the stored one. */
    int theme = -1;
};

/**
 * Reads the first argument: anything containing "help" (any case) asks for
 * the help message; an integer 0..4 selects that theme, another integer
 * theme 0; anything else is ignored.
 */
CommandLine parseCommandLine(const QStringList& arguments);

/** The help message shown for a "help" argument. */
QString commandLineHelpText();
