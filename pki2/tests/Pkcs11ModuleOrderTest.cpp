// A PKCS#11 module a host adds before, after or twice around the library's
// start ("Initialize" through QelPKI2_ProcessJSON, as a page starts it), as
// a host that links the exported classes adds it, in a process of each
// test's own (nothing of the library started before): "CreateKey" on
// the module's softhsm2 token makes the key, the PIN typed into the
// library's dialog on a private X server (its texts beside the program, as
// beside the library).
#include "JsonHost.h"
#include "PinTypist.h"

#include "pki2/Dialogs.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/ProviderManager.h"
#include "pki2/Utils.h"

#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>

using namespace QelPKI2Lib;

namespace {

void AddSoftHsm()
{
    ProviderManager::GetInstance().AddPkcs11Provider(Utils::MultiByte2WideChar(SoftHsm::kModule, "UTF-8"));
}

class Token : public ::testing::Environment {
public:
    void SetUp() override { SoftHsm::InitToken("Order"); }
    void TearDown() override
    {
        StopDialogs();
        SoftHsm::Remove();
    }
};
::testing::Environment* const g_xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);
::testing::Environment* const g_token = ::testing::AddGlobalTestEnvironment(new Token);

enum class Order { AddThenStart, AddTwiceThenStart, AddThenRestart, StartThenAdd };

std::string NameOf(const ::testing::TestParamInfo<Order>& info)
{
    static const char* const names[] = {"AddThenStart", "AddTwiceThenStart", "AddThenRestart", "StartThenAdd"};
    return names[static_cast<int>(info.param)];
}

class Pkcs11ModuleOrder : public ::testing::TestWithParam<Order> {
protected:
    void TearDown() override { QelPKI2_Uninitialize(); }
};

TEST_P(Pkcs11ModuleOrder, CreateKeyMakesTheKeyOnTheToken)
{
    const Order order = GetParam();
    if (order != Order::StartThenAdd)
        AddSoftHsm();
    if (order == Order::AddTwiceThenStart)
        AddSoftHsm();
    // The page's start, and a page's start again after its stop.
    ASSERT_EQ(CallJson("Initialize", Json::Value()).result, 0);
    if (order == Order::AddThenRestart) {
        ASSERT_EQ(CallJson("Uninitialize", Json::Value()).result, 0);
        ASSERT_EQ(CallJson("Initialize", Json::Value()).result, 0);
    }
    if (order == Order::StartThenAdd)
        AddSoftHsm();

    std::string provider;
    size_t modules = 0;
    for (const std::shared_ptr<IProvider>& each : ProviderManager::GetInstance().EnumerateProviders()) {
        if (each->GetProviderType() != IProvider::Pkcs11)
            continue;
        ++modules;
        provider = Utils::WideChar2String(each->GetProviderName().c_str(), "UTF-8");
    }
    ASSERT_EQ(modules, 1u) << "one provider of the module";
    std::string reader;
    for (const SoftHsm::ListedSlot& slot : SoftHsm::ListSlots())
        if (slot.label == "Order")
            reader = slot.description;

    PKI2Test::PinTypist typist(SoftHsm::kPin);
    Json::Value in;
    in["ProviderName"] = provider;
    in["ReaderName"] = reader;
    in["ContainerName"] = "Ordered key";
    in["KeyGenAlgorithm"] = "RSA";
    in["KeyGenFlag"] = 1;
    in["RSAKeyLength"] = 2048;
    const JsonAnswer made = CallJson("CreateKey", in);
    EXPECT_EQ(made.result, 0) << made.error;
    EXPECT_EQ(typist.Answered(), 1);
    const std::string keys = SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                                          " --token-label Order --login --pin 1234 --list-objects --type privkey");
    EXPECT_NE(keys.find("label:      Ordered key"), std::string::npos) << keys;
    // The key knows the reader of its token, the one a full token's
    // cleanup binds to.
    std::shared_ptr<IPrivateKey> key =
        ProviderManager::GetInstance().GetProvider(Utils::MultiByte2WideChar(provider, "UTF-8"))->GetKey(L"Ordered key");
    ASSERT_TRUE(key);
    EXPECT_EQ(Utils::WideChar2String(key->GetReaderName().c_str(), "UTF-8"), reader);
}

INSTANTIATE_TEST_SUITE_P(Orders, Pkcs11ModuleOrder,
                         ::testing::Values(Order::AddThenStart, Order::AddTwiceThenStart, Order::AddThenRestart,
                                           Order::StartThenAdd),
                         NameOf);

} // namespace
