// The one PKCS#12 reader: files that ask for too much work are refused
// before anything is derived, a wrong password costs the MAC alone, every
// part is derived once, and what it reads is what PKCS12_parse reads.
#include "common/Pkcs12Reader.h"

#include "testsupport/OpenSslCli.h"
#include "testsupport/Pkcs12Crafting.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

namespace {

using TestSupport::Pkcs12Claims;
using TestSupport::TempDir;

// The key, the certificate and the openssl tool's files are made once for the suite, because each
// takes a run of the tool. The tests only read them.
class Pkcs12ReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        // The order is fixed: the certificate is made from the key file, and the PKCS#12 files
        // from both.
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "P-384", "holder"));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"req", "-x509", "-key", "holder.pem", "-subj", "/CN=Holder", "-days",
                                                  "5", "-out", "holder.crt"}));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkcs12", "-export", "-inkey", "holder.pem", "-in", "holder.crt",
                                                  "-passout", "pass:secret", "-out", "holder.p12"}));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkcs12", "-export", "-inkey", "holder.pem", "-in", "holder.crt",
                                                  "-passout", "pass:", "-out", "empty.p12"}));
        // Without a MAC there is nothing to check a password against before the parts are
        // decrypted.
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkcs12", "-export", "-inkey", "holder.pem", "-in", "holder.crt",
                                                  "-passout", "pass:secret", "-nomac", "-out", "nomac.p12"}));
        FILE* key = std::fopen((*s_dir / "holder.pem").c_str(), "r");
        FILE* certificate = std::fopen((*s_dir / "holder.crt").c_str(), "r");
        ASSERT_TRUE(key && certificate);
        s_key = PEM_read_PrivateKey(key, nullptr, nullptr, nullptr);
        s_certificate = PEM_read_X509(certificate, nullptr, nullptr, nullptr);
        std::fclose(key);
        std::fclose(certificate);
        ASSERT_TRUE(s_key && s_certificate);
    }
    static void TearDownTestSuite()
    {
        // These calls accept null, so the teardown also works when an assertion ended the setup
        // early.
        EVP_PKEY_free(s_key);
        X509_free(s_certificate);
        delete s_dir;
    }

    // The password is "secret" for every crafted file; a case tests a wrong password by giving the
    // reader another one. The check is an EXPECT because an ASSERT cannot stand in a function that
    // returns a value.
    static TestSupport::Bytes Crafted(const Pkcs12Claims& claims)
    {
        TestSupport::Bytes file = TestSupport::CraftPkcs12(s_key, s_certificate, "secret", claims);
        EXPECT_FALSE(file.empty());
        return file;
    }

    static std::unique_ptr<PKCS12, decltype(&PKCS12_free)> Decoded(const TestSupport::Bytes& file)
    {
        // d2i_PKCS12 moves the pointer it is given, so it gets a local one. Bytes that do not
        // decode give a null result, which callers assert on.
        const unsigned char* in = file.data();
        return {d2i_PKCS12(nullptr, &in, static_cast<long>(file.size())), PKCS12_free};
    }

    // Owned by the suite: set in SetUpTestSuite and released in TearDownTestSuite.
    static TempDir* s_dir;
    static EVP_PKEY* s_key;
    static X509* s_certificate;
};

TempDir* Pkcs12ReaderTest::s_dir = nullptr;
EVP_PKEY* Pkcs12ReaderTest::s_key = nullptr;
X509* Pkcs12ReaderTest::s_certificate = nullptr;

// Changes the scrypt numbers alone; the other claims keep their defaults.
Pkcs12Claims Scrypt(long n, long r, long p)
{
    Pkcs12Claims claims;
    claims.scryptN = n;
    claims.scryptR = r;
    claims.scryptP = p;
    return claims;
}

