// The engine's settings, their defaults after a reset, its error reports
// and its log operations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "RegistrySandbox.h"
#include "platform/Registry.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/certificates/TCertTrustedStore.h"
#include "signer/services/TTimeStampService.h"
#include "testsupport/OpenSslCli.h"

namespace {

class SignerEngine : public ::testing::Test {
protected:
    void SetUp() override {
        TLog::ReleaseInstance();
        TLog::GetInstance()->SetLevel(0xFF);
    }
    void TearDown() override { TLog::GetInstance()->SetLevel(0); }

    static std::string LogText() {
        std::vector<std::string> records;
        TLog::GetInstance()->GetRecords(records);
        std::string text;
        for (const std::string& r : records)
            text += r;
        return text;
    }

    RegistrySandbox sandbox;
};

// Addresses the engine traces carry no credentials: the time-stamp server's
// and the services' are logged without "user:password@".
TEST_F(SignerEngine, TracedAddressesCarryNoCredentials) {
    TSigner engine;
    const std::string address = "https://user:tracesecret@127.0.0.1:8443/x";
    const std::vector<std::function<void()>> calls = {
        [&] { engine.SetTimeStampServer(address, "1.2.3.4"); },
        [&] { engine.SetGetCert4CardURL(address); },
        [&] { engine.GetGetCert4CardURL(); },
        [&] { engine.SetGetCertInfoQCURL(address); },
        [&] { engine.GetGetCertInfoQCURL(); },
        [&] { engine.SetGetCertInfoSCURL(address); },
        [&] { engine.GetGetCertInfoSCURL(); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        TLog::GetInstance()->Trim(0, 0);
        calls[i]();
        const std::string text = LogText();
        EXPECT_EQ(text.find("tracesecret"), std::string::npos) << i << "\n" << text;
        EXPECT_NE(text.find("https://127.0.0.1:8443/x"), std::string::npos) << i << "\n" << text;
    }
}

TEST_F(SignerEngine, NewEngineHasTheProfileDefaults) {
    TSigner engine;
    EXPECT_EQ(engine.GetLastErrorNumber(), 0u);
    EXPECT_EQ(engine.GetAppProfile(), 1u);
    EXPECT_EQ(engine.GetCryptFlags(), 1416u);
    EXPECT_NE(LogText().find("GetCryptFlags(): TSigner:"), std::string::npos);
    EXPECT_NE(LogText().find(". value 1416 (SigningTime,AuthCertRenewalNotice,AuthCertRenewalWarning,"
                             "SignCertRenewalRefuse)"),
              std::string::npos)
        << LogText();
    EXPECT_EQ(engine.GetHashAlgorithmType(), TSigner::kNoHash);
    EXPECT_EQ(engine.GetCertSelFlags(), 1u);
    EXPECT_EQ(engine.GetFileFlags(), 0u);
    EXPECT_EQ(engine.GetCertDaysToExpireNotice(), 21);
    EXPECT_EQ(engine.GetCertDaysToExpireWarning(), 7);
    EXPECT_EQ(engine.GetCspLoadCerts(), 1u);
    EXPECT_EQ(engine.GetCertOpenStoreFlags(), 0x1C000u);
    ASSERT_EQ(engine.Algorithms().size(), 13u);
    EXPECT_EQ(engine.Algorithms()[6].name, "SHA256");
    EXPECT_EQ(engine.Algorithms()[12].engineId, 0x6004);
}

// The machine's default provider of type 1 decides a new engine's outcome:
// the installed one and one the machine names are set (code 0 with its
// text), one that is not installed reports its code with its name, and
// without a default nothing is reported: the text stays empty.
TEST_F(SignerEngine, NewEngineReportsTheDefaultProvidersStep) {
    const char* const kTypeKey = "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider Types\\Type 001";
    struct Case {
        bool entry;
        const char* name; // null: the entry has no name
        uint32_t code;
        const char* text; // in English
        const char* current;
    };
    const Case kCases[] = {
        {false, nullptr, 0, "Completed successfully.", "Microsoft Strong Cryptographic Provider"},
        {true, "Microsoft Enhanced Cryptographic Provider v1.0", 0, "Completed successfully.",
         "Microsoft Enhanced Cryptographic Provider v1.0"},
        {true, "No Such Provider", 5008, "CSP 'No Such Provider' is not installed.", nullptr},
        {true, nullptr, 0, "", nullptr},
        {true, "", 0, "", nullptr},
    };
    for (const Case& c : kCases) {
        RegistrySandbox registry;
        if (c.entry) {
            qelwin::HKEY key = nullptr;
            ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, kTypeKey, 0, nullptr, 0,
                                              qelwin::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      0);
            if (c.name != nullptr) {
                ASSERT_EQ(qelwin::RegSetValueExA(key, "Name", 0, qelwin::REG_SZ,
                                                 reinterpret_cast<const qelwin::BYTE*>(c.name),
                                                 static_cast<qelwin::DWORD>(std::strlen(c.name) + 1)),
                          0);
            }
            qelwin::RegCloseKey(key);
        }
        TResource::GetInstance()->SetLanguage(2);
        TSigner engine;
        const std::string label = c.entry ? (c.name != nullptr ? c.name : "(no name)") : "(no entry)";
        EXPECT_EQ(engine.GetLastErrorNumber(), c.code) << label;
        EXPECT_EQ(engine.GetLastErrorStr(), c.text) << label;
        if (c.current != nullptr) {
            std::string current;
            engine.GetCurrentCSP(current);
            EXPECT_EQ(current, c.current) << label;
        }
    }
}

TEST_F(SignerEngine, ResetAfterEverySetterGivesTheDefaults) {
    TSigner engine;
    const std::string address = engine.GetGetCert4CardURL();
    struct Setting {
        const char* name;
        std::function<void()> change;
        std::function<bool()> isDefault;
    };
    const Setting settings[] = {
        {"crypt flags", [&] { engine.SetCryptFlags(4); }, [&] { return engine.GetCryptFlags() == 1416; }},
        {"file flags", [&] { engine.SetFileFlags(1); }, [&] { return engine.GetFileFlags() == 0; }},
        {"store flags", [&] { engine.SetCertOpenStoreFlags(0x20000); },
         [&] { return engine.GetCertOpenStoreFlags() == 0x1C000; }},
        {"selection flags", [&] { engine.SetCertSelFlags(8); }, [&] { return engine.GetCertSelFlags() == 1; }},
        {"serials", [&] { engine.SetCertSelSerialNumbers("1A;2B"); },
         [&] { return engine.GetCertSelSerialNumbers().empty(); }},
        {"notice", [&] { engine.SetCertDaysToExpireNotice(3); },
         [&] { return engine.GetCertDaysToExpireNotice() == 21; }},
        {"warning", [&] { engine.SetCertDaysToExpireWarning(2); },
         [&] { return engine.GetCertDaysToExpireWarning() == 7; }},
        {"hash", [&] { engine.SetHashAlgorithmType(0x8006); },
         [&] { return engine.GetHashAlgorithmType() == TSigner::kNoHash; }},
        {"service address", [&] { engine.SetGetCert4CardURL("https://127.0.0.1/x"); },
         [&] { return engine.GetGetCert4CardURL() == address; }},
        {"profile", [&] { engine.SetAppProfile(0); },
         [&] { return engine.GetAppProfile() == 1 && engine.GetCryptFlags() == 1416; }},
        {"provider certificates", [&] { engine.SetCspLoadCerts(0); }, [&] { return engine.GetCspLoadCerts() == 1; }},
        {"code page", [&] { engine.SetCodePage(1200); },
         [&] { return TResource::GetInstance()->GetCodePage() != 1200; }},
        {"error", [&] { engine.SetLastError(3102); }, [&] { return engine.GetLastErrorNumber() == 0; }},
        {"error text", [&] { engine.SetLastErrorStr("set"); }, [&] { return engine.GetLastErrorStr() != "set"; }},
        {"verify flags", [&] { engine.SetVerifyFlags(6); }, [&] { return engine.GetVerifyFlags() == 1; }},
        {"verify time", [&] { engine.SetVerifyTime(40000.5); }, [&] { return engine.GetVerifyTime() == 0; }},
        {"sign flags", [&] { engine.SetSignFlags(3); }, [&] { return engine.GetSignFlags() == 0; }},
        {"time-stamp flags", [&] { engine.SetTimeStampFlags(1); }, [&] { return engine.GetTimeStampFlags() == 0; }},
        {"TSA address and policy", [&] { engine.SetTimeStampServer("http://127.0.0.1/tsa", "1.2.3.4"); },
         [&] { return engine.TimeStampServer().url.empty() && engine.TimeStampServer().policy.empty(); }},
        {"proxy", [&] { engine.SetInternetConnection(3, "proxy.example:3128", "user", "password"); },
         [&] {
             const TTimeStampServer server = engine.TimeStampServer();
             return server.accessType == 0 && server.proxy.empty() && server.proxyUserName.empty() &&
                    server.proxyPassword.empty();
         }},
        {"content encryption", [&] { engine.SetCfgContentEncryptionAlgorithmStr("RC2"); },
         [&] { return engine.GetCfgContentEncryptionAlgorithmStr() == "3DES"; }},
        {"signature index", [&] {
             engine.SetSignatureCount(3);
             engine.SetSignatureIndex(2);
         },
         [&] { return engine.GetSignatureIndex() == 0 && engine.GetSignatureCount() == 1; }},
        {"preview", [&] { engine.SetMessagePreviewRTF(u"{\\rtf1 preview}"); },
         [&] {
             std::u16string preview;
             engine.GetMessagePreviewRTF(preview);
             return preview.empty();
         }},
    };
    for (const Setting& s : settings) {
        s.change();
        EXPECT_FALSE(s.isDefault()) << s.name;
        EXPECT_TRUE(engine.Reset());
        EXPECT_TRUE(s.isDefault()) << s.name;
    }
}

// The entry records whose colon is padded keep the padding of their format.
TEST_F(SignerEngine, PaddedEntryTraces) {
    TSigner engine;
    std::u16string out;
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"TimeStampString()     : TSigner:", [&] { engine.TimeStampString(u"", out); }},
        {"TimeStampFile()       : TSigner:", [&] { engine.TimeStampFile(u"", out); }},
        {"TimeStampFileToFile() : TSigner:", [&] { engine.TimeStampFileToFile(u"", u""); }},
        {"SignFileToFile()   : TSigner:", [&] { engine.SignFileToFile(u"", u"", 1); }},
        {"SignFile()   : TSigner:", [&] { engine.SignFile(u"", u"", u"", 0, 0, 0, u""); }},
        {"AddSignerFileToFile()   : TSigner:", [&] { engine.AddSignerFileToFile(u"", u"", u"", 1, false, u"", u""); }},
        {"SetTimeStampServer: TSigner:", [&] { engine.SetTimeStampServer("", ""); }},
        {"LogClear(): TSigner:", [&] { engine.LogClear(); }},
    };
    for (const auto& [head, call] : calls) {
        TLog::GetInstance()->Trim(0, 0);
        call();
        const std::string text = LogText();
        EXPECT_NE(text.find(head), std::string::npos) << head << "\n" << text;
    }
}

