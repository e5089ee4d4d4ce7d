// Points the core configuration at a Tarnel.ini of the test's own, in a
// temporary ProgramData folder.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/ConfigCore.h"

namespace testsupport {

inline std::string MakeTempDir()
{
    char path[] = "/tmp/qel-core-test-XXXXXX";
    const char* made = mkdtemp(path);
    return made ? std::string(made) : std::string();
}

// Writes [Core] with the given lines and loads ConfigCore from it.
inline void LoadCoreConfig(const std::string& coreLines)
{
    static const std::string root = MakeTempDir();
    const std::string folder = root + "/Qel Tarnel";
    std::string mkdir = "mkdir -p '" + folder + "'";
    if (std::system(mkdir.c_str()) != 0)
        return;
    std::ofstream(folder + "/Tarnel.ini") << "[Core]\n" << coreLines << "\n";
    setenv("QEL_PROGRAMDATA", root.c_str(), 1);
    static int anchor = 0;
    Tarnel::Core::GetConfigCore().Load(&anchor);
}

} // namespace testsupport
