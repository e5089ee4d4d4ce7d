// The WinHTTP and WinINet clients against the local TSA server (also standing in as the
// proxy) and openssl s_server, with the trust bundle of the suite and the
// user's "MY" store in a temporary folder of each test's own.
#include <http/HttpClientException.h>
#include <http/WinHttpClient.h>
#include <http/WinINetHttpClient.h>

#include <logcapture/LogCapture.h>
#include <platform/CertStore.h>
#include <tsa/PeerProcess.h>
#include <tsp/TspClient.h>
#include <tsp/TspException.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

using namespace QelHttpClientLib;
using QelTesting::PeerProcess;

namespace {

std::string Pki(const std::string& name)
{
    return QelTesting::TsaPkiDirectory() + "/" + name;
}

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

std::vector<unsigned char> DerOf(const std::string& name)
{
    return QelTesting::TsaCertificateDer(name);
}

class WinHttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("QEL_TRUST_BUNDLE", Pki("root.pem").c_str(), 1);
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        const std::string dir = QelTesting::TsaPkiDirectory();
        s_tsa.reset(new PeerProcess({"python3", QelTesting::TsaServerScript(), dir}, dir));
    }
    static void TearDownTestSuite() { s_tsa.reset(); }

    // A certificate one test puts into "MY" is not there for the next one.
    void SetUp() override
    {
        s_home = std::filesystem::temp_directory_path() /
                 ("qel-winhttp-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(s_home);
        std::filesystem::create_directories(s_home / "qel-keys");
        const char* before = std::getenv("XDG_DATA_HOME");
        m_dataHomeBefore = before ? std::optional<std::string>(before) : std::nullopt;
        setenv("XDG_DATA_HOME", s_home.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_dataHomeBefore)
            setenv("XDG_DATA_HOME", m_dataHomeBefore->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(s_home);
    }
    static std::wstring Url(const std::string& path)
    {
        return Wide("http://127.0.0.1:" + std::to_string(s_tsa->Port()) + "/" + path);
    }
    // Puts the client certificate into "MY" with its key file.
    static void StoreClientCertificate()
    {
        std::filesystem::copy_file(Pki("client.key"), s_home / "qel-keys" / "client.pem",
                                   std::filesystem::copy_options::overwrite_existing);
        auto store = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_NE(store, nullptr);
        const auto der = DerOf("client.pem");
        auto context = qelwin::CertContext::FromDer(qelwin::CertBytes(der.begin(), der.end()));
        ASSERT_TRUE(context);
        qelwin::CertKeyProvInfo info;
        info.containerName = L"client.pem";
        context->SetKeyProvInfo(info);
        ASSERT_TRUE(store->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
    }

    static std::filesystem::path s_home;
    static std::unique_ptr<PeerProcess> s_tsa;
    std::optional<std::string> m_dataHomeBefore;
};

std::filesystem::path WinHttpClientTest::s_home;
std::unique_ptr<PeerProcess> WinHttpClientTest::s_tsa;

template <typename Client>
struct CaseOf {
    const char* name;
    std::function<void(QelTsp2Lib::TspClientHttp&, Client&)> setUp;
    int httpCode; // 0: none
    int tspCode;  // 0: none
};
using Case = CaseOf<WinHttpClient>;

// A time stamp through the client as the case sets it up, with the codes the
// case expects.
template <typename Client>
void RunCase(const CaseOf<Client>& c, const std::wstring& tsa)
{
    Client http;
    QelTsp2Lib::TspClientHttp client;
    client.m_pClient = &http;
    client.m_wszTsaAddress = tsa;
    client.m_eHashAlg = 3;
    c.setUp(client, http);
    std::vector<unsigned char> digest(32, 0x42);
    QelTsp2Lib::TspTimeStamp stamp;
    int httpCode = 0, tspCode = 0;
    try {
        client.TimeStamp(stamp, digest.data(), digest.size(), true);
    } catch (const HttpClientException& e) {
        httpCode = e.GetErrorNumber();
    } catch (const QelTsp2Lib::TspException& e) {
        tspCode = e.GetErrorNumber();
    }
    unsetenv("http_proxy");
    EXPECT_EQ(httpCode, c.httpCode);
    EXPECT_EQ(tspCode, c.tspCode);
    if (c.httpCode == 0 && c.tspCode == 0) {
        EXPECT_EQ(stamp.GetMessageImprint().second, digest);
    }
}

TEST_F(WinHttpClientTest, TimeStampsThroughTheKinds)
{
    const std::vector<Case> cases = {
        {"kind 7, direct", [](auto&, auto&) {}, 0, 0},
        {"kind 8, named proxy",
         [](auto& c, auto& h) {
             h.UseProxy = true;
             h.ProxyAddress = Url("").substr(0, Url("").size() - 1);
             c.m_wszTsaAddress = L"http://tsa.invalid/tsa";
         },
         0, 0},
        {"kind 6, default proxy",
         [](auto& c, auto& h) {
             h.UseDefaultProxy = true;
             const std::wstring proxy = Url("");
             setenv("http_proxy", std::string(proxy.begin(), proxy.end()).c_str(), 1);
             c.m_wszTsaAddress = L"http://tsa.invalid/tsa";
         },
         0, 0},
        {"charset parameter", [](auto& c, auto&) { c.m_wszTsaAddress = Url("charset"); }, 0, 0},
        {"Basic credentials", [](auto& c, auto& h) { c.m_wszTsaAddress = Url("auth"); h.UserName = L"user"; h.Password = L"pass"; }, 0, 0},
        {"401 three times", [](auto& c, auto& h) { c.m_wszTsaAddress = Url("401"); h.UserName = L"user"; h.Password = L"pass"; }, 121, 0},
        {"401 without credentials", [](auto& c, auto&) { c.m_wszTsaAddress = Url("401"); }, 121, 0},
        {"503", [](auto& c, auto&) { c.m_wszTsaAddress = Url("503"); }, 105, 0},
        {"text/plain", [](auto& c, auto&) { c.m_wszTsaAddress = Url("text"); }, 114, 0},
        {"wrong imprint", [](auto& c, auto&) { c.m_wszTsaAddress = Url("imprint"); }, 0, 108},
        {"wrong nonce", [](auto& c, auto&) { c.m_wszTsaAddress = Url("nonce"); }, 0, 109},
        {"unaccepted policy", [](auto& c, auto&) { c.PolicyId = "1.2.3.9.9"; }, 0, 118},
        {"ftp scheme", [](auto& c, auto&) { c.m_wszTsaAddress = L"ftp://127.0.0.1/tsa"; }, 105, 0},
        {"closed port", [](auto& c, auto&) { c.m_wszTsaAddress = L"http://127.0.0.1:1/tsa"; }, 105, 0},
        {"proxy without address", [](auto&, auto& h) { h.UseProxy = true; }, 102, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunCase(c, Url("tsa"));
    }
}

TEST_F(WinHttpClientTest, PutAndGet)
{
    WinHttpClient client;
    client.QueryContentType = L"application/timestamp-query";
    std::vector<unsigned char> reply;
    EXPECT_NO_THROW(client.Get(reply, Url("").c_str()));
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "ok\n");
    // A PUT of a body that is no time-stamp query: the TSA answers with a
    // rejection.
    EXPECT_NO_THROW(client.Put(reply, Url("tsa"), {0x30, 0x00}));
    EXPECT_EQ(client.HttpStatus, 200);
    EXPECT_FALSE(reply.empty());
    try {
        client.Post(reply, Url("503"), {0x30, 0x00});
        FAIL();
    } catch (const HttpClientException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 105);
        EXPECT_EQ(client.HttpStatus, 503);
        EXPECT_EQ(client.GetInternalStatus(), -3);
    }
    try {
        client.Put(reply, L"", {1});
        FAIL();
    } catch (const HttpClientException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 102);
    }
}

