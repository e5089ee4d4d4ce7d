// The process-wide configuration over the registry and its key wrapper.
#include <gtest/gtest.h>

#include "RegistrySandbox.h"
#include "signer/CReg.h"
#include "signer/TConfig.h"

using namespace qelwin;

namespace {

const char kKey[] = "Software\\Qel\\qelsign";

void SetRaw(HKEY root, const char* name, DWORD type, const std::string& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              0);
    RegCloseKey(key);
}

std::string Dword(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TConfig::Values Loaded() {
    TConfig config;
    config.SetRegistryKey(kKey);
    EXPECT_TRUE(config.Load());
    return config.Get();
}

} // namespace

TEST(SignerConfig, DefaultsWithoutKeys) {
    RegistrySandbox sandbox;
    TConfig config;
    EXPECT_FALSE(config.Load()); // no key path: defaults only
    for (const TConfig::Values& v : {config.Get(), Loaded()}) {
        EXPECT_EQ(v.profile1CryptFlags, 1416u);
        EXPECT_EQ(v.profile2CryptFlags, 1416u);
        EXPECT_EQ(v.noticeDays, 21u);
        EXPECT_EQ(v.warningDays, 7u);
        EXPECT_EQ(v.noticeMinutes, 30240u);
        EXPECT_EQ(v.cert4CardTimeoutMs, 45000u);
        EXPECT_EQ(v.minMinutesToNotAfter, 1440u);
        EXPECT_EQ(v.certOpenStoreFlags, 0x1C000u);
        EXPECT_EQ(v.getCert4CardUrl, "");
    }
}

TEST(SignerConfig, UserValuesByType) {
    RegistrySandbox sandbox;
    SetRaw(HKEY_CURRENT_USER, "CERTDAYS_TO_EXPIRE_NOTICE", REG_DWORD, Dword(30));
    SetRaw(HKEY_CURRENT_USER, "CERTDAYS_TO_EXPIRE_WARNING", REG_BINARY, std::string("\x05", 1)); // low byte only
    SetRaw(HKEY_CURRENT_USER, "GETCERT4CARD_THREAD_TIMEOUT_MS", REG_BINARY, std::string(8, '\x01')); // too long
    SetRaw(HKEY_CURRENT_USER, "APP_PROFILE_ZOBRELIVRA_CryptFlags", REG_SZ, std::string("ab\0", 3));
    SetRaw(HKEY_CURRENT_USER, "APP_PROFILE_ZOBRELOSKEL_CryptFlags", REG_DWORD, Dword(8));
    SetRaw(HKEY_CURRENT_USER, "GETCERT4CARD_URL", REG_SZ, std::string("https://ca.example/g\0", 21));
    SetRaw(HKEY_CURRENT_USER, "GETCERTINFO_QC_URL", REG_EXPAND_SZ, std::string("x\0", 2));
    TConfig::Values v = Loaded();
    EXPECT_EQ(v.noticeDays, 30u);
    EXPECT_EQ(v.noticeMinutes, 43200u);
    EXPECT_EQ(v.warningDays, 5u);
    EXPECT_EQ(v.cert4CardTimeoutMs, 45000u);
    EXPECT_EQ(v.profile1CryptFlags, 1416u); // a text sets no number
    EXPECT_EQ(v.profile2CryptFlags, 8u);
    EXPECT_EQ(v.getCert4CardUrl, "https://ca.example/g");
    EXPECT_EQ(v.certInfoQcUrl, "");
}

TEST(SignerConfig, StoreFlagsOnlyFromTheMachineKey) {
    struct Case {
        const char* name;
        HKEY root;
        uint32_t value;
        uint32_t expected;
    };
    const Case cases[] = {{"machine 0 keeps default", HKEY_LOCAL_MACHINE, 0, 0x1C000},
                          {"machine value used", HKEY_LOCAL_MACHINE, 0x24000, 0x24000},
                          {"user value ignored", HKEY_CURRENT_USER, 0x24000, 0x1C000}};
    for (const Case& c : cases) {
        RegistrySandbox sandbox;
        SetRaw(c.root, "CertOpenStoreFlags", REG_DWORD, Dword(c.value));
        EXPECT_EQ(Loaded().certOpenStoreFlags, c.expected) << c.name;
    }
}

TEST(SignerConfig, SettersLastUntilTheNextLoad) {
    RegistrySandbox sandbox;
    TConfig& config = TConfig::GetInstance();
    EXPECT_EQ(&config, &TConfig::GetInstance());
    config.SetRegistryKey(kKey);
    config.SetCertOpenStoreFlags(7);
    config.SetCertInfoScUrl("https://x.example/");
    EXPECT_EQ(config.GetCertOpenStoreFlags(), 7u);
    EXPECT_EQ(config.Get().certInfoScUrl, "https://x.example/");
    config.Load();
    EXPECT_EQ(config.GetCertOpenStoreFlags(), 0x1C000u);
    EXPECT_EQ(config.Get().certInfoScUrl, "");
}

TEST(SignerRegKey, TypedReads) {
    RegistrySandbox sandbox;
    SetRaw(HKEY_CURRENT_USER, "sz", REG_SZ, std::string("text\0", 5));
    SetRaw(HKEY_CURRENT_USER, "exp", REG_EXPAND_SZ, std::string("t\0", 2));
    SetRaw(HKEY_CURRENT_USER, "bin", REG_BINARY, Dword(0x01020304));
    CReg reg;
    EXPECT_FALSE(reg.SetString("v", "x")); // nothing open
    ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, kKey, false));
    uint32_t value = 0;
    EXPECT_FALSE(reg.QueryDWord("sz", &value));
    EXPECT_FALSE(reg.QueryDWord("bin", nullptr));
    EXPECT_TRUE(reg.QueryDWordAny("bin", &value));
    EXPECT_EQ(value, 0x01020304u);
    std::string text;
    EXPECT_TRUE(reg.QueryString("sz", text));
    EXPECT_EQ(text, "text");
    EXPECT_FALSE(reg.QueryString("exp", text));
    EXPECT_TRUE(reg.SetDWord("d", 9));
    EXPECT_TRUE(reg.QueryDWord("d", &value));
    EXPECT_EQ(value, 9u);
    uint8_t raw[8];
    uint32_t length = 99;
    EXPECT_TRUE(reg.QueryValue("sz", raw, sizeof raw, &length));
    EXPECT_EQ(length, 5u);
    EXPECT_TRUE(reg.DeleteValue("d"));
    EXPECT_FALSE(reg.QueryDWord("d", &value));
    EXPECT_FALSE(reg.Open(HKEY_CURRENT_USER, "Software\\Missing", true));
    EXPECT_FALSE(reg.SetDWord("d", 1)); // the failed open left nothing open
}
