#pragma once

/**
 * Waits @p milliseconds while the event loop keeps running, so timers,
 * child-process signals and user commands are handled during the wait.
 * A nested QEventLoop ended by a timer: it does not spin a core.
 */
void Delay(int milliseconds);
