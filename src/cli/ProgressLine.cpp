/*
 * Draws the progress line on standard error, redrawn in place after a carriage return, and erases
 * it with the terminal's erase-to-end-of-line sequence.
 */
#include "cli/ProgressLine.h"

#include <cstdio>

namespace cli {

void drawProgressLine(const QString& label, double part, const QString& count, int rate)
{
    const int width = 30;
    // Truncated share of the 30 cells. Example: part 0.75 gives 22 '#' and 8 '.'.
    const int filled = int(part * width);
    const QString line = QStringLiteral("\r%1 [%2%3] %4% %5 msgs %6 msgs/s ")
                             .arg(label, QString(filled, QLatin1Char('#')),
                                  QString(width - filled, QLatin1Char('.')))
                             .arg(int(part * 100), 3)
                             .arg(count)
                             .arg(rate);
    fputs(line.toLocal8Bit().constData(), stderr);
    fflush(stderr);
}

void clearProgressLine()
{
    fputs("\r\033[K", stderr);
    fflush(stderr);
}

} // namespace cli
