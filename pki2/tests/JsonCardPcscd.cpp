// The JSON methods on the simulated Starcos 3.5 card behind a private pcscd,
// through our PKCS#11 module added as a host adds it: the present card with
// its number, the containers it counts, and a request of a key the card
// makes that carries the card's proof of the key's origin. PINs are typed
// into the library's dialog on the X server xvfb-run gives the program
// (the module's own toolkit stays connected until the program ends).
#include "JsonHost.h"
#include "PinTypist.h"

#include "pki2/Dialogs.h"
#include "pki2/GlobalOpts.h"
#include "pki2/ProviderManager.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/Utils.h"

#include "ModuleUnderTest.h"

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

using namespace QelPKI2Lib;

namespace {

const char kProvider[] = "Qel Tarnel PKCS#11 Library";
const char kCardPin[] = "123456";

std::string Tool(const std::string& arguments)
{
    return Shell(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + QEL_PKCS11_MODULE + " " + arguments + " 2>&1");
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The members of the value of the request attribute `oid` in `openssl
// asn1parse` output: their types, an octet string's with its length when
// the card's format fixes it (the card number's 16 bytes, the 3.5 card's
// 40 bytes of encrypted data).
struct ProofAttribute {
    std::vector<std::string> members;
};

ProofAttribute ProofAttributeOf(const std::string& parsed, const std::string& oid)
{
    struct Line {
        int depth;
        int length;
        std::string type;
        std::string value;
    };
    std::vector<Line> lines;
    std::istringstream in(parsed);
    for (std::string text; std::getline(in, text);) {
        const size_t d = text.find(":d=");
        const size_t l = text.find(" l=");
        const size_t kind = text.find_first_of("cp", text.find_first_not_of(' ', l + 3));
        if (d == std::string::npos || l == std::string::npos || kind == std::string::npos)
            continue;
        const size_t type = text.find_first_not_of(' ', text.find(':', kind) + 1);
        const size_t colon = text.find(':', type);
        std::string name = text.substr(type, colon == std::string::npos ? std::string::npos : colon - type);
        name.erase(std::min(name.find("[HEX DUMP]"), name.size()));
        name.erase(name.find_last_not_of(' ') + 1);
        lines.push_back({std::stoi(text.substr(d + 3)), std::stoi(text.substr(l + 3)), name,
                         colon == std::string::npos ? "" : text.substr(colon + 1)});
    }
    ProofAttribute attribute;
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i].type != "OBJECT" || lines[i].value != oid)
            continue;
        const int depth = lines[i].depth;
        if (lines[i + 1].type != "SET" || lines[i + 2].type != "SEQUENCE")
            return attribute;
        for (size_t j = i + 3; j < lines.size() && lines[j].depth > depth + 1; ++j) {
            if (lines[j].depth != depth + 2)
                continue;
            std::string member = lines[j].type;
            if (member == "OCTET STRING" && (lines[j].length == 16 || lines[j].length == 40))
                member += " " + std::to_string(lines[j].length);
            attribute.members.push_back(member);
        }
        return attribute;
    }
    return attribute;
}

class JsonCard : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The module's settings with a proof key of the test's own: the 3.5
        // card's key-origin proofs need one.
        // An authority whose certificate the module takes only signed by
        // the package key its settings name.
        s_dir = new TestSupport::TempDir();
        const TestSupport::TempDir& d = *s_dir;
        ASSERT_EQ(Shell("cd " + d.Path() + " && openssl genrsa -out cmf.key 2048 2>/dev/null && "
                        "openssl pkey -in cmf.key -pubout -outform DER | base64 -w0 > cmf.b64 && "
                        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj '/CN=JSON Card CA' "
                        "-days 30 -addext basicConstraints=critical,CA:TRUE -outform DER -out ca.der 2>/dev/null "
                        "&& echo done"),
                  "done\n");
        const TestSupport::Bytes b64 = TestSupport::ReadFileBytes(d / "cmf.b64");
        s_module = new p11test::Module();
        ASSERT_EQ(s_module->Load("QelCmfVerificationKey=" + std::string(b64.begin(), b64.end()) +
                                 "\nSignatureKeyType=2\n[Core]\nProofKeyStarcos3x=00112233445566778899AABBCCDDEEFF\n"
                                 "ProofKeyStarcos37=FFEEDDCCBBAA99887766554433221100FFEEDDCCBBAA99887766554433221100\n"),
                  "");
        ASSERT_TRUE(QelPKI2_GUI::Initialize().IsInitialized());
        GlobalOpts& options = GlobalOpts::GetInstance();
        ASSERT_TRUE(options.m_dictionary.LoadFile(std::string(QEL_TEST_DIR) + "/../res/GUI_texts.json"));
        options.m_dictionary.SetLanguage("en_US");
        ProviderManager::GetInstance().AddPkcs11Provider(Utils::MultiByte2WideChar(QEL_PKCS11_MODULE, "UTF-8"));
    }
    static void TearDownTestSuite()
    {
        StopDialogs();
        delete s_module;
        s_module = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { GlobalOpts::GetInstance().m_guiFlags |= GlobalOpts::NoChooseCardDialog; }
    void TearDown() override { GlobalOpts::GetInstance().m_guiFlags &= ~GlobalOpts::NoChooseCardDialog; }

    PKI2Test::PinTypist m_typist{kCardPin};
    static p11test::Module* s_module;
    static TestSupport::TempDir* s_dir;
};

