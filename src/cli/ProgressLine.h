#pragma once

#include <QString>

namespace cli {

/**
 * Draws the progress line on standard error, over the one before it:
 * "<label> [####......] NN% <count> msgs N msgs/s". @p part is the share
 * done (0 to 1), @p count the messages as shown, @p rate messages a second.
 */
void drawProgressLine(const QString& label, double part, const QString& count, int rate);

/** Takes the progress line away before other output goes to the terminal. */
void clearProgressLine();

} // namespace cli