// The address in the connect line carries no credentials, for both kinds.
TEST_F(WinHttpClientTest, ConnectLineCarriesNoCredentials)
{
    const std::wstring url = Wide("http://user:urlsecret@127.0.0.1:" + std::to_string(s_tsa->Port()) + "/");
    QelTesting::LogCapture capture(HttpLogDomain());
    std::vector<unsigned char> reply;
    WinHttpClient winHttp;
    WinINetHttpClient winINet;
    for (HttpClient* client : {static_cast<HttpClient*>(&winHttp), static_cast<HttpClient*>(&winINet)}) {
        try {
            client->Get(reply, url.c_str());
        } catch (const HttpClientException&) {
        }
    }
    int connectLines = 0;
    for (const auto& line : capture.Lines()) {
        EXPECT_EQ(line.text.find(L"secret"), std::wstring::npos) << std::string(line.text.begin(), line.text.end());
        if (line.text.rfind(L"Connect (Address:http://127.0.0.1:", 0) == 0)
            ++connectLines;
    }
    EXPECT_EQ(connectLines, 2);
}

TEST_F(WinHttpClientTest, TlsClientCertificateAndPinning)
{
    auto server = [](bool requireClient) { return QelTesting::StartTlsServer("server", requireClient); };
    auto url = [](const PeerProcess& p) { return Wide("https://localhost:" + std::to_string(p.Port()) + "/hello.txt"); };
    auto codeOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const HttpClientException& e) {
            return e.GetErrorNumber();
        }
        return 0;
    };
    std::vector<unsigned char> reply;
    {
        auto plain = server(false);
        WinHttpClient client;
        EXPECT_EQ(codeOf([&] { client.Get(reply, url(*plain).c_str()); }), 0);
        EXPECT_EQ(std::string(reply.begin(), reply.end()), "hello\n");
        const auto serverDer = DerOf("server.pem");
        client.SetPinnedPublicKeys({X509Certificate(serverDer.data(), static_cast<long>(serverDer.size()))});
        EXPECT_EQ(codeOf([&] { client.Get(reply, url(*plain).c_str()); }), 0);
        const auto otherDer = DerOf("client.pem");
        client.SetPinnedPublicKeys({X509Certificate(otherDer.data(), static_cast<long>(otherDer.size()))});
        EXPECT_EQ(codeOf([&] { client.Get(reply, url(*plain).c_str()); }), 105);
        // Plain HTTP is not affected by pinning.
        EXPECT_EQ(codeOf([&] { client.Get(reply, Url("").c_str()); }), 0);
    }
    {
        auto strict = server(true);
        const auto der = DerOf("client.pem");
        X509Certificate clientCert(der.data(), static_cast<long>(der.size()));
        WinHttpClient client;
        client.ClientCertificate = &clientCert;
        EXPECT_EQ(codeOf([&] { client.Get(reply, url(*strict).c_str()); }), 106);
        StoreClientCertificate();
        EXPECT_EQ(codeOf([&] { client.Get(reply, url(*strict).c_str()); }), 0);
        EXPECT_EQ(std::string(reply.begin(), reply.end()), "hello\n");
    }
}

} // namespace

