#pragma once

#include <QStringList>

/**
 * Subcommands of pomkari-cli. Each takes the arguments after its own name,
 * writes results to stdout and errors to stderr, and returns the exit code.
 */
namespace cli {

int runShow(const QStringList& args);
int runStore(const QStringList& args);
int runCreateStore(const QStringList& args);
int runSearch(const QStringList& args);
int runExport(const QStringList& args);
int runImport(const QStringList& args);
int runIndex(const QStringList& args);
int runTnef(const QStringList& args);

/** Whether @p args ask for the usage: "--help" or "-h" before a "--". */
bool wantsHelp(const QStringList& args);

/**
 * The operands of @p args: every argument that does not start with "-",
 * and every argument after a "--". The first argument that looks like an
 * option goes to @p unknownOption (the caller has taken out the options it
 * knows), so that an option is never taken for a file name.
 */
QStringList operands(const QStringList& args, QString* unknownOption);

} // namespace cli
