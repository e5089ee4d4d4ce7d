// Prints the program data folder as this process sees it (run set-user-ID
// by the folder test).
#include "platform/Folders.h"

#include <cstdio>

int main()
{
    std::printf("%s\n", qelwin::ProgramDataFolder().c_str());
    return 0;
}
