// Modules and readers against softhsm2 with two tokens.
#include "SoftHsmTokens.h"
#include "testsupport/SoftHsm.h"

#include "certmgr/Exceptions.h"
#include "certmgr/ModuleList.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/TextConversions.h"

#include <gtest/gtest.h>

using namespace QelCertMgrc;

namespace {

// Runs modules and readers against the real softhsm2 library, with two tokens made once for the
// suite and removed after it. One case compares the reader list with the slots reported by
// SoftHsm::ListSlots; the others check that a failed load leaves the module list as it was.
// Expected texts are UTF-8 while the library answers in wide strings, so Wide converts them before
// comparing.
std::wstring Wide(const std::string& text) { return MultiByte2WideChar(text, "UTF-8"); }

class ModuleSoftHsmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SoftHsm::InitToken("First token");
        // The last letter takes two bytes in UTF-8, so this label also tests text conversion.
        SoftHsm::InitToken("Druh\xC3\xBD");
    }
    static void TearDownTestSuite() { SoftHsmTokens::RemoveAll(); }
};

} // namespace

TEST_F(ModuleSoftHsmTest, ReadersMatchPkcs11Tool)
{
    auto listed = SoftHsm::ListSlots();
    ASSERT_EQ(listed.size(), 3u) << "two tokens and the free slot";
    ModuleList list;
    list.LoadModule(Wide(SoftHsm::kModule));
    PKCS11Module* module = list.GetModules().at(list.FindModule(Wide(SoftHsm::kModule)));
    EXPECT_EQ(module->GetInfo().manufacturer, L"SoftHSM");
    EXPECT_FALSE(module->IsTarnelModule());
    EXPECT_EQ(module->GetTarnelModuleExtension(), nullptr);

    auto& readers = list.GetReaders(true, false);
    // Stops the case on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(readers.size(), listed.size());
    for (size_t i = 0; i < readers.size(); ++i) {
        EXPECT_EQ(readers[i]->GetSlotInfo().description, Wide(listed[i].description)) << i;
        // The free slot counts as holding a card too, so none of the three is merged away.
        EXPECT_TRUE(readers[i]->IsCardPresent());
        EXPECT_EQ(readers[i]->GetTokenInfo().label, Wide(listed[i].label)) << i;
        EXPECT_EQ(readers[i]->GetTokenInfo().serialNumber.size(), 16u);
    }
    size_t withAccent = 0;
    // Counted over all readers, so the check does not depend on which slot the token got.
    for (Reader* reader : readers)
        withAccent += reader->GetTokenInfo().label == L"Druh\u00FD" ? 1 : 0;
    EXPECT_EQ(withAccent, 1u);
    EXPECT_NE(readers[0]->GetTokenInfo().flags & CKF_TOKEN_INITIALIZED, 0u);
}

TEST_F(ModuleSoftHsmTest, ASecondLoadOfTheFileIsRefusedAndTheFirstKeepsWorking)
{
    ModuleList list;
    list.LoadModule(Wide(SoftHsm::kModule));
    try {
        list.LoadModule(Wide(SoftHsm::kModule));
        FAIL() << "loaded twice";
    } catch (const Exceptions::InternalError& e) {
        EXPECT_EQ(e.GetErrorNumber(), 0x191);
        EXPECT_EQ(e.GetErrorMessage(), L"Unhandled return value of C_Initialize");
    }
    EXPECT_EQ(list.GetModules().size(), 1u);
    EXPECT_EQ(list.GetReaders(true, false).size(), 3u);
}

TEST_F(ModuleSoftHsmTest, LoadFailuresNameTheFileOrFunction)
{
    ModuleList list;
    try {
        list.LoadModule(L"/nonexistent/libpkcs11.so");
        FAIL();
    } catch (const Exceptions::FileOpenFailed& e) {
        EXPECT_EQ(e.GetErrorDescription(), L"Failed to open file /nonexistent/libpkcs11.so");
    }
    // A real library that is no PKCS#11 module.
    try {
        // The file opens, so the failure comes from the missing function.
        list.LoadModule(L"libz.so.1");
        FAIL();
    } catch (const Exceptions::FuncLoadFailed& e) {
        EXPECT_EQ(e.GetErrorDescription(), L"Could not load functionC_GetFunctionList");
        EXPECT_EQ(e.GetErrorNumber(), 127);
    }
    // Neither failed load leaves an entry behind.
    EXPECT_TRUE(list.GetModules().empty());
}
