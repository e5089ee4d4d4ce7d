// The engine's current provider by name and the provider information.
#include <gtest/gtest.h>

#include "RegistrySandbox.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"

namespace {

// Selects a provider by name and reads provider information through the engine, checking both the
// result and the last error each time. The provider named here must be installed wherever the
// tests run.
constexpr char kAes[] = "Microsoft Enhanced RSA and AES Cryptographic Provider";

class SignerProviders : public ::testing::Test {
protected:
    void SetUp() override { TResource::GetInstance()->SetLanguage(2); }
    RegistrySandbox sandbox;
    TSigner engine;
};

TEST_F(SignerProviders, SetByNameAndItsFailures) {
    // An empty name gets the general code 5000, not the 5008 of a name that is not found.
    EXPECT_FALSE(engine.SetCurrentCSP(""));
    EXPECT_EQ(engine.GetLastErrorNumber(), 5000u);
    EXPECT_EQ(engine.GetLastErrorStr(), "Cannot use the required CSP ''.");
    // The layer's own code for a provider that is not there.
    EXPECT_FALSE(engine.SetCurrentCSP("No Such CSP"));
    EXPECT_EQ(engine.GetLastErrorNumber(), 5008u);
    EXPECT_EQ(engine.GetLastErrorStr(), "CSP 'No Such CSP' is not installed.");
    ASSERT_TRUE(engine.SetCurrentCSP(kAes)) << engine.GetLastErrorNumber();
    std::string name;
    engine.GetCurrentCSP(name);
    EXPECT_EQ(name, kAes);
}

TEST_F(SignerProviders, ProviderInformation) {
    struct Case {
        int32_t kind;
        std::string name;
        uint32_t type;
        uint32_t code;
        std::u16string text;
    };
    // Type 0 leaves the type to be found from the name: kind 2 then answers 24, and kind 1 gives
    // the same version with either type. Kinds 5 and -1 are unknown and give 8005.
    const Case cases[] = {
        {0, kAes, 0, 0, u"200"},  {1, kAes, 0, 0, u"2.0"},   {1, kAes, 24, 0, u"2.0"},
        {2, kAes, 0, 0, u"24"},   {0, "", 0, 30, u""},       {2, "", 0, 30, u""},
        {0, "No Such CSP", 0, 5008, u""}, {5, kAes, 0, 8005, u""}, {-1, kAes, 0, 8005, u""},
    };
    for (const Case& c : cases) {
        std::u16string out = u"kept";
        EXPECT_EQ(engine.GetProviderInfo(c.kind, c.name, c.type, out), c.code == 0) << c.kind << c.name;
        // Checked after successes too, where the last error must read 0.
        EXPECT_EQ(engine.GetLastErrorNumber(), c.code) << c.kind << c.name;
        EXPECT_EQ(out, c.code == 0 ? c.text : u"kept") << c.kind << c.name;
    }
    std::u16string out;
    // Asked again because the last row left 8005 behind.
    engine.GetProviderInfo(0, "No Such CSP", 0, out);
    EXPECT_EQ(engine.GetLastErrorStr(), "CSP 'No Such CSP' is not installed.");
}

} // namespace
