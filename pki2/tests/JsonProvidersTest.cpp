// "GetProviders", "GetProviderVersion", "GetPresentCard" and
// "GetPresentCardProviders" through QelPKI2_ProcessJSON over the stand-in's
// providers and softhsm2's module with two tokens of one and two keys.
#include "JsonHost.h"

#include "pki2/GlobalOpts.h"
#include "pki2/IProvider.h"
#include "pki2/ProviderManager.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/Utils.h"

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace QelPKI2Lib;

namespace {

// Answers the PIN prompt without a window: Show reports a confirmed dialog, and the PIN is the
// same 1234 that Tokens passes to pkcs11-tool when it makes the keys. The new PIN stays empty
// because no test here changes one.
class TestPin : public QelCertMgrc::PINDialog {
public:
    bool Show(int, int) override { return true; }
    std::wstring GetPIN() override { return L"1234"; }
    std::wstring GetNewPIN() override { return std::wstring(); }
};

// Turns the library's wide text into UTF-8, so that provider names can be compared with the
// strings of a JSON reply and sent back in a request.
std::string Narrow(const IProvider::WString& text)
{
    return Utils::WideChar2String(text.c_str(), "UTF-8");
}

// Token A holds one key pair, Token B two; the module is added as a host adds it.
class Tokens : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Set before any token or provider is touched, so that data looked up under the data home
        // comes from the temporary directory. m_dir is a member, so the directory lasts as long as
        // the environment, which GoogleTest keeps until the run ends.
        setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
        SoftHsm::InitToken("Token A");
        SoftHsm::InitToken("Token B");
        // The text ends with a space because the token label, key id and key label are appended to
        // it directly.
        const std::string tool = SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                                 " --login --pin 1234 --keypairgen --key-type rsa:2048 ";
        // One key for Token A and two for Token B: the differing counts let
        // EveryCardCountsItsOwnContainers notice if one token's count is reported for the other.
        SoftHsm::Run(tool + "--token-label 'Token A' --id 01 --label one");
        SoftHsm::Run(tool + "--token-label 'Token B' --id 02 --label two");
        SoftHsm::Run(tool + "--token-label 'Token B' --id 03 --label three");
        ProviderManager::GetInstance().AddPkcs11Provider(Utils::MultiByte2WideChar(SoftHsm::kModule, "UTF-8"));
    }
    void TearDown() override { SoftHsm::Remove(); }

private:
    TestSupport::TempDir m_dir;
};
::testing::Environment* const g_tokens = ::testing::AddGlobalTestEnvironment(new Tokens);

// Finds the first PKCS#11 provider and gives its current card the PIN dialog, on each call again,
// so a later login needs no user. Returns null if there is none; the fixture's SetUp checks this
// once, and the tests then use the result unchecked.
std::shared_ptr<IProvider> SoftHsmProvider()
{
    for (const std::shared_ptr<IProvider>& provider : ProviderManager::GetInstance().EnumerateProviders())
        if (provider->GetProviderType() == IProvider::Pkcs11) {
            // Static because the card is handed the address of the dialog, which has to stay valid
            // after this function returns.
            static TestPin pin;
            // The cast relies on the type check just above.
            static_cast<ProviderPkcs11*>(provider.get())->GetCurrentCard().SetPINDialog(&pin);
            return provider;
        }
    return nullptr;
}

// Collects the names as a set, so order and repeated names don't count in comparisons. A reply
// without "Provider" yields an empty set, since a const Json::Value reads a missing member as
// null, which has no elements.
std::set<std::string> Names(const Json::Value& reply)
{
    std::set<std::string> names;
    for (const Json::Value& element : reply["Provider"])
        names.insert(element["ProviderName"].asString());
    return names;
}

class JsonProvidersTest : public ::testing::Test {
protected:
    // Two tokens of one provider would ask for the card-choice dialog.
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test dereferences a null
        // provider.
        ASSERT_TRUE(SoftHsmProvider());
        GlobalOpts::GetInstance().m_guiFlags |= GlobalOpts::NoChooseCardDialog;
    }
    // The flags belong to a process-wide singleton, so the bit is cleared again after each test
    // while the other flags are left as they were.
    void TearDown() override { GlobalOpts::GetInstance().m_guiFlags &= ~GlobalOpts::NoChooseCardDialog; }
};

