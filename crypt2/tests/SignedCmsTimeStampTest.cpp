// Signature time stamps of signed CMS messages from the local TSA server:
// signing with type 2, AddTimeStamp and Upgrade, checked with openssl cms and
// openssl ts; tokens that fail their checks are not embedded.
#include "TestSupport.h"

#include "cms/SignedCades.h"
#include "cms/SignedCms.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/CryptKey.h"

#include <http/CurlHttpClient.h>
#include <tsa/PeerProcess.h>
#include <tsp/TspClient.h>
#include <tsp/TspLibrary.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <utility>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;
using QelTesting::PeerProcess;

namespace {

// One element as openssl asn1parse lists it. offset is where its header starts, header the size of
// tag and length, length the size of the contents. With offset 10, header 2 and length 5, the
// whole element is bytes 10 to 16 and its contents are bytes 12 to 16.
struct Asn1Line {
    long offset = 0;
    int header = 0;
    long length = 0;
    std::string text;
};

// Dumps the message with the openssl command line, so the structure is read without the library
// under test. The lines keep the order of the DER, which the search in EmbeddedTimeStamp relies
// on. Each call overwrites parse.der in dir.
std::vector<Asn1Line> Asn1Lines(const TempDir& dir, const ByteArray& message)
{
    WriteFile(dir.File("parse.der"), ToString(message));
    std::istringstream in(RunCommand("openssl asn1parse -inform DER -in " + dir.File("parse.der")));
    std::vector<Asn1Line> lines;
    for (std::string text; std::getline(in, text);) {
        Asn1Line line;
        int depth = 0;
        // A line counts when all four numbers parse. Anything else, such as an error message or an
        // indefinite length, is skipped. The depth is read just to get past it.
        if (std::sscanf(text.c_str(), " %ld:d=%d hl=%d l=%ld", &line.offset, &depth, &line.header, &line.length) ==
            4) {
            line.text = text;
            lines.push_back(line);
        }
    }
    return lines;
}

// The signature value (OCTET STRING contents) of the first signer that
// carries a signature time stamp, and the token (whole SEQUENCE), as the DER
// shows them: the signature is the element before the unsigned attributes.
struct Embedded {
    std::string signature;
    std::string token;
};

// Finds the first time stamp attribute in the dump and cuts the token and the signature out of the
// raw DER by their offsets. Both strings stay empty when the message has no such attribute, so
// callers have to check them.
Embedded EmbeddedTimeStamp(const TempDir& dir, const ByteArray& message)
{
    const std::vector<Asn1Line> lines = Asn1Lines(dir, message);
    const std::string der = ToString(message);
    Embedded out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text.find(":id-smime-aa-timeStampToken") == std::string::npos || i + 2 >= lines.size())
            continue;
        // An attribute is its type followed by a SET of values: the identifier is line i, the SET
        // line i + 1, and the token's SEQUENCE line i + 2. Header and contents are both copied,
        // because openssl ts reads the token as a complete element.
        const Asn1Line& token = lines[i + 2];
        out.token = der.substr(static_cast<size_t>(token.offset), static_cast<size_t>(token.header + token.length));
        // Walks back from the attribute to the nearest [1] tag that directly follows an OCTET
        // STRING. Going backwards picks the signer that owns this token, even when another signer
        // comes before it. The decrement sits in the condition, so j runs from i - 1 down to 1 and
        // lines[j - 1] stays in range.
        for (size_t j = i; j-- > 1;) {
            if (lines[j].text.find("cont [ 1 ]") != std::string::npos &&
                lines[j - 1].text.find("OCTET STRING") != std::string::npos) {
                const Asn1Line& value = lines[j - 1];
                out.signature = der.substr(static_cast<size_t>(value.offset + value.header),
                                           static_cast<size_t>(value.length));
                break;
            }
        }
        break;
    }
    return out;
}