namespace {

int g_dialogs = 0;

TEST_F(WinHttpClientTest, WinINetTimeStampsThroughTheKinds)
{
    using Case = CaseOf<WinINetHttpClient>;
    const std::vector<std::pair<Case, std::function<void()>>> cases = {
        {{"kind 4, direct", [](auto&, auto&) {}, 0, 0}, nullptr},
        {{"kind 5, named proxy",
          [](auto& c, auto& h) {
              h.UseProxy = true;
              h.ProxyAddress = Url("").substr(0, Url("").size() - 1);
              c.m_wszTsaAddress = L"http://tsa.invalid/tsa";
          },
          0, 0},
         nullptr},
        {{"kind 3, preconfigured proxy",
          [](auto& c, auto& h) {
              h.UsePreconfiguredProxy = true;
              const std::wstring proxy = Url("");
              setenv("http_proxy", std::string(proxy.begin(), proxy.end()).c_str(), 1);
              c.m_wszTsaAddress = L"http://tsa.invalid/tsa";
          },
          0, 0},
         nullptr},
        {{"charset parameter", [](auto& c, auto&) { c.m_wszTsaAddress = Url("charset"); }, 0, 0}, nullptr},
        {{"Basic credentials", [](auto& c, auto& h) { c.m_wszTsaAddress = Url("auth"); h.UserName = L"user"; h.Password = L"pass"; }, 0, 0}, nullptr},
        {{"401, dialog cancelled", [](auto& c, auto& h) { c.m_wszTsaAddress = Url("401"); h.UserName = L"user"; h.Password = L"pass"; }, 133, 0}, nullptr},
        {{"401, dialog always retries", [](auto& c, auto&) { c.m_wszTsaAddress = Url("401"); }, 105, 0},
         [] {
             g_dialogs = 0;
             qelwin::SetInternetDialogCallback([](qelwin::HINTERNET, qelwin::DWORD, void*) {
                 ++g_dialogs;
                 return qelwin::ERROR_INTERNET_FORCE_RETRY;
             }, nullptr);
         }},
        {{"503", [](auto& c, auto&) { c.m_wszTsaAddress = Url("503"); }, 105, 0}, nullptr},
        {{"text/plain", [](auto& c, auto&) { c.m_wszTsaAddress = Url("text"); }, 114, 0}, nullptr},
        {{"wrong imprint", [](auto& c, auto&) { c.m_wszTsaAddress = Url("imprint"); }, 0, 108}, nullptr},
        {{"bare host", [](auto& c, auto&) { c.m_wszTsaAddress = Url("").substr(0, Url("").size() - 1); }, 105, 0}, nullptr},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.first.name);
        if (entry.second)
            entry.second();
        RunCase(entry.first, Url("tsa"));
        qelwin::SetInternetDialogCallback(nullptr, nullptr);
    }
    EXPECT_EQ(g_dialogs, WinINetHttpClient::kAttempts);
}