TEST_F(JsonProvidersTest, ProvidersAreFilteredByTypeAndByEveryAlgorithm)
{
    const ProviderManager::ProviderList all = ProviderManager::GetInstance().EnumerateProviders();
    const JsonAnswer unfiltered = CallJson("GetProviders", Json::Value());
    ASSERT_EQ(unfiltered.result, 0) << unfiltered.error;
    // Sizes are compared first, so that the loop by index leaves no surplus entry unnoticed. The
    // loop then also fixes the order: the reply lists the providers as EnumerateProviders does.
    ASSERT_EQ(unfiltered.reply["Provider"].size(), all.size());
    for (Json::ArrayIndex i = 0; i < all.size(); ++i) {
        EXPECT_EQ(unfiltered.reply["Provider"][i]["ProviderName"].asString(), Narrow(all[i]->GetProviderName()));
        EXPECT_EQ(unfiltered.reply["Provider"][i]["ProviderType"], Json::Value(int(all[i]->GetProviderType())));
    }
    // Empty filter arrays mean no filter, not a filter that nothing passes.
    EXPECT_EQ(CallJson("GetProviders", Js(R"({"ProviderType": [], "SignatureAlgorithmOID": []})")).reply,
              unfiltered.reply);

    const JsonAnswer ksp = CallJson("GetProviders", Js(R"({"ProviderType": [2]})"));
    ASSERT_EQ(ksp.result, 0) << ksp.error;
    // At least one entry is required, otherwise the loop below would pass without checking
    // anything.
    ASSERT_GE(ksp.reply["Provider"].size(), 1u);
    for (const Json::Value& element : ksp.reply["Provider"])
        EXPECT_EQ(element["ProviderType"], Json::Value(2)) << element["ProviderName"].asString();

    // RSA-PSS alone keeps the RSA-only CSPs out too? No: they hash with
    // SHA-256 but sign no PSS; the EC key algorithm narrows further.
    const char pss[] = "1.2.840.113549.1.1.10";
    const char ec[] = "1.2.840.10045.2.1";
    // The expected sets are worked out by asking each provider directly. A provider belongs in
    // "both" when it supports the two algorithms together, which is how several OIDs in one
    // request have to combine.
    std::set<std::string> both, onlyPss;
    for (const std::shared_ptr<IProvider>& provider : all) {
        const bool hasPss = provider->IsAlgorithmSupported(IProvider::Text(pss));
        if (hasPss)
            onlyPss.insert(Narrow(provider->GetProviderName()));
        if (hasPss && provider->IsAlgorithmSupported(IProvider::Text(ec)))
            both.insert(Narrow(provider->GetProviderName()));
    }
    // The expected set must be neither empty nor the whole list; otherwise a filter that drops
    // everything, or one that is ignored, could pass.
    ASSERT_FALSE(both.empty());
    ASSERT_LT(both.size(), all.size());
    Json::Value in;
    in["SignatureAlgorithmOID"].append(pss);
    in["SignatureAlgorithmOID"].append(ec);
    const JsonAnswer two = CallJson("GetProviders", in);
    ASSERT_EQ(two.result, 0) << two.error;
    EXPECT_EQ(Names(two.reply), both);
    // Known without asking the providers: of this machine's providers only
    // the token has both; the CSPs have neither, the software key storage
    // provider signs RSA-PSS but names its EC keys by their curves only.
    EXPECT_EQ(Names(two.reply), std::set<std::string>{Narrow(SoftHsmProvider()->GetProviderName())});
    // std::includes needs sorted ranges, which std::set provides.
    EXPECT_TRUE(std::includes(onlyPss.begin(), onlyPss.end(), both.begin(), both.end()));

    // A filter that matches nothing still succeeds: the reply is an object in which "Provider" is
    // absent rather than an empty array.
    const JsonAnswer none = CallJson("GetProviders", Js(R"({"SignatureAlgorithmOID": ["1.2.3.4.5"]})"));
    EXPECT_EQ(none.result, 0) << none.error;
    EXPECT_TRUE(none.reply.isObject());
    EXPECT_FALSE(none.reply.isMember("Provider"));
}