// Each test gets its own client, HTTP transport and temporary directory, while the TSA process is
// shared by the suite. Changes to the client's address, policy or digest therefore don't reach the
// next test.
class SignedCmsTimeStampTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { s_tsa.reset(); }

    // The server is started by the first test of the process; a server that
    // does not start fails the test.
    void SetUp() override
    {
        // If the constructor throws, s_tsa stays null and the fatal assertion returns before
        // UseVariant reads the port. The next test then tries to start the server again.
        if (!s_tsa) {
            QelTsp2Lib::Initialize(1);
            ASSERT_NO_THROW(s_tsa.reset(new PeerProcess(
                {"python3", QelTesting::TsaServerScript(), QelTesting::TsaPkiDirectory()},
                QelTesting::TsaPkiDirectory())));
        }
        m_client.m_pClient = &m_http;
        UseVariant("tsa");
    }

    // The variant is the path of the request URL and selects how the server answers. The string is
    // widened character by character, which is enough for ASCII names.
    void UseVariant(const std::string& variant)
    {
        const std::string url = "http://127.0.0.1:" + std::to_string(s_tsa->Port()) + "/" + variant;
        m_client.m_wszTsaAddress = std::wstring(url.begin(), url.end());
    }

    // The signer is given the address of m_client, so a test can change the client between
    // signatures and read back what signing left in it.
    SignerCms Signer(int hash)
    {
        SignerCms signer(SignerCertificate("full.pem", "leaf.key"));
        signer.SetCertificateOption(1);
        signer.SetAttributeProperties(1);
        signer.SetHashAlgorithm(hash);
        signer.SetTspClient(&m_client);
        return signer;
    }

    // Uses the same certificate and settings as Signer, for the CAdES classes.
    SignerCades CadesSigner(int hash)
    {
        SignerCades signer(SignerCertificate("full.pem", "leaf.key"));
        signer.SetCertificateOption(1);
        signer.SetAttributeProperties(1);
        signer.SetHashAlgorithm(hash);
        signer.SetTspClient(&m_client);
        return signer;
    }

    // openssl cms -verify of the message and openssl ts -verify of its
    // embedded token over the signature value.
    void ExpectVerifiedTimeStamp(const ByteArray& message, bool detached, const std::string& data)
    {
        // The content is written for attached messages too, but openssl is pointed at it only when
        // the message is detached and can't supply it.
        WriteFile(m_dir.File("data.bin"), data);
        WriteFile(m_dir.File("msg.der"), ToString(message));
        int status = -1;
        const std::string cms = RunCommand("openssl cms -verify -binary -inform DER -purpose any -in " +
                                               m_dir.File("msg.der") + " -CAfile " + PkiFile("ca.pem") +
                                               (detached ? " -content " + m_dir.File("data.bin") : "") +
                                               " -out /dev/null 2>&1",
                                           &status);
        EXPECT_EQ(status, 0) << cms;

        const Embedded embedded = EmbeddedTimeStamp(m_dir, message);
        // A fatal assertion here returns from this helper only, and the calling test continues
        // with the failure recorded. The check also keeps other[0] below within a non-empty
        // string.
        ASSERT_FALSE(embedded.signature.empty());
        ASSERT_FALSE(embedded.token.empty());
        WriteFile(m_dir.File("sig.bin"), embedded.signature);
        WriteFile(m_dir.File("token.der"), embedded.token);
        const std::string pki = QelTesting::TsaPkiDirectory();
        // The option -token_in says the input is a bare token and not a full TSA response. With
        // -data, openssl hashes the signature value itself and compares the result with the
        // token's imprint.
        const std::string ts = RunCommand("openssl ts -verify -data " + m_dir.File("sig.bin") + " -in " +
                                              m_dir.File("token.der") + " -token_in -CAfile " + pki +
                                              "/root.pem -untrusted " + pki + "/tsa.pem 2>&1",
                                          &status);
        EXPECT_EQ(status, 0) << ts;
        // The same bytes with one bit changed are refused.
        std::string other = embedded.signature;
        // Flips the lowest bit of the first byte, so 0x30 would become 0x31. The refusal shows
        // that the success above depended on the signature bytes and not on the certificate chain
        // alone.
        other[0] ^= 0x01;
        WriteFile(m_dir.File("other.bin"), other);
        RunCommand("openssl ts -verify -data " + m_dir.File("other.bin") + " -in " + m_dir.File("token.der") +
                       " -token_in -CAfile " + pki + "/root.pem -untrusted " + pki + "/tsa.pem 2>&1",
                   &status);
        EXPECT_NE(status, 0);
    }

    static std::unique_ptr<PeerProcess> s_tsa;
    TempDir m_dir;
    // Declared before m_client, which points to it: members are destroyed in reverse order, so the
    // transport outlives the client.
    QelHttpClientLib::CurlHttpClient m_http;
    QelTsp2Lib::TspClientHttp m_client;
};

