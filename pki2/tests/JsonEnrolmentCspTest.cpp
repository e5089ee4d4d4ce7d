// Enrolment on the stand-in's software CSP through QelPKI2_ProcessJSON: the
// request's placeholder in the user's "REQUEST" store, the issued
// certificate installed into "MY" without a provider name, the request
// installation this CSP refuses.
#include "JsonHost.h"

#include <platform/CertStore.h>
#include <platform/CryptoApiStore.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// Used for creating the key, for requesting with it and in the expected texts. The provider name
// read back after the installation is compared with it too, so all of these have to agree exactly.
const char kAesCsp[] = "Microsoft Enhanced RSA and AES Cryptographic Provider";

// The DER certificates of one of the user's system stores.
std::vector<TestSupport::Bytes> StoreContents(const char16_t* name)
{
    std::vector<TestSupport::Bytes> found;
    qelwin::HCERTSTORE store =
        qelwin::CertOpenStore(qelwin::CERT_STORE_PROV_SYSTEM_W, 0, 0, qelwin::CERT_SYSTEM_STORE_CURRENT_USER, name);
    // A store that cannot be opened looks the same to the caller as an empty one.
    if (store == nullptr)
        return found;
    // The enumeration frees the context it is passed, so the bytes are copied out before the next
    // step. Running the loop until it yields null leaves no context to free by hand; an early exit
    // would have to free the current one.
    for (qelwin::PCCERT_CONTEXT c = qelwin::CertEnumCertificatesInStore(store, nullptr); c != nullptr;
         c = qelwin::CertEnumCertificatesInStore(store, c))
        found.emplace_back(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
    qelwin::CertCloseStore(store, 0);
    return found;
}

// "CreateKey" of a 2048-bit RSA key in a container of the AES CSP.
Json::Value KeyRequest(const std::string& container)
{
    Json::Value key;
    key["ProviderName"] = kAesCsp;
    key["ContainerName"] = container;
    key["KeyGenAlgorithm"] = "RSA";
    key["KeyGenFlag"] = 1;
    key["RSAKeyLength"] = 2048;
    return key;
}

// "CreateRequest" for that container's key, SHA-256, subject CN only.
Json::Value CertificateRequest(const std::string& container, const std::string& commonName)
{
    Json::Value in;
    in["ProviderName"] = kAesCsp;
    in["ContainerName"] = container;
    in["KeySpec"] = 1;
    // The member takes a digest name as well as a dotted OID. With an RSA key, "sha256" leads to
    // sha256WithRSAEncryption, which the enrolment test looks for in the finished request.
    in["SignatureAlgorithmOID"] = "sha256";
    // Indexing the absent member with 0 turns it into an array, and the name then turns the
    // element into an object, so Subject becomes a list with one entry.
    in["Subject"][0]["OID"] = "CN";
    in["Subject"][0]["Data"] = commonName;
    in["Subject"][0]["DataType"] = 12;
    // Given its type explicitly, because a default-constructed value would be sent as null instead
    // of an empty object.
    in["Attributes"] = Json::Value(Json::objectValue);
    return in;
}

// Gives the whole suite one temporary data directory and one root certificate. Keys and stores
// therefore persist from test to test, which is why the tests use different container names and
// compare store sizes before and after a step instead of expecting fixed numbers.
class JsonEnrolmentCspTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        // Has to precede the store calls below, so that the stores are made in the temporary
        // directory and not in the real user's data.
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        std::filesystem::create_directories(s_dir->Path() + "/qel-keys");
        // Opens the stores once up front, so the tests start with all four present. FreshUserTest
        // covers the user who has none.
        for (const char16_t* name : {u"MY", u"CA", u"Root", u"REQUEST"}) {
            qelwin::HCERTSTORE made = qelwin::CertOpenStore(qelwin::CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                                             qelwin::CERT_SYSTEM_STORE_CURRENT_USER, name);
            ASSERT_NE(made, nullptr);
            qelwin::CertCloseStore(made, 0);
        }
        // The issuer for the enrolment test. Its 30 days cover the 20 days of the certificate
        // issued from it.
        ASSERT_TRUE(Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key", "-out", "root.pem",
                         "-subj", "/CN=CSP Root", "-days", "30"}));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // Needs s_dir, so it can be used only between the suite's setup and teardown.
    static std::string Path(const std::string& name) { return (*s_dir) / name; }
    // Runs openssl in the temporary directory, so file arguments are plain names; the Shell
    // commands need the full name from Path.
    static bool Ssl(const std::vector<std::string>& args) { return TestSupport::OpenSsl(*s_dir, args); }

    // A pointer, so that the directory is created in the suite's setup and deleted in its
    // teardown, not at program start and exit.
    static TestSupport::TempDir* s_dir;
};