// Two tokens and no display: the card-choice dialog cannot be shown. The
// provider listing goes on without the token's card; the present card is
// the library's error of a toolkit it cannot start.
TEST_F(JsonProvidersTest, SeveralTokensWithoutADisplay)
{
    // Undoes what SetUp has just set, so that the choice between the two tokens really needs the
    // dialog.
    GlobalOpts::GetInstance().m_guiFlags &= ~GlobalOpts::NoChooseCardDialog;
    const std::string softhsm = Narrow(SoftHsmProvider()->GetProviderName());
    const JsonAnswer listed = CallJson("GetProviders", Js(R"({"ProviderType": [3]})"));
    ASSERT_EQ(listed.result, 0) << listed.error;
    EXPECT_EQ(Names(listed.reply), std::set<std::string>{softhsm});
    Json::Value in;
    in["ProviderName"] = softhsm;
    const JsonAnswer card = CallJson("GetPresentCard", in);
    EXPECT_EQ(card.result, 1);
    // rfind with position 0 tests for a prefix: it gives 0 if the text starts with the method's
    // name and npos otherwise.
    EXPECT_EQ(card.error.rfind("JsonApi::GetPresentCard: ", 0), 0u) << card.error;
    EXPECT_NE(card.error.find("223"), std::string::npos) << card.error;
}

TEST_F(JsonProvidersTest, RefusalsNameTheirCause)
{
    // Each row holds a method, its "IN" value and the start of the expected error. An absent
    // "Provider" is looked up as an empty name, hence "[]", while an absent "ProviderName" is
    // refused as a missing member. In [5, {}] the error is about the object, not the number before
    // it.
    const struct {
        const char* method;
        const char* in;
        std::string error;
    } cases[] = {
        {"GetProviders", R"({"Foo": 1})", "ProcessJSON: Unsupported member [Foo]"},
        {"GetProviders", R"({"ProviderType": 2})", "ProcessJSON: Unexpected type [int] of member [ProviderType]"},
        // A filter read only in part would list what the host excluded.
        {"GetProviders", R"({"ProviderType": ["two"]})", "ProcessJSON: Unexpected type [string] of member inside [ProviderType]"},
        {"GetPresentCardProviders", R"({"SignatureAlgorithmOID": [5, {}]})",
         "ProcessJSON: Unexpected type [object] of member inside [SignatureAlgorithmOID]"},
        {"GetProviderVersion", R"({})", "ProcessJSON::GetProviderVersion: Failed to get provider [] => Unknown provider!"},
        {"GetProviderVersion", R"({"Provider": "Nope"})",
         "ProcessJSON::GetProviderVersion: Failed to get provider [Nope] => Unknown provider!"},
        {"GetPresentCard", R"({"ReaderName": "x"})", "ProcessJSON: Missing member [ProviderName]"},
        {"GetPresentCard", R"({"ProviderName": "Nope"})", "ProcessJSON::GetPresentCards: Failed to get provider: Nope"},
    };
    for (const auto& c : cases) {
        const JsonAnswer answer = CallJson(c.method, Js(c.in));
        EXPECT_EQ(answer.result, 1) << c.in;
        // Compares the beginning only, so more text may follow. An answer shorter than expected is
        // simply unequal, as substr stops at its end.
        EXPECT_EQ(answer.error.substr(0, c.error.size()), c.error) << c.in;
    }
}

TEST_F(JsonProvidersTest, VersionOfTheModuleIsItsLibraryVersion)
{
    const std::string info = SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " -I");
    const size_t at = info.find("(ver ");
    ASSERT_NE(at, std::string::npos) << info;
    // Takes what stands between "(ver " and the next bracket. With "(ver 2.6)" at position 0 the
    // bracket is at 8, so 8 - 0 - 5 = 3 characters from position 5 give "2.6".
    const std::string version = info.substr(at + 5, info.find(')', at) - at - 5);
    Json::Value in;
    in["Provider"] = Narrow(SoftHsmProvider()->GetProviderName());
    const JsonAnswer answer = CallJson("GetProviderVersion", in);
    ASSERT_EQ(answer.result, 0) << answer.error;
    EXPECT_EQ(answer.reply["Version"].asString(), version);
}