std::unique_ptr<PeerProcess> SignedCmsTimeStampTest::s_tsa;

} // namespace

TEST_F(SignedCmsTimeStampTest, SignTypeTwoEmbedsAVerifiedSignatureTimeStamp)
{
    const std::string data = "time-stamped content";
    for (bool detached : {false, true}) {
        SCOPED_TRACE(detached);
        // Cleared on each pass, so the 4 expected afterwards must come from this signing and not
        // from the one before.
        m_client.m_eHashAlg = 0;
        SignedCms cms(ToBytes(data));
        const SignerCms signer = Signer(4);
        // Asked before signing, with the same arguments. The estimate must be an upper bound that
        // leaves room for the token; a larger value passes, a smaller one fails.
        const int estimate = cms.EstimateSize(signer, 2, detached);
        cms.Sign(signer, 2, detached);
        const ByteArray message = cms.Encode();
        EXPECT_GE(estimate, static_cast<int>(message.size()));
        // The client took the signer's digest and keeps it.
        EXPECT_EQ(m_client.m_eHashAlg, 4);
        ASSERT_EQ(cms.GetSignerCount(), 1u);
        EXPECT_EQ(cms.GetSigner(0)->GetLevel(), 2);
        ASSERT_EQ(cms.GetSigner(0)->GetTimeStamps().size(), 1u);
        ExpectVerifiedTimeStamp(message, detached, data);
    }
}

TEST_F(SignedCmsTimeStampTest, SignDigestAndCoSignTimeStampTheNewSigner)
{
    const std::string data = "digest content";
    SignedCms cms;
    // The digest has to be made with the same algorithm number as the signer's. The message never
    // receives the content, so it is verified as detached.
    CryptHash hash(3);
    hash.Update(ToBytes(data));
    ByteArray digest;
    hash.Final(digest);
    cms.SignDigest(Signer(3), 2, digest);
    ASSERT_EQ(cms.GetSigner(0)->GetTimeStamps().size(), 1u);
    ExpectVerifiedTimeStamp(cms.Encode(), true, data);

    SignedCms cosigned(ToBytes(data));
    // The first signer has type 1 and no token, so the only token in the message belongs to the
    // co-signer. This exercises the backward search for the right signature.
    cosigned.Sign(Signer(3), 1, false);
    const ByteArray firstSigner = cosigned.GetSigner(0)->GetSignature();
    cosigned.CoSign(Signer(5), 2);
    ASSERT_EQ(cosigned.GetSignerCount(), 2u);
    EXPECT_EQ(cosigned.GetSigner(0)->GetSignature(), firstSigner);
    EXPECT_EQ(cosigned.GetSigner(0)->GetTimeStamps().size(), 0u);
    EXPECT_EQ(cosigned.GetSigner(1)->GetTimeStamps().size(), 1u);
    ExpectVerifiedTimeStamp(cosigned.Encode(), false, data);
}