TestSupport::TempDir* JsonEnrolmentCspTest::s_dir = nullptr;

// Follows one key from creation to the installed certificate. Each stage feeds the next: the
// container signs the request, the request is issued as a certificate, and the installation finds
// the container again through the placeholder. Hence the ASSERTs on the results that later steps
// build on.
TEST_F(JsonEnrolmentCspTest, PlaceholderThenCertificateInTheUsersStores)
{
    Json::Value key = KeyRequest("csp enrolment");
    // Not a number, yet CreateKey succeeds: it does not depend on this member, unlike
    // CreateRequest, which refuses to work without it.
    key["KeySpec"] = "anything";
    const JsonAnswer made = CallJson("CreateKey", key);
    ASSERT_EQ(made.result, 0) << made.error;

    const size_t placeholdersBefore = StoreContents(u"REQUEST").size();
    const JsonAnswer request = CallJson("CreateRequest", CertificateRequest("csp enrolment", "CSP Holder"));
    ASSERT_EQ(request.result, 0) << request.error;
    TestSupport::WriteText(Path("csp.csr"), request.reply["PKCS10PEM"].asString());
    // Standard error is merged in because openssl writes its verification result there and not
    // with the printed request.
    const std::string printed = Shell("openssl req -in " + Path("csp.csr") + " -verify -noout -text 2>&1");
    EXPECT_NE(printed.find("verify OK"), std::string::npos) << printed;
    EXPECT_NE(printed.find("sha256WithRSAEncryption"), std::string::npos) << printed;

    // The placeholder ends 40 days from now.
    const std::vector<TestSupport::Bytes> placeholders = StoreContents(u"REQUEST");
    ASSERT_EQ(placeholders.size(), placeholdersBefore + 1);
    // Takes the last certificate, relying on the store to enumerate the newest entry at the end.
    TestSupport::WriteFile(Path("placeholder.der"), placeholders.back());
    // openssl prints "notAfter=" and the date. cut keeps what follows the equals sign, and tr
    // removes the newline so that the date fits into the quoted argument of the next command.
    const std::string endDate = Shell("openssl x509 -inform DER -in " + Path("placeholder.der") +
                                      " -noout -enddate | cut -d= -f2 | tr -d '\\n'");
    const long end = std::stol(Shell("date -u -d '" + endDate + "' +%s"));
    // 40 days are 3,456,000 seconds. The two minutes of tolerance below absorb the time between
    // making the placeholder and reading the clock here.
    const long expected = static_cast<long>(std::time(nullptr)) + 40 * 86400L;
    EXPECT_LE(std::labs(end - expected), 120L) << endDate;

    // This CSP keeps no requests: 210 for the request encoded once more, the
    // PEM text itself does not decode to one.
    Json::Value install;
    install["ProviderName"] = kAesCsp;
    // Encodes the whole PEM text, header lines included, in base64 once more; -w0 keeps the result
    // on one line.
    install["PKCS10PEM"] = Shell("base64 -w0 " + Path("csp.csr"));
    const JsonAnswer refused = CallJson("InstallRequest", install);
    EXPECT_EQ(refused.result, 1);
    EXPECT_NE(refused.error.find(std::string("Can not import Request for provider '") + kAesCsp + "'!"),
              std::string::npos)
        << refused.error;
    EXPECT_NE(refused.error.find("210"), std::string::npos) << refused.error;
    install["PKCS10PEM"] = request.reply["PKCS10PEM"];
    const JsonAnswer undecoded = CallJson("InstallRequest", install);
    EXPECT_EQ(undecoded.result, 1);
    // Either text is accepted, so the test does not depend on which decoding step gives up first.
    EXPECT_TRUE(undecoded.error.find("This does not contain valid PEM!") != std::string::npos ||
                undecoded.error.find("106") != std::string::npos)
        << undecoded.error;
    // An empty string has its own text, distinct from the "Missing member" reported when PKCS10PEM
    // is absent.
    install["PKCS10PEM"] = "";
    EXPECT_EQ(CallJson("InstallRequest", install).error, "ProcessJSON::InstallRequest: PKCS10Pem is empty!");

    // Issued and installed without a provider: "MY" holds it with the key
    // the placeholder named, the self-signed issuer goes to "Root".
    TestSupport::WriteText(Path("ext.cnf"), "[leaf]\nauthorityKeyIdentifier=keyid\n");
    // The certificate takes its public key from the request, so it belongs to the key in the
    // container. The extension file adds a key identifier pointing at the issuer.
    ASSERT_TRUE(Ssl({"x509", "-req", "-in", "csp.csr", "-CA", "root.pem", "-CAkey", "root.key", "-set_serial", "42",
                     "-days", "20", "-extfile", "ext.cnf", "-extensions", "leaf", "-out", "issued.pem"}));
    const size_t rootsBefore = StoreContents(u"Root").size();
    Json::Value cert;
    cert["X509PEM"] = ReadText(Path("issued.pem"));
    cert["CaCMF"].append(ReadText(Path("root.pem")));
    cert["ToSysStore"] = true;
    const JsonAnswer installed = CallJson("InstallCert", cert);
    ASSERT_EQ(installed.result, 0) << installed.error;
    // Success is answered with an empty object, not with null.
    EXPECT_EQ(installed.reply, Json::Value(Json::objectValue));
    EXPECT_EQ(StoreContents(u"Root").size(), rootsBefore + 1);
    Json::Value properties;
    // The query carries the certificate alone, so the provider and container names can come only
    // from what the installation recorded.
    properties["X509PEM"] = cert["X509PEM"];
    properties["Property"] = Js(R"(["PROVIDER_NAME", "CONTAINER_NAME"])");
    const JsonAnswer record = CallJson("GetCertVal", properties);
    ASSERT_EQ(record.result, 0) << record.error;
    EXPECT_EQ(record.reply["PROVIDER_NAME"].asString(), kAesCsp);
    EXPECT_EQ(record.reply["CONTAINER_NAME"].asString(), "csp enrolment");
}

