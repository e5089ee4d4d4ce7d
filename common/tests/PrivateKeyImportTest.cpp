// The PEM key reader: the first block holding a private key is read, an
// encrypted PKCS#8 key is weighed against the one bound before it is
// derived (under another block's name, which OpenSSL's reader derives and
// then reads no key from, it is not derived at all), and the older
// encryption reads as before.
#include "common/PrivateKeyImport.h"

#include "testsupport/CostlyKeyFiles.h"
#include "testsupport/OpenSslCli.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <regex>
#include <string>

namespace {

using qelstd::KeyImportResult;

// One holder key and certificate serve the whole suite, with the key stored in three forms: plain,
// as encrypted PKCS#8, and in the older PEM encryption.
class PrivateKeyImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir;
        ASSERT_TRUE(TestSupport::MakeHolder(*s_dir, "holder"));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkcs8", "-topk8", "-in", "holder.pem", "-v2", "aes-256-cbc",
                                                  "-passout", "pass:pw", "-out", "holder.p8"}));
        // Without -traditional the tool would write encrypted PKCS#8 again, and the older form
        // would go untested.
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"rsa", "-in", "holder.pem", "-aes128", "-traditional", "-passout",
                                                  "pass:pw", "-out", "legacy.pem"}));
    }
    static void TearDownTestSuite() { delete s_dir; }

    static std::string Text(const std::string& name)
    {
        const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(*s_dir / name);
        return std::string(bytes.begin(), bytes.end());
    }
    // The PEM text with its block named `label` instead.
    static std::string Named(const std::string& pem, const std::string& label)
    {
        // regex_replace changes every match, so the BEGIN and END lines stay in step. The encoded
        // body is untouched: only the name lies about the content.
        return std::regex_replace(pem, std::regex("ENCRYPTED PRIVATE KEY"), label);
    }

    static TestSupport::TempDir* s_dir;
};

TestSupport::TempDir* PrivateKeyImportTest::s_dir = nullptr;

TEST_F(PrivateKeyImportTest, EncryptedKeysOfAnyBlockNameAreWeighedBeforeTheyAreDerived)
{
    const std::string pkcs8 = Text("holder.p8");
    // The same file with its iteration count raised to 2,147,483,647. An empty result means it
    // could not be made, hence the assertion below.
    const std::string costly = TestSupport::RaisedPkcs8(*s_dir / "holder.p8", 0x7FFFFFFF);
    ASSERT_FALSE(costly.empty());
    const std::string certificate = Text("holder.crt");
    const std::string plain = Text("holder.pem");
    const struct {
        const char* name;
        std::string pem;
        // Where both columns are equal, the outcome must not depend on the password: the block is
        // refused for its cost, yields no key, or is passed over for a plain key.
        KeyImportResult right; // with "pw"
        KeyImportResult wrong; // with "wrong"
    } cases[] = {
        {"PKCS#8 as openssl makes it", pkcs8, KeyImportResult::Ok, KeyImportResult::WrongPassword},
        {"PKCS#8 named PRIVATE KEY", Named(pkcs8, "PRIVATE KEY"), KeyImportResult::NoKey, KeyImportResult::NoKey},
        {"PKCS#8 named RSA PRIVATE KEY", Named(pkcs8, "RSA PRIVATE KEY"), KeyImportResult::NoKey,
         KeyImportResult::NoKey},
        {"older encryption", Text("legacy.pem"), KeyImportResult::Ok, KeyImportResult::WrongPassword},
        {"PBKDF2 at 0x7FFFFFFF", costly, KeyImportResult::TooCostly, KeyImportResult::TooCostly},
        {"PBKDF2 at 0x7FFFFFFF named PRIVATE KEY", Named(costly, "PRIVATE KEY"), KeyImportResult::NoKey,
         KeyImportResult::NoKey},
        {"PBKDF2 at 0x7FFFFFFF named EC PRIVATE KEY", Named(costly, "EC PRIVATE KEY"), KeyImportResult::NoKey,
         KeyImportResult::NoKey},
        {"a certificate, then PBKDF2 at 0x7FFFFFFF", certificate + costly, KeyImportResult::TooCostly,
         KeyImportResult::TooCostly},
        {"a costly block that is no key, then a plain key", Named(costly, "SOMETHING ELSE") + plain,
         KeyImportResult::Ok, KeyImportResult::Ok},
        {"a plain key, then PBKDF2 at 0x7FFFFFFF", plain + costly, KeyImportResult::Ok, KeyImportResult::Ok},
        {"a certificate only", certificate, KeyImportResult::NoKey, KeyImportResult::NoKey},
    };
    // Order within the text decides too. A plain key in front of a costly block is returned
    // without reaching that block, and a costly block with an unrelated name is skipped in favour
    // of the key behind it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* password : {"pw", "wrong"}) {
            SCOPED_TRACE(password);
            EVP_PKEY* key = nullptr;
            // CPU time of this thread, not wall time, so a busy machine does not fail the test.
            // The limit catches a costly derivation that was run although the result came out
            // right.
            const double start = TestSupport::ThreadCpuSeconds();
            const KeyImportResult result = qelstd::ReadPemPrivateKey(c.pem.data(), c.pem.size(), password, &key);
            EXPECT_LT(TestSupport::ThreadCpuSeconds() - start, TestSupport::kKeyFileSeconds);
            EXPECT_EQ(result, std::string(password) == "pw" ? c.right : c.wrong);
            // The key starts as null and must stay null for every result but Ok, so the free below
            // is right for each case.
            EXPECT_EQ(key != nullptr, result == KeyImportResult::Ok);
            EXPECT_EQ(ERR_peek_error(), 0u);
            EVP_PKEY_free(key);
        }
    }
}

} // namespace
