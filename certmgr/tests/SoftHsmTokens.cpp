#include "SoftHsmTokens.h"

#include <gtest/gtest.h>

#include "testsupport/SoftHsm.h"

namespace SoftHsmTokens {

void RemoveAll()
{
    const std::string tokens = "'" + SoftHsm::Folder() + "/tokens'";
    SoftHsm::Run("rm -rf " + tokens + " && mkdir " + tokens);
}

namespace {

class FolderRemoval : public ::testing::Environment {
public:
    void TearDown() override { SoftHsm::Remove(); }
};

::testing::Environment* const g_folderRemoval = ::testing::AddGlobalTestEnvironment(new FolderRemoval);

} // namespace
} // namespace SoftHsmTokens