TEST_F(JsonProvidersTest, PresentCardIsTheReadersOrTheFirstWithoutDialog)
{
    // The slots as the tool lists them are the reference: the first is expected when no reader is
    // named, the second when it is asked for by its description.
    const std::vector<SoftHsm::ListedSlot> slots = SoftHsm::ListSlots();
    ASSERT_GE(slots.size(), 2u);
    const std::string provider = Narrow(SoftHsmProvider()->GetProviderName());
    Json::Value in;
    in["ProviderName"] = provider;
    const JsonAnswer first = CallJson("GetPresentCard", in);
    ASSERT_EQ(first.result, 0) << first.error;
    EXPECT_EQ(first.reply["ProviderName"].asString(), provider);
    EXPECT_EQ(first.reply["ReaderName"].asString(), slots[0].description);
    EXPECT_EQ(first.reply["CardName"].asString(), "SoftHSM v2");

    // The second slot is asked for because the first would also be the answer if "ReaderName" were
    // ignored.
    in["ReaderName"] = slots[1].description;
    const JsonAnswer second = CallJson("GetPresentCard", in);
    ASSERT_EQ(second.result, 0) << second.error;
    EXPECT_EQ(second.reply["ReaderName"].asString(), slots[1].description);
    // softhsm2's serial number as pkcs11-tool lists it.
    const std::string listed = SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " +
                                            SoftHsm::kModule + " --token-label 'Token B' -L");
    // An empty number would make the search below succeed on the bare "serial num" heading.
    ASSERT_FALSE(second.reply["CardNumber"].asString().empty());
    EXPECT_NE(listed.find("serial num         : " + second.reply["CardNumber"].asString()), std::string::npos)
        << listed;

    // Clears the last error, so that the empty text expected at the end can't be confused with one
    // left by an earlier call.
    ClearJsonError();
    in["ReaderName"] = "No Such Reader";
    const JsonAnswer nothing = CallJson("GetPresentCard", in);
    // A reader that isn't there is no failure: the result is 0, with an empty object and no error
    // text.
    EXPECT_EQ(nothing.result, 0);
    EXPECT_EQ(nothing.reply, Json::Value(Json::objectValue));
    EXPECT_EQ(nothing.error, "");
}

TEST_F(JsonProvidersTest, EveryCardCountsItsOwnContainers)
{
    const JsonAnswer answer = CallJson("GetPresentCardProviders", Js(R"({"ProviderType": [3]})"));
    ASSERT_EQ(answer.result, 0) << answer.error;
    // One provider appears twice here, once for each token, so the entries are told apart by
    // reader and not by provider name.
    ASSERT_EQ(answer.reply["Provider"].size(), 2u) << answer.reply;
    for (const Json::Value& element : answer.reply["Provider"]) {
        EXPECT_EQ(element["ProviderType"], Json::Value(3));
        // The count is sent as text, which is why it is compared with strings below.
        ASSERT_TRUE(element["ContainerCount"].isString());
        std::string label;
        // The reply names the reader but not the token label, so the label is found through the
        // slot with the same description.
        for (const SoftHsm::ListedSlot& slot : SoftHsm::ListSlots())
            if (slot.description == element["ReaderName"].asString())
                label = slot.label;
        // The login is needed because private key objects are hidden from a session that has not
        // logged in.
        const std::string listed =
            SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label '" +
                         label + "' --login --pin 1234 --list-objects --type privkey");
        size_t keys = 0;
        // Counts the headings of the listing, one for each key; at + 1 moves the search past the
        // match just found.
        for (size_t at = listed.find("Private Key Object"); at != std::string::npos;
             at = listed.find("Private Key Object", at + 1))
            ++keys;
        EXPECT_EQ(element["ContainerCount"].asString(), std::to_string(keys)) << label;
        // Fixed numbers as well, from the keys made in Tokens::SetUp, so the test doesn't rest on
        // the tool's listing alone.
        EXPECT_EQ(element["ContainerCount"].asString(), label == "Token A" ? "1" : "2");
        EXPECT_FALSE(element["ReaderName"].asString().empty());
        EXPECT_FALSE(element["CardNumber"].asString().empty());
    }
    // Key storage providers only: softhsm2's tokens are not among them.
    const JsonAnswer ksp = CallJson("GetPresentCardProviders", Js(R"({"ProviderType": [2]})"));
    ASSERT_EQ(ksp.result, 0) << ksp.error;
    for (const Json::Value& element : ksp.reply["Provider"])
        EXPECT_EQ(element["ProviderType"], Json::Value(2));
}

} // namespace