p11test::Module* JsonCard::s_module = nullptr;
TestSupport::TempDir* JsonCard::s_dir = nullptr;

TEST_F(JsonCard, PresentCardWithItsNumberAndContainers)
{
    Json::Value in;
    in["ProviderName"] = kProvider;
    const JsonAnswer card = CallJson("GetPresentCard", in);
    ASSERT_EQ(card.result, 0) << card.error;
    EXPECT_EQ(card.reply["ProviderName"].asString(), kProvider);
    EXPECT_NE(card.reply["ReaderName"].asString().find("Cardsim PKI2 JSON Card"), std::string::npos) << card.reply;
    const std::string listed = Tool("-L");
    ASSERT_FALSE(card.reply["CardNumber"].asString().empty()) << card.reply;
    EXPECT_NE(listed.find("serial num         : " + card.reply["CardNumber"].asString()), std::string::npos)
        << listed;

    const JsonAnswer cards = CallJson("GetPresentCardProviders", Js(R"({"ProviderType": [3]})"));
    ASSERT_EQ(cards.result, 0) << cards.error;
    ASSERT_EQ(cards.reply["Provider"].size(), 1u) << cards.reply;
    const Json::Value& element = cards.reply["Provider"][0];
    EXPECT_EQ(element["ProviderName"].asString(), kProvider);
    EXPECT_EQ(element["CardNumber"], card.reply["CardNumber"]);
    const std::string keys = Tool(std::string("--login --pin ") + kCardPin + " --list-objects --type privkey");
    ASSERT_TRUE(element["ContainerCount"].isString());
    EXPECT_EQ(element["ContainerCount"].asString(), std::to_string(Count(keys, "Private Key Object"))) << keys;
}

// The card signs SHA-1 to SHA-512 requests (the library hashes, the card
// signs the DigestInfo with CKM_RSA_PKCS): a filter by any of them keeps
// its provider.
TEST_F(JsonCard, ProvidersFilteredByTheCardsSignatureAlgorithms)
{
    for (const char* oid : {"1.2.840.113549.1.1.5", "1.2.840.113549.1.1.11", "1.2.840.113549.1.1.13"}) {
        SCOPED_TRACE(oid);
        Json::Value in;
        in["ProviderType"].append(3);
        in["SignatureAlgorithmOID"].append(oid);
        const JsonAnswer answer = CallJson("GetProviders", in);
        ASSERT_EQ(answer.result, 0) << answer.error;
        ASSERT_EQ(answer.reply["Provider"].size(), 1u) << answer.reply;
        EXPECT_EQ(answer.reply["Provider"][0]["ProviderName"].asString(), kProvider);
    }
}