TEST_F(SignedCmsTimeStampTest, TokensFailingTheirChecksAreNotEmbedded)
{
    const std::string data = "content";
    SignedCms earlier(ToBytes(data));
    earlier.Sign(Signer(3), 1, false);
    const ByteArray before = earlier.Encode();
    struct {
        const char* variant;
        const char* policy;
        // Expected error code; 0 means that any failure will do.
        int code;
    } const cases[] = {
        {"imprint", "", 108}, // the token stamps another hash
        {"nonce", "", 109},   // another nonce
        {"policy", "1.2.3.4.5.2", 110},
        {"503", "", 0},       // no token at all: the transport's failure
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        UseVariant(c.variant);
        m_client.PolicyId = c.policy;
        m_client.m_eHashAlg = 3;
        SignedCms fresh(ToBytes(data));
        const int code = CodeOf([&] { fresh.Sign(Signer(3), 2, false); });
        EXPECT_EQ(code == c.code || c.code == 0, true) << code;
        // Needed for the row with code 0, where the check above would also pass if signing
        // succeeded.
        EXPECT_NE(code, 0);
        EXPECT_EQ(fresh.GetCms(), nullptr);

        // A held message keeps its bytes and its signer view.
        EXPECT_NE(CodeOf([&] { earlier.Sign(Signer(3), 2, false); }), 0);
        EXPECT_EQ(earlier.Encode(), before);
        EXPECT_NE(CodeOf([&] { earlier.GetSigner(0)->AddTimeStamp(&m_client); }), 0);
        EXPECT_EQ(earlier.Encode(), before);
        EXPECT_EQ(earlier.GetSigner(0)->GetLevel(), 1);
        EXPECT_TRUE(earlier.GetSigner(0)->GetTimeStamps().empty());
    }
    // Restores a working server and policy, so that the failure below can come only from the
    // missing client.
    m_client.PolicyId.clear();
    UseVariant("tsa");
    SignedCms noClient(ToBytes(data));
    SignerCms signer = Signer(3);
    signer.SetTspClient(nullptr);
    EXPECT_EQ(CodeOf([&] { noClient.Sign(signer, 2, false); }), 102);
    EXPECT_EQ(noClient.GetCms(), nullptr);
}

TEST_F(SignedCmsTimeStampTest, UpgradeOfADecodedMessageAddsOneTimeStamp)
{
    const std::string data = "upgraded content";
    SignedCms signedCms(ToBytes(data));
    signedCms.Sign(Signer(5), 1, true);
    const ByteArray plain = signedCms.Encode();

    // The decoded message is detached, so the content is handed over in the constructor.
    SignedCms cms(ToBytes(data));
    cms.Decode(plain);
    // Type 0 asks for nothing and must leave the encoding byte for byte the same.
    cms.GetSigner(0)->Upgrade(0, &m_client);
    EXPECT_EQ(cms.Encode(), plain);
    EXPECT_EQ(CodeOf([&] { cms.GetSigner(0)->AddTimeStamp(nullptr); }), 102);
    EXPECT_EQ(cms.Encode(), plain);

    m_client.m_eHashAlg = 0;
    cms.GetSigner(0)->Upgrade(2, &m_client);
    EXPECT_EQ(m_client.m_eHashAlg, 5);
    const ByteArray once = cms.Encode();
    // The signer already has its time stamp. Equal bytes show that no second token was added and
    // the first was not replaced.
    cms.GetSigner(0)->Upgrade(2, &m_client);
    EXPECT_EQ(cms.Encode(), once);
    // The owner's view is the upgraded one.
    EXPECT_EQ(cms.GetSigner(0)->GetLevel(), 2);
    EXPECT_EQ(cms.GetSigner(0)->GetTimeStamps().size(), 1u);
    ExpectVerifiedTimeStamp(once, true, data);

    // Decoding into a new object shows that the level is read from the encoded message and not
    // remembered by cms.
    SignedCms again(ToBytes(data));
    again.Decode(once);
    EXPECT_EQ(again.GetSigner(0)->GetLevel(), 2);
    EXPECT_EQ(again.GetSigner(0)->GetTimeStamps().size(), 1u);
}

