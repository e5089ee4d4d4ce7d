// Settings that decide which code runs (modules to load, card providers) are
// read only from a machine file that root alone may write. A test that plants
// them in its own ProgramData plants them in a file its user owns when it is
// not run by root, and the product rightly ignores them: such a test skips.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

namespace TestSupport {

// True, with the running test recorded as skipped and its reason, when this
// run is not root's. Called in SetUp, the test's body does not run; called
// in a body, the caller returns.
inline bool SkipsWithoutRootSettings()
{
    if (geteuid() == 0)
        return false;
    [] { GTEST_SKIP() << "settings that only root may write: run as root"; }();
    return true;
}

} // namespace TestSupport
