#pragma once

/**
 * Sends Ctrl+Enter (Ctrl down, Enter down, Enter up, Ctrl up) to whatever
 * window has the focus, through XTest. False where there is no X display
 * to send it to (another windowing system, the offscreen platform).
 */
bool sendCtrlEnter();
