// Enrolment on a softhsm2 token through QelPKI2_ProcessJSON: "CreateKey",
// "CreateRequest", "InstallRequest", the request issued by openssl,
// "InstallCert" with the issuer and "GetPubKeyHashContainer"; the PINs are
// typed into the library's dialog on a private X server.
#include "JsonHost.h"
#include "PinTypist.h"
#include "SoftHsmTokens.h"

#include "pki2/Dialogs.h"
#include "pki2/GlobalOpts.h"
#include "pki2/IProvider.h"
#include "pki2/ProviderManager.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/Utils.h"

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace QelPKI2Lib;

namespace {

// Asks the token through pkcs11-tool, not through the library, so the text shows what the token
// itself holds. 2>&1 puts the tool's error messages into that text too.
std::string Tool(const std::string& arguments)
{
    return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                        " --token-label Enrolment --login --pin 1234 " + arguments + " 2>&1");
}

::testing::Environment* const g_xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);
::testing::Environment* const g_token =
    ::testing::AddGlobalTestEnvironment(new PKI2Test::SoftHsmTokens({"Enrolment"}));

// gtest sets up the global environments before the first test, so the token exists when SetUp
// looks for it. Each test has its own fixture object, hence its own directory and typist, but the
// token and the keys on it are shared.
class JsonEnrolmentTokenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalOpts::GetInstance().m_guiFlags |= GlobalOpts::NoChooseCardDialog;
        // There is no break, so the last PKCS#11 provider in the list is kept. Its wide name is
        // turned into UTF-8, the form the JSON requests carry.
        for (const std::shared_ptr<IProvider>& provider : ProviderManager::GetInstance().EnumerateProviders())
            if (provider->GetProviderType() == IProvider::Pkcs11)
                m_provider = Utils::WideChar2String(provider->GetProviderName().c_str(), "UTF-8");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty
        // provider or reader name.
        ASSERT_FALSE(m_provider.empty());
        // Requests name a reader by its slot description; the token label only serves to find the
        // slot.
        for (const SoftHsm::ListedSlot& slot : SoftHsm::ListSlots())
            if (slot.label == "Enrolment")
                m_reader = slot.description;
        ASSERT_FALSE(m_reader.empty());
    }
    void TearDown() override { GlobalOpts::GetInstance().m_guiFlags &= ~GlobalOpts::NoChooseCardDialog; }
    Json::Value In() const
    {
        Json::Value in;
        in["ProviderName"] = m_provider;
        in["ReaderName"] = m_reader;
        return in;
    }
    // The arguments use bare file names, which the tests read back as m_dir / name.
    bool Ssl(const std::vector<std::string>& args) { return TestSupport::OpenSsl(m_dir, args); }

    TestSupport::TempDir m_dir;
    std::string m_provider;
    std::string m_reader;
    PKI2Test::PinTypist m_typist{SoftHsm::kPin};
};

// A module the host added before it started the library: the start keeps
// it usable.
TEST_F(JsonEnrolmentTokenTest, AModuleAddedBeforeTheStartMakesKeys)
{
    ASSERT_EQ(QelPKI2_Initialize(8, 0), 0);
    Json::Value rsa = In();
    rsa["ContainerName"] = "After the start";
    rsa["KeyGenAlgorithm"] = "RSA";
    rsa["KeyGenFlag"] = 1;
    rsa["RSAKeyLength"] = 2048;
    const JsonAnswer made = CallJson("CreateKey", rsa);
    // EXPECT, not ASSERT: the test has to reach QelPKI2_Uninitialize even when no key was made.
    EXPECT_EQ(made.result, 0) << made.error;
    EXPECT_NE(Tool("--list-objects --type privkey").find("label:      After the start"), std::string::npos);
    EXPECT_EQ(QelPKI2_Uninitialize(), 0);
}