TEST_F(SignerEngine, LanguagesAndCodePages) {
    TSigner engine;
    ASSERT_TRUE(engine.SetCfgLanguageStr("en"));
    EXPECT_EQ(engine.GetCfgLanguageNumber(), 2);
    EXPECT_EQ(engine.GetCodePage(), 1252u);
    TLog::GetInstance()->Trim(0, 0);
    EXPECT_FALSE(engine.SetCfgLanguageStr(""));
    EXPECT_EQ(engine.GetLastErrorNumber(), TSigner::kErrorLanguageText);
    EXPECT_NE(LogText().find("error 7001: Language  is not supported."), std::string::npos) << LogText();
    EXPECT_FALSE(engine.SetCfgLanguageStr("DE"));
    EXPECT_FALSE(engine.SetCfgLanguageNumber(3));
    EXPECT_EQ(engine.GetLastErrorNumber(), TSigner::kErrorLanguageNumber);
    EXPECT_EQ(engine.GetLastErrorStr(), "Language 3 is not supported.");
    EXPECT_EQ(engine.GetCfgLanguageNumber(), 2);
    for (int32_t language : {0, 1}) {
        ASSERT_TRUE(engine.SetCfgLanguageNumber(language));
        EXPECT_EQ(engine.GetCodePage(), 1250u) << language;
    }
    engine.SetCodePage(1201);
    EXPECT_EQ(engine.GetCodePage(), 1201u);
}

