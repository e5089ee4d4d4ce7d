// The machine and user folders of the platform stand-ins (ProgramData,
// XDG data and configuration) inside a test's own temporary folder.
#pragma once

#include <testsupport/OpenSslCli.h>

#include <cstdlib>

inline void UseTestFolders(const TestSupport::TempDir& dir)
{
    setenv("QEL_PROGRAMDATA", (dir / "pd").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
}