TEST_F(JsonCard, RequestCarriesTheCardsProofOfTheKey)
{
    const JsonAnswer made = CallJson("CreateKey", RsaKeyRequest(kProvider, "JSON card key"));
    ASSERT_EQ(made.result, 0) << made.error;

    Json::Value in;
    in["ProviderName"] = kProvider;
    in["ContainerName"] = "JSON card key";
    in["KeySpec"] = 1;
    in["SignatureAlgorithmOID"] = "1.2.840.113549.1.1.11";
    in["Subject"] = Js(R"([{"OID": "CN", "Data": "Card holder", "DataType": 12}])");
    in["Attributes"]["TarnelCardInfo"] = true;
    const JsonAnswer request = CallJson("CreateRequest", in);
    ASSERT_EQ(request.result, 0) << request.error;
    TestSupport::TempDir dir;
    TestSupport::WriteText(dir / "card.csr", request.reply["PKCS10PEM"].asString());
    const std::string printed = Shell("openssl req -in " + dir / "card.csr" + " -verify -noout -text 2>&1");
    EXPECT_NE(printed.find("verify OK"), std::string::npos) << printed;
    // The attribute as openssl's own parser reads it: the card's kind of
    // smart-card information, the card number from the card's proof.
    const char* oid = std::getenv("QEL_TEST_PROOF_OID");
    const ProofAttribute proof = ProofAttributeOf(Shell("openssl asn1parse -in " + dir / "card.csr" + " 2>&1"),
                                                  oid != nullptr ? oid : "1.3.6.1.4.1.58213.4.1");
    const std::vector<std::string> expected =
        oid == nullptr ? std::vector<std::string>{"INTEGER", "INTEGER", "OCTET STRING 16", "OCTET STRING 40"}
                       : std::vector<std::string>{"INTEGER", "INTEGER", "UTF8STRING", "INTEGER", "OCTET STRING 16",
                                                  "OCTET STRING"};
    EXPECT_EQ(proof.members, expected) << printed;

    in["Attributes"]["TarnelCardInfo"] = false;
    const JsonAnswer plain = CallJson("CreateRequest", in);
    ASSERT_EQ(plain.result, 0) << plain.error;
    TestSupport::WriteText(dir / "plain.csr", plain.reply["PKCS10PEM"].asString());
    EXPECT_EQ(Shell("openssl req -in " + dir / "plain.csr" + " -noout -text").find("1.3.6.1.4.1.58213.4.1"),
              std::string::npos);
}

// The authority comes in the host's signed package: our module checks it
// and stores the certificate, then the issued certificate beside its key.
TEST_F(JsonCard, InstalledCertificateGoesBesideItsKeyWithTheSignedAuthority)
{
    const TestSupport::TempDir& d = *s_dir;
    const JsonAnswer made = CallJson("CreateKey", RsaKeyRequest(kProvider, "JSON installed key"));
    ASSERT_EQ(made.result, 0) << made.error;
    Json::Value in;
    in["ProviderName"] = kProvider;
    in["ContainerName"] = "JSON installed key";
    in["KeySpec"] = 1;
    in["SignatureAlgorithmOID"] = "1.2.840.113549.1.1.11";
    in["Subject"] = Js(R"([{"OID": "CN", "Data": "Card User", "DataType": 12}])");
    const JsonAnswer request = CallJson("CreateRequest", in);
    ASSERT_EQ(request.result, 0) << request.error;
    TestSupport::WriteText(d / "user.csr", request.reply["PKCS10PEM"].asString());
    TestSupport::WriteText(d / "ext.cnf", "authorityKeyIdentifier=keyid\nkeyUsage=critical,digitalSignature\n");
    ASSERT_EQ(Shell("cd " + d.Path() + " && openssl x509 -req -in user.csr -CA ca.der -CAform DER -CAkey ca.key "
                    "-set_serial 7 -days 5 -extfile ext.cnf -out user.pem 2>/dev/null && "
                    "openssl dgst -sha1 -sign cmf.key -out ca.sig ca.der && echo done"),
              "done\n");
    const TestSupport::Bytes signature = TestSupport::ReadFileBytes(d / "ca.sig");
    TestSupport::WriteFile(d / "ca.cmf",
                           TestSupport::Join({TestSupport::Bytes{'Q', 'E', 'L', 'C', 'M', 'F'},
                                              TestSupport::Le32(static_cast<uint32_t>(signature.size())), signature,
                                              TestSupport::ReadFileBytes(d / "ca.der")}));
    const std::string armoured =
        "-----BEGIN CMF-----\n" + Shell("base64 " + d / "ca.cmf") + "-----END CMF-----\n";

    Json::Value cert;
    cert["ProviderName"] = kProvider;
    cert["X509PEM"] = Shell("cat " + d / "user.pem");
    cert["CaCMF"].append(armoured);
    const JsonAnswer installed = CallJson("InstallCert", cert);
    ASSERT_EQ(installed.result, 0) << installed.error;
    const std::string listed = Tool("--list-objects --type cert");
    EXPECT_NE(listed.find("DN: CN=JSON Card CA"), std::string::npos) << listed;
    const size_t user = listed.find("DN: CN=Card User");
    ASSERT_NE(user, std::string::npos) << listed;
    // Beside its key: the same CKA_ID.
    const size_t id = listed.find("ID:", user);
    ASSERT_NE(id, std::string::npos) << listed;
    const std::string idLine = listed.substr(id, listed.find('\n', id) - id);
    const std::string keys = Tool(std::string("--login --pin ") + kCardPin + " --list-objects --type privkey");
    EXPECT_NE(keys.find(idLine), std::string::npos) << idLine << "\n" << keys;
}