TEST_F(SignerEngine, NumbersKeepTheirWidthAndProfilesTheirFlags) {
    TSigner engine;
    engine.SetCertDaysToExpireNotice(65537);
    EXPECT_EQ(engine.GetCertDaysToExpireNotice(), 1);
    engine.SetCertDaysToExpireWarning(65536 + 9);
    EXPECT_EQ(engine.GetCertDaysToExpireWarning(), 9);
    for (uint32_t profile : {0u, 7u}) {
        engine.SetAppProfile(profile);
        EXPECT_EQ(engine.GetCryptFlags(), 8u) << profile;
        EXPECT_EQ(engine.GetAppProfile(), profile);
    }
    engine.SetAppProfile(2);
    EXPECT_EQ(engine.GetCryptFlags(), 1416u);
    engine.SetCryptFlags(0xFFF);
    EXPECT_EQ(engine.GetCryptFlags(), 0xFFFu);
    EXPECT_EQ(TSigner::CryptFlagNames(0x801), "SrcDer");
    EXPECT_EQ(TSigner::CryptFlagNames(0), "");
}

TEST_F(SignerEngine, HashAlgorithmsByTypeAndName) {
    TSigner engine;
    EXPECT_TRUE(engine.SetHashAlgorithmType(TSigner::kNoHash));
    EXPECT_EQ(engine.GetHashAlgorithmTypeStr(), "");
    EXPECT_EQ(engine.GetLastErrorNumber(), TSigner::kErrorHashNotSupported);
    ASSERT_TRUE(engine.SetHashAlgorithmType(0x8006));
    const std::string name = engine.GetHashAlgorithmTypeStr();
    EXPECT_EQ(engine.GetLastErrorNumber(), 0u);
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(engine.SetHashAlgorithmType(0x8004));
    ASSERT_TRUE(engine.SetHashAlgorithmTypeStr(name));
    EXPECT_EQ(engine.GetHashAlgorithmType(), 0x8006);
    for (int32_t type : {0x8005, 0x6002, 0x9999}) {
        EXPECT_FALSE(engine.SetHashAlgorithmType(type)) << type;
        EXPECT_EQ(engine.GetLastErrorNumber(), TSigner::kErrorHashNotSupported);
        EXPECT_EQ(engine.GetHashAlgorithmType(), 0x8006);
    }
    EXPECT_FALSE(engine.SetHashAlgorithmTypeStr("NoSuchHash"));
    EXPECT_EQ(engine.GetHashAlgorithmType(), 0x8006);
}

