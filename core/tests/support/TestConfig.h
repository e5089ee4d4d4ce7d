// Points the core configuration at a Tarnel.ini of the test's own, in a
// temporary ProgramData folder.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "ScopedTestFolder.h"
#include "core/ConfigCore.h"

namespace testsupport {

// Writes [Core] with the given lines and loads ConfigCore from it. The
// folder lives as long as the test program.
inline void LoadCoreConfig(const std::string& coreLines)
{
    static const pcsctest::ScopedTestFolder programData;
    const std::string& root = programData.Path();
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
