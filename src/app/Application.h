#pragma once

class QApplication;

/**
 * Runs the program: single-instance check, splash, main window with every
 * subsystem's commands, event loop, close and restart. Returns the process
 * exit code.
 */
int runPomkari(QApplication& app);
