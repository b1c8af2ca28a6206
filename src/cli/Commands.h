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
int runSend(const QStringList& args);

} // namespace cli