// Run alone on a card that refuses its first DELETE FILE with 6982 (the
// test's entry in CMakeLists.txt sets that fault).
TEST_F(JsonCard, RefusedRemovalOnTheCardIsPassedOverAndNamed)
{
    if (std::getenv("QEL_TEST_CARD_REFUSES_DELETE") == nullptr)
        GTEST_SKIP() << "needs the card that refuses its first deletion";
    TestSupport::TempDir dir;
    const std::string der = dir / "card.der";
    Tool("--read-object --type cert --label Certificate -o " + der);
    const std::string pem = Shell("openssl x509 -inform DER -in " + der + " 2>&1");
    ASSERT_NE(pem.find("-----BEGIN CERTIFICATE-----"), std::string::npos) << pem;
    const char* apduLog = std::getenv("CARDSIM_LOG_1");
    ASSERT_NE(apduLog, nullptr);

    ClearJsonError();
    Json::Value in;
    in["ProviderName"] = kProvider;
    in["X509PEM"].append(pem);
    const JsonAnswer answer = CallJson("DeleteCerts", in);
    EXPECT_EQ(answer.result, 0) << answer.error;
    EXPECT_EQ(answer.reply, Json::Value(Json::objectValue));
    EXPECT_EQ(answer.error.rfind("ProcessJSON::DeleteCerts: Failed to delete certificate [0]: ", 0), 0u)
        << answer.error;
    // The card was asked once and said no; the certificate stays.
    std::ifstream file(apduLog);
    const std::string apdus((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Count(apdus, "\nC: 00E4"), 1u) << apdus;
    EXPECT_NE(apdus.find("\nR: 6982"), std::string::npos);
    Tool("--read-object --type cert --label Certificate -o " + dir / "after.der");
    EXPECT_EQ(TestSupport::ReadFileBytes(dir / "after.der"), TestSupport::ReadFileBytes(der));
}

// Run alone on an issued Starcos 3.5 eSign card (each eSign slot holds a
// key generated on the card, with its records and a certificate; the
// test's entry in CMakeLists.txt gives it): "DeleteKeys" removes a
// qualified key, the card terminates its slot.
TEST_F(JsonCard, IssuedEsignKeyIsDeletedAndItsSlotTerminated)
{
    if (std::getenv("QEL_TEST_ISSUED_ESIGN_CARD") == nullptr)
        GTEST_SKIP() << "needs the issued eSign card";
    const std::string login = std::string("--login --pin ") + kCardPin + " ";
    // The "ID:" line of the listing's object labelled so, empty when none is.
    const auto idOf = [](const std::string& listing, const std::string& label) {
        const size_t at = listing.find("label:      " + label + "\n");
        const size_t id = at == std::string::npos ? std::string::npos : listing.find("ID:", at);
        return id == std::string::npos ? std::string() : listing.substr(id, listing.find('\n', id) - id);
    };
    const std::string before = Tool(login + "--list-objects --type privkey");
    const std::string id = idOf(before, "Key pair #2");
    ASSERT_FALSE(id.empty()) << "the issued card's first qualified key\n" << before;
    const char* apduLog = std::getenv("CARDSIM_LOG_1");
    ASSERT_NE(apduLog, nullptr);
    const auto terminations = [apduLog] {
        std::ifstream file(apduLog);
        return Count(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()),
                     "\nC: 00E6210007B6058403");
    };
    const size_t terminated = terminations();

    ClearJsonError();
    Json::Value in;
    in["ProviderName"] = kProvider;
    in["ContainerName"].append("Key pair #2");
    const JsonAnswer answer = CallJson("DeleteKeys", in);
    EXPECT_EQ(answer.result, 0) << answer.error;
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(terminations(), terminated + 1);
    // Both halves are gone (the key pair's label); its certificate and the
    // other qualified key stay.
    const std::string after = Tool(login + "--list-objects");
    EXPECT_EQ(idOf(after, "Key pair #2"), "") << after;
    EXPECT_EQ(idOf(after, "Qualified certificate 1"), id) << after;
    EXPECT_FALSE(idOf(after, "Key pair #3").empty()) << after;
}

} // namespace