TEST_F(SignedCmsTimeStampTest, CadesTypeThreeCarriesAVerifiedSignatureTimeStamp)
{
    const std::string data = "CAdES-T content";
    // The estimate holds with the MIME type's signed attribute too.
    const std::pair<bool, const wchar_t*> cases[] = {{false, L""}, {true, L""}, {true, L"application/pdf"}};
    for (const auto& [detached, mime] : cases) {
        SCOPED_TRACE(testing::Message() << "detached " << detached << " mime '" << mime << "'");
        m_client.m_eHashAlg = 0;
        SignedCades cades(ToBytes(data));
        SignerCades signer = CadesSigner(3);
        signer.SetMimeType(mime);
        const int estimate = cades.EstimateSize(signer, 3, detached);
        cades.Sign(signer, 3, detached);
        const ByteArray message = cades.Encode();
        EXPECT_GE(estimate, static_cast<int>(message.size()));
        ASSERT_EQ(cades.GetSignerCount(), 1u);
        // A signature time stamp is level 3 here, while the SignedCms tests see it as level 2.
        EXPECT_EQ(cades.GetSigner(0)->GetCadesLevel(), 3);
        EXPECT_EQ(cades.GetSigner(0)->GetProfiles(), (std::vector<int32_t>{0, 4, 1, 5}));
        EXPECT_EQ(cades.GetSigner(0)->GetSignatureTimeStamps().size(), 1u);
        EXPECT_EQ(cades.GetSigner(0)->GetUnsignedAttrCount("1.2.840.113549.1.9.16.2.14"), 1);
        ExpectVerifiedTimeStamp(message, detached, data);
    }
}

TEST_F(SignedCmsTimeStampTest, CadesUpgradeToTypeThreeAddsOneToken)
{
    const std::string data = "CAdES upgraded content";
    SignedCades cades(ToBytes(data));
    cades.Sign(CadesSigner(3), 1, false);
    cades.CoSign(CadesSigner(5), 1);
    const ByteArray bes = cades.Encode();
    cades.Upgrade(0, &m_client, nullptr);
    EXPECT_EQ(cades.Encode(), bes);

    // One call covers both signers, unlike the Upgrade of a single signer in SignedCms. The helper
    // below checks just the first token it finds, so the loop looks at each signer.
    cades.Upgrade(3, &m_client, nullptr);
    const ByteArray once = cades.Encode();
    ASSERT_EQ(cades.GetSignerCount(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(cades.GetSigner(i)->GetCadesLevel(), 3);
        EXPECT_EQ(cades.GetSigner(i)->GetTimeStamps().size(), 1u);
    }
    ExpectVerifiedTimeStamp(once, false, data);
    cades.Upgrade(3, &m_client, nullptr);
    EXPECT_EQ(cades.Encode(), once);

    // A second signer that cannot be completed (an archive time stamp
    // without a signature time stamp) leaves the first one as it was too.
    SignedCades mixed(ToBytes(data));
    mixed.Decode(bes);
    TempDir dir;
    // Reuses a genuine token from the upgraded message as the value of the archive attribute.
    const std::string archiveToken = EmbeddedTimeStamp(dir, once).token;
    mixed.GetSigner(1)->AddUnsignedAttribute(TimeStampAttribute::CreateFromTimeStamp(
        1, reinterpret_cast<const unsigned char*>(archiveToken.data()), static_cast<int>(archiveToken.size())));
    const ByteArray mixedBefore = mixed.Encode();
    // The first signer could be upgraded by itself, so the unchanged bytes show that the upgrade
    // applies to all signers or to none.
    EXPECT_EQ(CodeOf([&] { mixed.Upgrade(3, &m_client, nullptr); }), 102);
    EXPECT_EQ(mixed.Encode(), mixedBefore);
    EXPECT_TRUE(mixed.GetSigner(0)->GetTimeStamps().empty());

    // A failing time stamp leaves the message as it was, for every signer.
    SignedCades failing(ToBytes(data));
    failing.Decode(bes);
    UseVariant("imprint");
    EXPECT_NE(CodeOf([&] { failing.Upgrade(3, &m_client, nullptr); }), 0);
    EXPECT_EQ(failing.Encode(), bes);
    EXPECT_EQ(failing.GetSigner(0)->GetCadesLevel(), 1);
}
