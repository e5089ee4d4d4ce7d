// A list of modules left to the process's end: the module's own clean-up
// runs before the list's (it was loaded after the list was made), so the
// list then neither finalises nor unloads it, and the process ends well.
#include "testsupport/SoftHsm.h"

#include "certmgr/ModuleList.h"
#include "certmgr/TextConversions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

using namespace QelCertMgrc;

namespace {

TEST(ModuleExitTest, AListLeftToTheProcesssEndLeavesItsModuleAlone)
{
    // A process of its own, in which the module is loaded for the first time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A configuration of an empty token folder, whatever other cases of this
    // program set (the machine's own may be readable by root alone), in the
    // test's own temporary folder.
    const char* set = std::getenv("SOFTHSM2_CONF");
    const std::string saved = set != nullptr ? set : "";
    std::string folder = ::testing::TempDir() + "module-exit-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&folder[0]));
    setenv("SOFTHSM2_CONF", SoftHsm::WriteConfiguration(folder).c_str(), 1);
    EXPECT_EXIT(
        {
            static ModuleList list;
            list.LoadModule(MultiByte2WideChar(SoftHsm::kModule, "UTF-8"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    if (!saved.empty())
        setenv("SOFTHSM2_CONF", saved.c_str(), 1);
    else
        unsetenv("SOFTHSM2_CONF");
    std::filesystem::remove_all(folder);
}

} // namespace
