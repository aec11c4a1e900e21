// The station program's start-up, shared by the program and its end-to-end
// test: application set-up, log, login, main window, event loop, tear-down.
#pragma once

// Runs the station inside an existing QApplication; returns the exit code.
int runSkylook();
// Shows the hub's information boxes (readiness checks, refusals) as the
// station's message box on the GUI thread (runSkylook() installs them so).
void installHubMessageBoxes();