TEST_F(WinHttpClientTest, WinINetOffersNoPutNorPinning)
{
    WinINetHttpClient client;
    std::vector<unsigned char> reply;
    EXPECT_FALSE(client.IsPublicKeyPinningSupported());
    EXPECT_FALSE(client.IsCertificatePinningSupported());
    try {
        client.SetPinnedPublicKeys({});
        FAIL();
    } catch (const HttpClientException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 150);
        EXPECT_EQ(e.GetErrorMessage(), L"Public Key Pinning");
    }
    try {
        client.Put(reply, Url("tsa"), {1});
        FAIL();
    } catch (const HttpClientException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 150);
    }
    client.QueryContentType = L"text/plain";
    EXPECT_NO_THROW(client.Get(reply, Url("x").c_str()));
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "ok\n");
}

TEST_F(WinHttpClientTest, WinINetTls)
{
    auto server = [](const std::string& cert, bool requireClient) { return QelTesting::StartTlsServer(cert, requireClient); };
    auto url = [](const PeerProcess& p) { return Wide("https://localhost:" + std::to_string(p.Port()) + "/hello.txt"); };
    std::vector<unsigned char> reply;
    {
        auto expired = server("expired", false);
        WinINetHttpClient client;
        try {
            client.Get(reply, url(*expired).c_str());
            FAIL();
        } catch (const HttpClientException& e) {
            EXPECT_EQ(e.GetErrorNumber(), 105);
            EXPECT_EQ(client.GetInternalStatus(), -16);
        }
        auto good = server("server", false);
        EXPECT_NO_THROW(client.Get(reply, url(*good).c_str()));
        EXPECT_EQ(std::string(reply.begin(), reply.end()), "hello\n");
    }
    {
        auto strict = server("server", true);
        const auto der = DerOf("foreign.pem");
        X509Certificate notInStore(der.data(), static_cast<long>(der.size()));
        WinINetHttpClient client;
        client.ClientCertificate = &notInStore;
        try {
            client.Get(reply, url(*strict).c_str());
            FAIL();
        } catch (const HttpClientException& e) {
            EXPECT_EQ(e.GetErrorNumber(), 106);
        }
        StoreClientCertificate();
        const auto clientDer = DerOf("client.pem");
        X509Certificate inStore(clientDer.data(), static_cast<long>(clientDer.size()));
        client.ClientCertificate = &inStore;
        EXPECT_NO_THROW(client.Get(reply, url(*strict).c_str()));
        EXPECT_EQ(std::string(reply.begin(), reply.end()), "hello\n");
    }
}

} // namespace