TEST_F(JsonEnrolmentCspTest, RequestAndInstallationRefusals)
{
    Json::Value key;
    key["ProviderName"] = kAesCsp;
    key["ContainerName"] = "refusals";
    key["KeyGenAlgorithm"] = "RSA";
    key["KeyGenFlag"] = 1;
    key["RSAKeyLength"] = 1024;
    // The key must exist so that the rows aimed at later checks get past the provider and
    // container lookup.
    ASSERT_EQ(CallJson("CreateKey", key).result, 0);
    Json::Value good;
    good["ProviderName"] = kAesCsp;
    good["ContainerName"] = "refusals";
    good["KeySpec"] = 1;
    good["SignatureAlgorithmOID"] = "sha256";
    good["Subject"] = Js(R"([{"OID": "CN", "Data": "x", "DataType": 12}])");
    // Copies the good request and changes a single member, so a refusal can be traced to that
    // member. A null value removes the member instead of sending null.
    const auto with = [&](const char* member, const Json::Value& value) {
        Json::Value in = good;
        if (value.isNull())
            in.removeMember(member);
        else
            in[member] = value;
        return in;
    };
    // The error is the beginning of the expected text. Some rows also pin the order of checks: a
    // missing PKCS10PEM is reported before the provider "x" is looked up, and the unknown provider
    // "Nope" before the content "x" is decoded. An empty Subject list counts as missing.
    const struct {
        const char* method;
        Json::Value in;
        std::string error;
    } cases[] = {
        {"CreateRequest", with("Subject", Json::Value(Json::arrayValue)), "ProcessJSON: Missing member [Subject]"},
        {"CreateRequest", with("KeySpec", Json::Value()), "ProcessJSON: Missing member [KeySpec]"},
        {"CreateRequest", with("ProviderName", "Nope"), "ProcessJSON::CreateRequest: Failed to get provider [Nope]"},
        {"CreateRequest", with("ContainerName", "no such container"),
         std::string("ProcessJSON::CreateRequest: Failed to get key for provider [") + kAesCsp +
             "] and container [no such container]"},
        {"CreateRequest", with("SignatureAlgorithmOID", "1.2.3.4"), "JsonApi::CreateRequest: "},
        {"CreateRequest", with("Attributes", Js(R"({"TarnelCardInfo": "yes"})")),
         "ProcessJSON: Unexpected type [string] of member [TarnelCardInfo] inside [Attributes]"},
        {"InstallCert", Js(R"({"ToSysStore": true})"), "ProcessJSON: Missing member [X509PEM]"},
        {"InstallCert", Js(R"({"X509PEM": "x", "CaCMF": [{}]})"),
         "ProcessJSON: Unexpected type [object] of member inside [CaCMF]"},
        {"InstallCert", Js(R"({"X509PEM": "x", "ProviderName": "Nope"})"),
         "ProcessJSON::InstallCert: Failed to get provider [Nope]"},
        {"InstallRequest", Js(R"({"ProviderName": "Nope", "PKCS10PEM": "x"})"),
         "ProcessJSON::InstallRequest: Failed to get provider [Nope]"},
        {"InstallRequest", Js(R"({"ProviderName": "x"})"), "ProcessJSON: Missing member [PKCS10PEM]"},
    };
    for (const auto& c : cases) {
        const JsonAnswer answer = CallJson(c.method, c.in);
        EXPECT_EQ(answer.result, 1) << c.error;
        // Only as many characters as the expected text has are compared, which leaves the details
        // after it open. A shorter answer still fails, because substr then returns it whole.
        EXPECT_EQ(answer.error.substr(0, c.error.size()), c.error);
    }
    // The software CSP lists its containers without a default one.
    Json::Value list;
    list["ProviderName"] = kAesCsp;
    // The container created at the start of this test guarantees an entry at index 0. Its name is
    // not fixed below, as other containers in the shared directory may be listed first.
    list["Index"] = 0;
    const JsonAnswer listed = CallJson("GetContainer", list);
    ASSERT_EQ(listed.result, 0) << listed.error;
    EXPECT_FALSE(listed.reply["ContainerName"].asString().empty()) << listed.reply;

    // A certificate whose key is nowhere.
    ASSERT_TRUE(Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "stray.key", "-out", "stray.pem",
                     "-subj", "/CN=Stray", "-days", "30"}));
    Json::Value stray;
    stray["X509PEM"] = ReadText(Path("stray.pem"));
    // No provider is named, as in the successful installation, so the key has to be searched for.
    // This one exists only as a file written by openssl.
    const JsonAnswer keyless = CallJson("InstallCert", stray);
    EXPECT_EQ(keyless.result, 1);
    EXPECT_NE(keyless.error.find("Can not find public key to this cert!"), std::string::npos) << keyless.error;
}

} // namespace

