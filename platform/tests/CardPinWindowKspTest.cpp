#include "CardPinWindow.h"
#include "platform/NCrypt.h"

#include <future>

using namespace qelwin;
using pinwindow::AnswerPinWindow;
using pinwindow::CardPinWindowTest;

static ::testing::Environment* const xvfb =
    ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);

namespace {

TEST_F(CardPinWindowTest, TheKeyStorageAsksForThePinOfANewKeyInItsWindow)
{
    NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(NCryptOpenStorageProvider(&provider, MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), ERROR_SUCCESS);
    for (const char* answer : {"Escape", SoftHsm::kPin}) {
        NCRYPT_KEY_HANDLE key = 0;
        ASSERT_EQ(NCryptCreatePersistedKey(provider, &key, BCRYPT_RSA_ALGORITHM, L"windowed", AT_KEYEXCHANGE, 0),
                  ERROR_SUCCESS);
        auto finalized = std::async(std::launch::async, [key] { return NCryptFinalizeKey(key, 0); });
        ASSERT_TRUE(AnswerPinWindow(answer)) << "no PIN window";
        ASSERT_EQ(finalized.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(finalized.get(), std::string(answer) == "Escape" ? SCARD_W_CANCELLED_BY_USER : ERROR_SUCCESS)
            << answer;
        NCryptFreeObject(key);
    }
    NCryptFreeObject(provider);
    const std::string objects = SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                                             " --token-label 'pin window' --login --pin " + SoftHsm::kPin +
                                             " --list-objects --type privkey 2>/dev/null");
    EXPECT_NE(objects.find("label:      windowed"), std::string::npos) << objects;
}

} // namespace
