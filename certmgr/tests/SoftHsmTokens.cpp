/*
 * Makes a softhsm2 token for the running test, finds its reader by label, and removes tokens
 * between suites and the folder at program end.
 */
#include "SoftHsmTokens.h"

#include <gtest/gtest.h>

#include "certmgr/ModuleList.h"
#include "certmgr/Reader.h"
#include "certmgr/TextConversions.h"
#include "testsupport/SoftHsm.h"

namespace SoftHsmTokens {

QelCertMgrc::Reader* TestToken(QelCertMgrc::ModuleList& modules, const char* module, std::string& label)
{
    // PKCS#11 token labels hold 32 bytes, so a longer name is cut before both the token and the
    // search use it.
    label = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 32);
    SoftHsm::InitToken(label);
    modules.LoadModule(QelCertMgrc::MultiByte2WideChar(module, "UTF-8"));
    for (QelCertMgrc::Reader* reader : modules.GetReaders(true, false))
        if (reader->GetTokenInfo().label == QelCertMgrc::MultiByte2WideChar(label, "UTF-8"))
            return reader;
    return nullptr;
}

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
