// The card manager's start: the application, logging, the main window and
// its QML engine, then the mode the command line chooses. The program's
// exit status.
#pragma once

int runCardManager(int argc, char** argv);
