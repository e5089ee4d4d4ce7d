// The signed root-certificate formats: QELCMF packages and QELSIG1 files
// made at test time with openssl, and the malformed forms of both.
#include <gtest/gtest.h>

#include "testsupport/OpenSslCli.h"
#include "core/SignedPackages.h"

using namespace Tarnel::Core;
using TestSupport::Join;
using TestSupport::Le32;

namespace {

// Copies the characters without a terminating zero, so the lengths in the packages are exact.
Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Keys and signatures are made once for the whole suite in one temporary directory. Both tests
// only read from it, so they do not depend on their order.
class SignedPackages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TestSupport::TempDir();
        ASSERT_TRUE(TestSupport::GenerateKey(*dir, "rsa2048", "signer"));
        ASSERT_TRUE(TestSupport::GenerateKey(*dir, "rsa2048", "other"));
        for (const char* name : {"signer", "other"})
            ASSERT_TRUE(TestSupport::OpenSsl(*dir, {"pkey", "-in", std::string(name) + ".pem", "-pubout", "-out",
                                                 std::string(name) + ".pub"}));
        // These bytes must equal the content literal in both tests, or the valid rows would fail
        // their signature check.
        TestSupport::WriteText(*dir / "content", "certificate bytes");
        // The same content is signed twice: with SHA-1 for QELCMF packages and with SHA-256 for
        // QELSIG1 files.
        ASSERT_TRUE(TestSupport::OpenSsl(*dir, {"dgst", "-sha1", "-sign", "signer.pem", "-out", "cmf.sig", "content"}));
        ASSERT_TRUE(
            TestSupport::OpenSsl(*dir, {"dgst", "-sha256", "-sign", "signer.pem", "-out", "sig1.sig", "content"}));
    }
    static void TearDownTestSuite() { delete dir; }

    static std::string Pem(const char* name)
    {
        const Bytes bytes = TestSupport::ReadFileBytes(*dir / (std::string(name) + ".pub"));
        return std::string(bytes.begin(), bytes.end());
    }
    static Bytes File(const char* name) { return TestSupport::ReadFileBytes(*dir / name); }

    // Static because the suite's setup and teardown are static and run outside any test object.
    static TestSupport::TempDir* dir;
};

TestSupport::TempDir* SignedPackages::dir = nullptr;

} // namespace

TEST_F(SignedPackages, QelCmfPackages)
{
    const Bytes signature = File("cmf.sig");
    const Bytes content = Text("certificate bytes");
    // Six bytes of magic, a four-byte little-endian length, the signature and the content. An RSA
    // key of 2048 bits signs with 256 bytes, which makes 6 + 4 + 256 + 17 = 283 bytes here.
    const Bytes valid = Join({Text("QELCMF"), Le32(256), signature, content});
    Bytes flipped = valid;
    // The last byte belongs to the content, so the form stays valid and only the signature check
    // can fail.
    flipped.back() ^= 1;
    struct Row {
        const char* name;
        Bytes package;
        const char* key;
        int expected;
    };
    // Result 1 stands for a bad or incomplete header, 2 for an unacceptable signature length and 3
    // for a signature that does not match. A length of 100 is refused although enough bytes
    // follow.
    const Row rows[] = {
        {"valid", valid, "signer", 0},
        {"content changed", flipped, "signer", 3},
        {"another key", valid, "other", 3},
        {"magic", Join({Text("QELCMX"), Le32(256), signature, content}), "signer", 1},
        {"signature length 100", Join({Text("QELCMF"), Le32(100), signature, content}), "signer", 2},
        {"shorter than its header", Text("QELCMF"), "signer", 1},
        {"signature past the end", Join({Text("QELCMF"), Le32(256), Bytes(20, 1)}), "signer", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes extracted;
        EXPECT_EQ(VerifyCmfFile(row.package, Pem(row.key), &extracted), row.expected);
        // Splitting checks the form only.
        Bytes signaturePart;
        Bytes contentPart;
        // Splitting takes no key, so the rows that fail verification with 3 split without error,
        // while form errors give the same code in both calls.
        EXPECT_EQ(SplitCmfFile(row.package, &signaturePart, &contentPart), row.expected == 3 ? 0 : row.expected);
        if (row.expected == 0) {
            EXPECT_EQ(extracted, content);
        }
    }
}

// Parse and Verify are checked separately for each row. Verify is called even after a failed Parse
// and must then return 2 instead of working on partial data.
TEST_F(SignedPackages, QelSig1Files)
{
    const std::string keyId(40, 'A');
    const Bytes signature = File("sig1.sig");
    const Bytes content = Text("certificate bytes");
    // The header takes 7 + 20 + 40 + 4 = 71 bytes: magic, a blank field, the key identifier and
    // the signature length.
    auto file = [&](const std::string& id, const Bytes& data) {
        return Join({Text("QELSIG1"), Bytes(20, ' '), Text(id), Le32(256), signature, data});
    };
    struct Row {
        const char* name;
        Bytes file;
        int parsed;
        std::string keyId;
        std::string pem;
        int verified;
    };
    Bytes changed = content;
    changed[0] ^= 1;
    // A differing key identifier gives 4 even though the key itself would fit. The length
    // 0xFFFFFFF0 guards against overflow: added to the 71 header bytes in 32 bits it wraps to 55,
    // which would seem to fit in the file.
    const Row rows[] = {
        {"valid", file(keyId, content), 0, keyId, Pem("signer"), 0},
        {"another key identifier", file(std::string(40, 'B'), content), 0, keyId, Pem("signer"), 4},
        {"data changed", file(keyId, changed), 0, keyId, Pem("signer"), 3},
        {"another key", file(keyId, content), 0, keyId, Pem("other"), 3},
        {"no key configured", file(keyId, content), 0, keyId, "", 2},
        {"key text unreadable", file(keyId, content), 0, keyId, "-----BEGIN PUBLIC KEY-----\nAAAA\n", 8},
        {"no data", file(keyId, {}), 2, keyId, Pem("signer"), 2},
        {"magic", Join({Text("QELSIG2"), Bytes(20, ' '), Text(keyId), Le32(256), signature, content}), 1, keyId,
         Pem("signer"), 2},
        {"signature length past the end", Join({Text("QELSIG1"), Bytes(20, ' '), Text(keyId), Le32(0xFFFFFFF0)}), 1,
         keyId, Pem("signer"), 2},
        {"shorter than its header", Text("QELSIG1"), 1, keyId, Pem("signer"), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SignedBlob blob;
        EXPECT_EQ(blob.Parse(row.file), row.parsed);
        EXPECT_EQ(blob.Verify(row.keyId, row.pem), row.verified);
        if (row.verified == 0) {
            EXPECT_EQ(blob.Data(), content);
        }
        // Clear must leave no data behind, whether or not the row parsed.
        blob.Clear();
        EXPECT_TRUE(blob.Data().empty());
    }
    EXPECT_EQ(PublicKeyPemFromBase64(""), "");
}
