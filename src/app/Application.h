#pragma once

class QApplication;

/** Process-wide settings made before the application object exists. */
void prepareProcess();

/**
 * Runs the program: single-instance check, splash, main window with every
 * subsystem's commands, event loop, close and restart. Returns the process
 * exit code.
 */
int runPomkari(QApplication& app);
