#pragma once

#include "store/SearchFilter.h"

#include <QStringList>

class ParameterTable;

namespace cli {

class CommandOptions;

/** Adds the search's criteria: --from, --to, --subject, --sender, --body (repeated), --and. */
void addSearchOptions(CommandOptions& options);

/** The names of the search's criteria options, in the order addSearchOptions() adds them. */
QStringList searchOptionNames();

/** Whether any of the search's criteria was given. */
bool hasSearchOptions(const CommandOptions& options);

/**
 * Reads the criteria into @p criteria. Dates left out are taken as the
 * search dialog takes them: the last search's FromDate/ToDate of
 * @p parameters, else one month ago and today. Returns -1 when the
 * criteria are usable, otherwise the exit status after a message on stderr
 * (a date that is not one, a range that ends before it starts).
 */
int readSearchOptions(const CommandOptions& options, ParameterTable& parameters,
                      SearchFilter::Criteria* criteria);

} // namespace cli
