// TarnelMgr, the card manager.
#include "ProgramMain.h"

int main(int argc, char** argv) { return runCardManager(argc, argv); }