// One chain in which each step feeds the next: the key signs the request, openssl issues a
// certificate from it, and that certificate is installed and looked up by container. Steps whose
// output is needed later use ASSERT.
TEST_F(JsonEnrolmentTokenTest, KeyRequestAndCertificateOnTheToken)
{
    Json::Value rsa = In();
    rsa["ContainerName"] = "Enrolled RSA";
    rsa["KeyGenAlgorithm"] = "RSA";
    rsa["KeyGenFlag"] = 1;
    rsa["RSAKeyLength"] = 2048;
    rsa["ECCCurveOID"] = 5; // never read for RSA
    const JsonAnswer madeRsa = CallJson("CreateKey", rsa);
    ASSERT_EQ(madeRsa.result, 0) << madeRsa.error;
    // Success answers with an empty object. CallJson leaves a null value when there is no reply,
    // and null does not compare equal to an object.
    EXPECT_EQ(madeRsa.reply, Json::Value(Json::objectValue));
    Json::Value ec = In();
    ec["ContainerName"] = "Enrolled EC";
    ec["KeyGenAlgorithm"] = "ECC";
    ec["KeyGenFlag"] = 1;
    // The OID of the NIST P-256 curve.
    ec["ECCCurveOID"] = "1.2.840.10045.3.1.7";
    const JsonAnswer madeEc = CallJson("CreateKey", ec);
    ASSERT_EQ(madeEc.result, 0) << madeEc.error;
    const std::string keys = Tool("--list-objects --type privkey");
    EXPECT_NE(keys.find("label:      Enrolled RSA"), std::string::npos) << keys;
    EXPECT_NE(keys.find("label:      Enrolled EC"), std::string::npos) << keys;

    Json::Value request = In();
    request["ContainerName"] = "Enrolled RSA";
    request["KeySpec"] = 1;
    // With this padding the request must come out signed with rsassaPss, which is checked below;
    // the next OID is SHA-256.
    request["Padding"] = 6;
    request["SignatureAlgorithmOID"] = "2.16.840.1.101.3.4.2.1";
    request["Subject"] = Js(R"([{"OID": "CN", "Data": "Jan Novák", "DataType": 12},
                                {"OID": "2.5.4.10", "Data": "Firma", "DataType": 12}])");
    // 128 and 64 are the first two bits of the X.509 key usage byte, digital signature and
    // non-repudiation. The extended usage OID is e-mail protection.
    request["Attributes"]["RequestedExtensions"] = Js(R"({
        "KeyUsage": {"Critical": true, "KeyUseVals": [128, 64]},
        "ExtendedKeyUsage": {"Critical": false, "OID": ["1.3.6.1.5.5.7.3.4"]}})");
    const JsonAnswer made = CallJson("CreateRequest", request);
    ASSERT_EQ(made.result, 0) << made.error;
    const std::string pem = made.reply["PKCS10PEM"].asString();
    ASSERT_EQ(pem.rfind("-----BEGIN CERTIFICATE REQUEST-----\n", 0), 0u) << pem;
    // The END line is 33 characters and a newline. The BEGIN line matched above has 36, so the
    // subtraction cannot wrap below zero.
    ASSERT_EQ(pem.substr(pem.size() - 34), "-----END CERTIFICATE REQUEST-----\n");
    // Starts behind the 36 characters of the BEGIN line and measures each line without its
    // newline.
    for (size_t start = 36, end; (end = pem.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 76u);
    TestSupport::WriteText(m_dir / "request.pem", pem);
    // -verify checks the request's signature with the public key inside it, which shows that the
    // matching private key signed.
    const std::string printed = SoftHsm::Run("openssl req -in " + m_dir / "request.pem" + " -verify -noout -text 2>&1");
    EXPECT_NE(printed.find("verify OK"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Signature Algorithm: rsassaPss"), std::string::npos) << printed;
    // Stops before the accented letter, because openssl prints non-ASCII bytes as escapes by
    // default.
    EXPECT_NE(printed.find("CN = Jan Nov"), std::string::npos) << printed;
    EXPECT_NE(printed.find("O = Firma"), std::string::npos) << printed;
    EXPECT_NE(printed.find("X509v3 Key Usage: critical\n                    Digital Signature, Non Repudiation"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("E-mail Protection"), std::string::npos) << printed;

    // No eOP card here: the key refuses its key-origin proof.
    Json::Value eop = request;
    // The only difference from the request accepted above, so the refusal comes from this
    // attribute.
    eop["Attributes"]["eOPCardInfo"] = true;
    const JsonAnswer refusedProof = CallJson("CreateRequest", eop);
    EXPECT_EQ(refusedProof.result, 1);
    EXPECT_NE(refusedProof.error.find("The key origin proof is not available for this key"), std::string::npos)
        << refusedProof.error;

    // Requests do not go to a token.
    Json::Value install = In();
    // Here the member takes the whole PEM file in base64 once more; -w0 keeps it on one line.
    install["PKCS10PEM"] = SoftHsm::Run("base64 -w0 " + m_dir / "request.pem");
    const JsonAnswer stored = CallJson("InstallRequest", install);
    EXPECT_EQ(stored.result, 1);
    EXPECT_EQ(stored.error.rfind("JsonApi::InstallRequest: ", 0), 0u) << stored.error;
    EXPECT_NE(stored.error.find("226"), std::string::npos) << stored.error;
    EXPECT_NE(stored.error.find("Importing requests via PKCS11 is not implemented yet"), std::string::npos)
        << stored.error;

    ASSERT_TRUE(Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-subj",
                     "/CN=Enrolment CA", "-days", "30"}));
    // The request's own extensions are not copied by x509 -req unless asked, so the leaf gets its
    // key identifier from this section.
    TestSupport::WriteText(m_dir / "ext.cnf", "[leaf]\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
    ASSERT_TRUE(Ssl({"x509", "-req", "-in", "request.pem", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", "77",
                     "-days", "30", "-extfile", "ext.cnf", "-extensions", "leaf", "-out", "issued.pem"}));
    // No container is named: the library has to find the key that belongs to the certificate.
    Json::Value cert = In();
    cert["X509PEM"] = ReadText(m_dir / "issued.pem");
    cert["CaCMF"].append(ReadText(m_dir / "ca.pem"));
    const JsonAnswer installed = CallJson("InstallCert", cert);
    ASSERT_EQ(installed.result, 0) << installed.error;
    EXPECT_EQ(installed.reply, Json::Value(Json::objectValue));
    const std::string objects = Tool("--list-objects");
    // Returns the first ID line after the marker, relying on pkcs11-tool printing an object's ID
    // below its label and subject. An absent marker gives an empty string.
    const auto idOf = [&](const std::string& marker) {
        const size_t at = objects.find(marker);
        if (at == std::string::npos)
            return std::string();
        const size_t id = objects.find("ID:", at);
        return objects.substr(id, objects.find('\n', id) - id);
    };
    // Needed before the comparison, as two absent markers would give two equal empty strings.
    EXPECT_NE(idOf("subject:    DN: CN=Jan"), "") << objects;
    EXPECT_EQ(idOf("subject:    DN: CN=Jan"), idOf("label:      Enrolled RSA")) << objects;
    EXPECT_NE(objects.find("DN: CN=Enrolment CA"), std::string::npos) << objects;

    Json::Value hash = In();
    hash["ContainerName"] = "Enrolled RSA";
    const JsonAnswer hashed = CallJson("GetPubKeyHashContainer", hash);
    ASSERT_EQ(hashed.result, 0) << hashed.error;
    ASSERT_EQ(hashed.reply["Hashes"].size(), 1u) << hashed.reply;
    // The last line holds the identifier as hex pairs with colons; tr turns AB:CD into ABCD, the
    // form of the Hash member.
    const std::string skid = SoftHsm::Run("openssl x509 -in " + m_dir / "issued.pem" +
                                          " -noout -ext subjectKeyIdentifier | tail -1 | tr -d ' :\\n'");
    EXPECT_EQ(hashed.reply["Hashes"][0]["Hash"].asString(), skid);
    EXPECT_EQ(hashed.reply["Hashes"][0]["X509PEM"].asString(), ReadText(m_dir / "issued.pem"));
}

TEST_F(JsonEnrolmentTokenTest, CreateKeyRefusals)
{
    // Changes one member of an otherwise complete RSA request, so each refusal has a single cause.
    // A null value removes the member instead of sending a JSON null.
    const auto with = [&](const char* member, const Json::Value& value) {
        Json::Value in = In();
        in["ContainerName"] = "never made";
        in["KeyGenAlgorithm"] = "RSA";
        in["KeyGenFlag"] = 1;
        in["RSAKeyLength"] = 2048;
        if (value.isNull())
            in.removeMember(member);
        else
            in[member] = value;
        return in;
    };
    // An empty IN object is sent, yet it is reported like an absent one. The flag's sign matters
    // only after parsing: 1 passes as uint, -1 arrives as int.
    const struct {
        Json::Value in;
        std::string error;
    } cases[] = {
        {Js("{}"), "ProcessJSON: Missing member [IN]"},
        {with("KeyGenAlgorithm", "rsa"), "ProcessJSON::CreateKey: Wrong algorithm [rsa]"},
        {with("RSAKeyLength", Json::Value()), "ProcessJSON: Missing member [RSAKeyLength]"},
        {with("KeyGenFlag", -1), "ProcessJSON: Unexpected type [int] of member [KeyGenFlag], expected type [uint]"},
        {with("ContainerName", Json::Value()), "ProcessJSON: Missing member [ContainerName]"},
        {with("ProviderName", "Nope"), "ProcessJSON::CreateKey: Failed to get provider [Nope]"},
        {with("Foo", 1), "ProcessJSON: Unsupported member [Foo]"},
    };
    for (const auto& c : cases) {
        const JsonAnswer answer = CallJson("CreateKey", c.in);
        EXPECT_EQ(answer.result, 1) << c.error;
        // The last error outlives a request, but neighbouring cases expect different texts, so a
        // stale one cannot pass.
        EXPECT_EQ(answer.error, c.error);
    }
    Json::Value ec = with("KeyGenAlgorithm", "ECC");
    EXPECT_EQ(CallJson("CreateKey", ec).error, "ProcessJSON: Missing member [ECCCurveOID]");
    // Lists objects of every type: no refused request may leave even a public key behind.
    EXPECT_EQ(Tool("--list-objects").find("never made"), std::string::npos);
}

} // namespace
