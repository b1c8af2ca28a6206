/*
 * Waits by running a nested event loop until a one-shot timer quits it.
 */
#include "shell/Delay.h"

#include <QEventLoop>
#include <QTimer>

void Delay(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(qMax(0, milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}