// Each entry of `parts` is the iteration count of one encrypted certificate part, and an empty
// list puts the certificate in the plain part. With `keyInFirstPart` the key lies inside the first
// encrypted part, so its own count cannot be seen until that part is decrypted.
Pkcs12Claims Parts(std::vector<long> parts, long key = 2048, bool keyInFirstPart = false)
{
    Pkcs12Claims claims;
    claims.certificateParts = std::move(parts);
    claims.keyIterations = key;
    claims.keyInFirstPart = keyInFirstPart;
    return claims;
}

Pkcs12Claims Mac(long iterations)
{
    Pkcs12Claims claims;
    claims.macIterations = iterations;
    return claims;
}

// The work of the crafted files' derivations: their MAC (SHA-256, 2048
// iterations of 4 units) and PBKDF2-HMAC-SHA256 for AES-256 (2048
// iterations of 12), scrypt N·r·p mixings of 12 with 4 more per N.
constexpr long long kMacWork = 2048 * 4;
// That is 24,576 units a derivation against 8,192 for the MAC, so the first case spends 8,192 + 2
// × 24,576 = 57,344.
constexpr long long kPbkdf2Work = 2048 * 12;

// Refused before anything is derived, or read deriving each part once: the
// work spent is the MAC's and each part's, once each.
TEST_F(Pkcs12ReaderTest, WorkIsBoundedBeforeAnythingIsDerivedAndSpentOnce)
{
    // Costs are added up over the file: two parts of 680,000 iterations come to 2 × 680,000 × 12 =
    // 16,320,000 units, and forty of 40,000 to 19,200,000. For the scrypt case with r and p of
    // 2^32, the product is 2^64, which wraps to 0 in 64 bits and would look free if it were simply
    // multiplied.
    const struct {
        const char* name;
        Pkcs12Claims claims;
        const char* password;
        qelstd::Pkcs12ReadResult result;
        // Zero means refused from the counts that can be read up front, before even the MAC. The
        // key hidden within a part is refused later, after the MAC and that part: 8,192 + 24,576 =
        // 32,768. The wrong password stops at 8,192, although its three parts would have cost
        // 7,200,000.
        long long spent;
    } cases[] = {
        {"three derivations of 2048", Pkcs12Claims(), "secret", qelstd::Pkcs12ReadResult::Read,
         kMacWork + 2 * kPbkdf2Work},
        {"scrypt N=16384 r=8 p=1", Scrypt(16384, 8, 1), "secret", qelstd::Pkcs12ReadResult::Read,
         kMacWork + kPbkdf2Work + 12 * (16384 + 4) * 8},
        {"scrypt p=64", Scrypt(16384, 8, 64), "secret", qelstd::Pkcs12ReadResult::TooCostly, 0},
        {"scrypt N=2^40", Scrypt(1099511627776L, 8, 1), "secret", qelstd::Pkcs12ReadResult::TooCostly, 0},
        {"scrypt r·p past 2^63 when multiplied", Scrypt(2, 4294967296L, 4294967296L), "secret",
         qelstd::Pkcs12ReadResult::TooCostly, 0},
        {"MAC count past the bound", Mac(qelstd::kMaxKeyDerivationWork + 1), "secret",
         qelstd::Pkcs12ReadResult::TooCostly, 0},
        {"two parts at the bound's half", Parts({680000, 680000}), "secret", qelstd::Pkcs12ReadResult::TooCostly, 0},
        {"forty parts of 40,000", Parts(std::vector<long>(40, 40000)), "secret",
         qelstd::Pkcs12ReadResult::TooCostly, 0},
        {"a key within a part asking past the bound", Parts({2048}, qelstd::kMaxKeyDerivationWork, true), "secret",
         qelstd::Pkcs12ReadResult::TooCostly, kMacWork + kPbkdf2Work},
        {"wrong password over costly parts", Parts({200000, 200000, 200000}), "wrong",
         qelstd::Pkcs12ReadResult::WrongPassword, kMacWork},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = Decoded(Crafted(c.claims));
        ASSERT_TRUE(file);
        qelstd::Pkcs12Contents contents;
        EXPECT_EQ(qelstd::ReadPkcs12(file.get(), c.password, contents), c.result);
        EXPECT_EQ(contents.workSpent, c.spent);
        // A key is handed out on success and in no other case, also when the refusal comes after a
        // part was decrypted.
        EXPECT_EQ(contents.key != nullptr, c.result == qelstd::Pkcs12ReadResult::Read);
        // The reader must leave OpenSSL's error queue empty, after failures as well.
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

// What the reader gives is what OpenSSL's PKCS12_parse gives, for files of
// the openssl tool and crafted ones, and its failures are OpenSSL's: a MAC
// that does not verify is a wrong password.
TEST_F(Pkcs12ReaderTest, ReadsWhatPkcs12ParseReads)
{
    // PKCS12_parse serves as the reference, so the table holds no expected results. A null
    // password and an empty one are separate cases because a PKCS#12 file can encode them
    // differently.
    const struct {
        const char* name;
        TestSupport::Bytes file;
        const char* password;
    } cases[] = {
        {"openssl pkcs12 -export", TestSupport::ReadFileBytes(*s_dir / "holder.p12"), "secret"},
        {"openssl pkcs12 -export, empty password", TestSupport::ReadFileBytes(*s_dir / "empty.p12"), ""},
        {"openssl pkcs12 -export, empty password given as none", TestSupport::ReadFileBytes(*s_dir / "empty.p12"),
         nullptr},
        {"openssl pkcs12 -export, wrong password", TestSupport::ReadFileBytes(*s_dir / "holder.p12"), "secrets"},
        {"openssl pkcs12 -export -nomac", TestSupport::ReadFileBytes(*s_dir / "nomac.p12"), "secret"},
        {"openssl pkcs12 -export -nomac, no password", TestSupport::ReadFileBytes(*s_dir / "nomac.p12"), nullptr},
        {"key within the certificate's part", Crafted(Parts({2048}, 2048, true)), "secret"},
        {"certificate in the plain part", Crafted(Parts({})), "secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = Decoded(c.file);
        ASSERT_TRUE(file);
        EVP_PKEY* key = nullptr;
        X509* certificate = nullptr;
        STACK_OF(X509)* others = nullptr;
        const bool parsed = PKCS12_parse(file.get(), c.password, &key, &certificate, &others) == 1;
        // The reason has to be taken before the queue is cleared, and the queue cleared before the
        // reader runs, or an old error would still be there for the next case.
        const bool macFailed = ERR_GET_REASON(ERR_peek_last_error()) == PKCS12_R_MAC_VERIFY_FAILURE;
        ERR_clear_error();
        qelstd::Pkcs12Contents contents;
        const qelstd::Pkcs12ReadResult result = qelstd::ReadPkcs12(file.get(), c.password, contents);
        EXPECT_EQ(result == qelstd::Pkcs12ReadResult::Read, parsed);
        EXPECT_EQ(contents.key != nullptr, key != nullptr);
        // If just one side has a key, the check above has already reported it; comparing needs
        // both.
        if (key && contents.key) {
            EXPECT_EQ(EVP_PKEY_eq(key, contents.key), 1);
        }
        EXPECT_EQ(contents.certificate != nullptr, certificate != nullptr);
        if (certificate && contents.certificate) {
            EXPECT_EQ(X509_cmp(certificate, contents.certificate), 0);
        }
        // sk_X509_num gives -1 for a null stack, so this also tells a missing list from an empty
        // one.
        EXPECT_EQ(sk_X509_num(contents.others), sk_X509_num(others));
        if (!parsed) {
            // Of the reference's failures, a MAC mismatch alone maps to WrongPassword; the others
            // must come out as NotParsed.
            EXPECT_EQ(result, macFailed ? qelstd::Pkcs12ReadResult::WrongPassword : qelstd::Pkcs12ReadResult::NotParsed);
        }
        // What PKCS12_parse returned belongs to the caller. All three may be null after a failed
        // parse, which these calls accept.
        EVP_PKEY_free(key);
        X509_free(certificate);
        sk_X509_pop_free(others, X509_free);
    }
}

} // namespace