TEST_F(SignerEngine, LogOperations) {
    TSigner engine;
    engine.SetLogLevel(0xF);
    EXPECT_EQ(engine.GetLogLevel(), 0xFu);
    EXPECT_TRUE(engine.LogClear());
    std::string text;
    engine.GetLogString(text);
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_NE(text.find("LogClear(): TSigner:"), std::string::npos);
    EXPECT_NE(text.find("GetLogString(): TSigner:"), std::string::npos);
    engine.SetLogLevel(0);
    EXPECT_TRUE(engine.LogClear());
    engine.GetLogString(text);
    EXPECT_EQ(text, "");
}

TEST_F(SignerEngine, LastErrorReadsAreTraced) {
    TSigner engine;
    engine.SetLastErrorNumber(5);
    engine.SetLastErrorStr("5% done");
    TLog::GetInstance()->Trim(0, 0);
    EXPECT_EQ(engine.GetLastErrorNumber(), 5u);
    EXPECT_EQ(engine.GetLastErrorStr(), "5% done");
    const std::string text = LogText();
    EXPECT_NE(text.find("GetLastErrorNumber(): TSigner:"), std::string::npos) << text;
    EXPECT_NE(text.find("LastErrorNumber is: 5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("GetLastErrorStr(): TSigner:"), std::string::npos) << text;
    EXPECT_NE(text.find("LastErrorStr is: 5% done\n"), std::string::npos) << text;
}

// The shared trusted issuers are released by the destruction of any engine
// and come back with a full reset.
TEST_F(SignerEngine, DestroyedEngineReleasesTheTrustedIssuers) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                                           "ca.pem", "-subj", "/CN=Trusted issuer", "-days", "30"}));
    const auto pem = TestSupport::ReadFileBytes(dir / "ca.pem");
    TSigner first;
    TCertTrustedStore& trusted = TCertTrustedStore::GetInstance();
    ASSERT_TRUE(trusted.AddPEM(1, std::string(pem.begin(), pem.end()), true));
    {
        TSigner second;
        EXPECT_EQ(trusted.GetCount(), 1u);
    }
    EXPECT_EQ(trusted.GetCount(), 0u);
    EXPECT_TRUE(first.Reset());
    EXPECT_EQ(trusted.GetCount(), 1u);
    EXPECT_TRUE(trusted.Remove(0, true));
}

TEST_F(SignerEngine, ProxyPasswordIsNeverTracedAndPinCacheFailureStaysInside) {
    TSigner engine;
    EXPECT_TRUE(engine.SetInternetConnection(2, "proxy.example:3128", "user", "s3cret-pass"));
    EXPECT_EQ(LogText().find("s3cret-pass"), std::string::npos);
    EXPECT_NE(LogText().find("tsa_proxy_type:     2"), std::string::npos);
    // No card module here: the reset fails, is logged, and runs once per profile.
    TLog::GetInstance()->Trim(0, 0);
    EXPECT_NO_THROW(engine.PrepareProfileCard("No Such Reader 00 00"));
    std::vector<std::string> warnings;
    TLog::GetInstance()->GetRecords(2, warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("ResetPinCache(): failed"), std::string::npos) << warnings[0];
    engine.PrepareProfileCard("No Such Reader 00 00");
    warnings.clear();
    TLog::GetInstance()->GetRecords(2, warnings);
    EXPECT_EQ(warnings.size(), 1u);
}

} // namespace
