// A list of modules left to the process's end: the module's own clean-up
// runs before the list's (it was loaded after the list was made), so the
// list then neither finalises nor unloads it, and the process ends well.
#include "testsupport/SoftHsm.h"

#include "certmgr/ModuleList.h"
#include "certmgr/TextConversions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace QelCertMgrc;

namespace {

TEST(ModuleExitTest, AListLeftToTheProcesssEndLeavesItsModuleAlone)
{
    // A process of its own, in which the module is loaded for the first time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // softhsm2's own configuration (its empty token folder), whatever other
    // cases of this program set.
    const char* set = std::getenv("SOFTHSM2_CONF");
    const std::string saved = set != nullptr ? set : "";
    unsetenv("SOFTHSM2_CONF");
    EXPECT_EXIT(
        {
            static ModuleList list;
            list.LoadModule(MultiByte2WideChar(SoftHsm::kModule, "UTF-8"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    if (!saved.empty())
        setenv("SOFTHSM2_CONF", saved.c_str(), 1);
}

} // namespace
