#include "agent/SignedConfig.h"
#include "agent/WinRegistry.h"

#include "AgentMachineSettings.h"
#include "AgentTestFolders.h"

#include <platform/Registry.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using namespace QelREVOduroruVodu;

namespace {

using namespace AgentTesting;

Bytes Signed(const std::string& keyId, const Bytes& signature, const Bytes& payload)
{
    return SignedFile(keyId, signature, payload);
}

// The authority's signer made for the test: its key pair, its public key
// and key IDs as the machine's settings, signatures by `openssl dgst`.
class SignedConfigCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the signer's settings are read only from a machine file root owns";
        ASSERT_TRUE(TestSupport::GenerateKeyFile(dir.Path(), "rsa2048", "signer.pem"));
        ASSERT_TRUE(TestSupport::OpenSsl(
            dir, {"rsa", "-in", "signer.pem", "-pubout", "-outform", "MSBLOB", "-out", "signer.blob"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"base64", "-A", "-in", "signer.blob", "-out", "signer.b64"}));
        const Bytes b64 = TestSupport::ReadFileBytes(dir / "signer.b64");
        SetMachineString("ProductKeyId", kProductId);
        SetMachineString("DevelopmentKeyId", kDevelopmentId);
        SetMachineString("ProductPublicKey", std::string(b64.begin(), b64.end()));
    }

    Bytes Signature(const Bytes& payload)
    {
        TestSupport::WriteFile(dir / "payload", payload);
        EXPECT_TRUE(TestSupport::OpenSsl(dir, {"dgst", "-sha256", "-sign", "signer.pem", "-out", "sig", "payload"}));
        return TestSupport::ReadFileBytes(dir / "sig");
    }

    int Verify(const Bytes& file)
    {
        SignedConfig record;
        EXPECT_EQ(record.ParseFile(file), 0);
        return record.VerifySignature();
    }

    AgentTestFolders folders;
    TestSupport::TempDir dir;
};

} // namespace

TEST(SignedConfig, ParsesTheEnvelope)
{
    const Bytes payload = Text("<doc/>");
    const Bytes signature = {1, 2, 3};
    const Bytes whole = Signed(kProductId, signature, payload);
    SignedConfig record;
    ASSERT_EQ(record.ParseFile(whole), 0);
    EXPECT_EQ(std::string(record.keyId, 40), kProductId);
    EXPECT_EQ(record.signatureLength, 3u);
    EXPECT_EQ(record.signature, (Bytes{3, 2, 1}));
    EXPECT_EQ(record.dataLength, payload.size());
    EXPECT_EQ(record.data, payload);

    SignedConfig bare; // header alone: empty signature and payload
    ASSERT_EQ(bare.ParseFile(Signed(kProductId, {}, {})), 0);
    EXPECT_TRUE(bare.signature.empty());
    EXPECT_TRUE(bare.data.empty());

    Bytes wrongMagic = whole;
    wrongMagic[6] = '2';
    Bytes longSignature = whole;
    longSignature[70] = 0x80; // announces far more than the file holds
    const struct {
        const char* what;
        Bytes bytes;
    } refused[] = {
        {"empty", {}},
        {"magic only", Text("QELSIG1")},
        {"ends in the key ID", Bytes(whole.begin(), whole.begin() + 50)},
        {"ends in the length", Bytes(whole.begin(), whole.begin() + 70)},
        {"ends in the signature", Bytes(whole.begin(), whole.begin() + 73)},
        {"wrong magic", wrongMagic},
        {"signature past the end", longSignature},
    };
    for (const auto& c : refused) {
        SignedConfig r;
        EXPECT_EQ(r.ParseFile(c.bytes), 1) << c.what;
    }
}

TEST_F(SignedConfigCheck, ProductSignatureOverThePayload)
{
    const Bytes payload = Text("<QelPKIServiceLibraryConfig Version=\"1\"/>");
    const Bytes signature = Signature(payload);
    EXPECT_EQ(Verify(Signed(kProductId, signature, payload)), 0);

    Bytes changed = payload;
    changed[3] ^= 1;
    Bytes lowerId = Text(kProductId);
    for (auto& c : lowerId)
        c = static_cast<unsigned char>(std::tolower(c));
    Bytes otherName = Signed(kProductId, signature, payload);
    std::memset(otherName.data() + 7, 'Z', 20);
    const struct {
        const char* what;
        Bytes file;
        int result;
    } cases[] = {
        {"any signer name", otherName, 0},
        {"a changed payload byte", Signed(kProductId, signature, changed), 10},
        {"signature of another payload", Signed(kProductId, Signature(Text("x")), payload), 10},
        {"no signature", Signed(kProductId, {}, payload), 10},
        {"development key ID", Signed(kDevelopmentId, signature, payload), 3},
        {"lower-case key ID", Signed(std::string(lowerId.begin(), lowerId.end()), signature, payload), 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Verify(c.file), c.result) << c.what;

    // The signature as the file carries it (not reversed for CryptoAPI).
    SignedConfig record;
    ASSERT_EQ(record.ParseFile(Signed(kProductId, signature, payload)), 0);
    std::reverse(record.signature.begin(), record.signature.end());
    EXPECT_EQ(record.VerifySignature(), 10);
}

TEST_F(SignedConfigCheck, NoUsablePublicKey)
{
    const Bytes payload = Text("p");
    const Bytes file = Signed(kProductId, Signature(payload), payload);
    const struct {
        const char* what;
        std::string key;
        int result;
    } cases[] = {
        {"absent", "", 4},
        {"not Base64", "!!!!", 4},
        {"too long for a key blob", std::string(400, 'A'), 4},
        {"not a key blob", "AAAAAAAAAAAAAAAAAAAAAAAA", 7},
    };
    for (const auto& c : cases) {
        SetMachineString("ProductPublicKey", c.key);
        EXPECT_EQ(Verify(file), c.result) << c.what;
    }
}