namespace {

// A user with no store folders at all: the certificate lookup finds an empty
// store, and an enrolment makes the stores it writes.
class FreshUserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into a string before setenv runs, since changing the variable may
        // invalidate the pointer getenv returned. The optional keeps an unset variable apart from
        // an empty one.
        const char* saved = std::getenv("XDG_DATA_HOME");
        m_saved = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
        setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
        // Only the key folder is made; the stores are left out on purpose, as the test checks
        // first.
        std::filesystem::create_directories(m_dir.Path() + "/qel-keys");
    }
    // Runs after a failed assertion too, so later tests get the previous environment back. The
    // directory itself goes afterwards, when the fixture is destroyed and the variable no longer
    // names it.
    void TearDown() override
    {
        if (m_saved)
            setenv("XDG_DATA_HOME", m_saved->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    TestSupport::TempDir m_dir;
    std::optional<std::string> m_saved;
};

TEST_F(FreshUserTest, FindsNothingAndEnrols)
{
    ASSERT_FALSE(std::filesystem::exists(m_dir.Path() + "/qel-certstores"));
    // Must come before the enrolment, which creates stores. Finding no certificate is a success
    // with an empty reply, not an error.
    const JsonAnswer none = CallJson("GetCert", Js(R"({"Index": 0})"));
    EXPECT_EQ(none.result, 0) << none.error;
    EXPECT_EQ(none.reply, Json::Value(Json::objectValue));

    const JsonAnswer made = CallJson("CreateKey", KeyRequest("fresh enrolment"));
    ASSERT_EQ(made.result, 0) << made.error;
    const JsonAnswer request = CallJson("CreateRequest", CertificateRequest("fresh enrolment", "Fresh Holder"));
    ASSERT_EQ(request.result, 0) << request.error;
    TestSupport::WriteText(m_dir / "fresh.csr", request.reply["PKCS10PEM"].asString());
    const std::string printed = Shell("openssl req -in " + (m_dir / "fresh.csr") + " -verify -noout 2>&1");
    EXPECT_NE(printed.find("verify OK"), std::string::npos) << printed;
    // The directory is new for this test, so an exact count works here where the shared suite
    // needs a comparison.
    EXPECT_EQ(StoreContents(u"REQUEST").size(), 1u);
}

} // namespace
