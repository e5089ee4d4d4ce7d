// The library's trace scopes log qualified function names: the name taken
// from the compiler's signature text for each form GCC and Clang give, and
// the lines real operations write.
#include "RecordingHost.h"

#include "pki2/FunctionName.h"
#include "pki2/KeyFlags.h"
#include "pki2/ProviderCSP.h"
#include "pki2/QelPKI2.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace QelPKI2Lib;

namespace {

TEST(TraceNames, FunctionNamesFromSignatures)
{
    const struct {
        const char* signature;
        const char* name;
    } cases[] = {
        {"static bool QelPKI2Lib::JsonApi::CreateKey(const Json::Value&)", "QelPKI2Lib::JsonApi::CreateKey"},
        {"std::unique_ptr<QelPKI2Lib::PrivateKeyCSP> QelPKI2Lib::CSPApi::GenerateKey(const WString&, unsigned int, "
         "qelwin::DWORD, bool)",
         "QelPKI2Lib::CSPApi::GenerateKey"},
        {"std::shared_ptr<QelPKI2Lib::IPrivateKey> QelPKI2Lib::IProvider::KeyCache::FindKey(const WString&, uint32_t) "
         "const",
         "QelPKI2Lib::IProvider::KeyCache::FindKey"},
        {"std::map<int, std::__cxx11::basic_string<char> > QelPKI2Lib::Table::Rows()", "QelPKI2Lib::Table::Rows"},
        {"QelPKI2Lib::SystemStoreWindows::SystemStoreWindows(const WString&)",
         "QelPKI2Lib::SystemStoreWindows::SystemStoreWindows"},
        {"void QelPKI2Lib::{anonymous}::Helper(int)", "QelPKI2Lib::Helper"},
        {"void QelPKI2Lib::(anonymous namespace)::Helper(int)", "QelPKI2Lib::Helper"},
        {"QelPKI2Lib::JsonApi::GetCert(const Json::Value&, Json::Value&)::<lambda(int)>",
         "QelPKI2Lib::JsonApi::GetCert"},
        {"auto QelPKI2Lib::JsonApi::GetCert(const Json::Value &, Json::Value &)::(lambda at JsonApiGetCert.cpp:40:5)"
         "::operator()(int) const",
         "QelPKI2Lib::JsonApi::GetCert"},
        {"T QelPKI2Lib::Utils::Parse(const char*) [with T = int]", "QelPKI2Lib::Utils::Parse"},
        {"int QelPKI2_Initialize(unsigned int, int)", "QelPKI2_Initialize"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Log::FunctionName(c.signature).c_str(), c.name) << c.signature;
    EXPECT_STREQ(Log::FunctionName(nullptr).c_str(), "");
    EXPECT_EQ(std::string(Log::FunctionName(std::string(600, 'x').c_str()).c_str()).size(), 255u);
}

bool Started(const PKI2Test::RecordingHost& host, const std::wstring& name)
{
    const std::wstring prefix = L"Debug: Start function " + name + L" at ";
    const std::vector<std::wstring> texts = host.Texts();
    return std::any_of(texts.begin(), texts.end(), [&](const std::wstring& text) { return text.rfind(prefix, 0) == 0; });
}

// A JSON method, a provider's key generation through the CryptoAPI wrapper
// and the provider's key cache: each scope under the name its Part gives.
TEST(TraceNames, OperationsLogTheirQualifiedNames)
{
    TestSupport::TempDir dir;
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before != nullptr ? before : "";
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    std::filesystem::create_directories(dir.Path() + "/qel-keys");
    PKI2Test::InstalledRecorder recorder;

    char* reply = nullptr;
    EXPECT_EQ(QelPKI2_ProcessJSON(R"({"Method": "CreateKey", "IN": {}})", &reply), 1);
    QelPKI2_Free(reply);
    {
        ProviderCSP provider(qelwin::PROV_RSA_AES, L"Microsoft Enhanced RSA and AES Cryptographic Provider");
        EXPECT_TRUE(provider.GenerateKeyRSA(1024, L"traced", Sign, nullptr));
    }
    for (const wchar_t* name : {L"QelPKI2Lib::JsonApi::CreateKey", L"QelPKI2Lib::CSPApi::GenerateKey",
                                L"QelPKI2Lib::IProvider::KeyCache::Add"})
        EXPECT_TRUE(Started(recorder.host, name)) << std::string(name, name + std::wcslen(name));
    const std::vector<std::wstring> texts = recorder.host.Texts();
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const std::wstring& text) {
        return text == L"Debug: Exit function CreateKey" || text == L"Debug: Exit function GenerateKey";
    }));
    if (before != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
