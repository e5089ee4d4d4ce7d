// Verification of openssl-signed messages: signatures, signer lookup,
// chains to the "Root" store, time validity, revocation through CRLs from
// a loopback server, and the trust-status texts and codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "RoleCertificates.h"
#include "platform/CertStore.h"
#include "platform/FileTime.h"
#include "platform/CryptoApiStore.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "signer/cryptoapi/TPkcs7.h"
#include "tsa/PeerProcess.h"
#include "testsupport/OpenSslCli.h"
#include "SavedEnvironment.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Tests look for these bytes inside encoded messages and compare them with extracted content, so
// the file that is signed must hold exactly this text.
const std::string kContent = "Signed content of the verification tests.";

// The test PKI: "root" in the user's "Root" store and a CA database for
// expired certificates and the CRL; "stranger" is a root nobody trusts.
// Signers: good and revoked (CRL on the server), offline (CRL on a closed
// port), expired, foreign (issued by the stranger), undernoca (issued by a
// certificate that is no CA).
class SignerVerify : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, and its order matters: the server's port goes
    // into the certificates, an issuer's key and certificate must exist before it signs, and the
    // CRL is made after the revocation. The tests share the result and write nothing to it but
    // message files.
    static void SetUpTestSuite() {
        // Created before the first setenv and deleted last, so that it spans every change made to
        // these variables.
        s_environment = new SavedEnvironment({"XDG_DATA_HOME", "QEL_PROGRAMDATA", "XDG_CONFIG_HOME", "http_proxy"});
        s_dir = new TestSupport::TempDir;
        const TestSupport::TempDir& dir = *s_dir;
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("QEL_PROGRAMDATA", (dir / "programdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // A proxy from the caller's environment could catch the requests to the loopback server.
        unsetenv("http_proxy");
        // Started this early because its port is needed for the CRL address in the certificates.
        // The CRL itself is written to the server's folder further down, before any test asks for
        // it.
        s_server = new QelTesting::PeerProcess({"python3", std::string(QEL_SIGNER_TEST_DIR) + "/crl_server.py"},
                                               dir.Path());
        const std::string served = "URI:http://127.0.0.1:" + std::to_string(s_server->Port()) + "/root.crl";
        // Both roots get the same extensions: keyCertSign to issue certificates and cRLSign to
        // sign a CRL. They differ in that one alone goes into the store. Their 30 days outlast the
        // 20 of the certificates issued below them.
        for (const char* root : {"root", "stranger"})
            ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                   std::string(root) + ".key", "-out", std::string(root) + ".pem",
                                                   "-subj", std::string("/CN=Test ") + root, "-days", "30",
                                                   "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                                   "keyUsage=critical,keyCertSign,cRLSign"}));
        // The paths are relative, so `openssl ca` has to run in the temporary folder. The policy
        // asks for a common name and nothing else, which suits the short subjects used here.
        TestSupport::WriteText(dir / "ca.cnf",
                               "[ca]\ndefault_ca = own\n[own]\ndir = .\ndatabase = index.txt\nnew_certs_dir = .\n"
                               "certificate = root.pem\nprivate_key = root.key\ndefault_md = sha256\n"
                               "default_crl_days = 30\nserial = serial\npolicy = any\ncopy_extensions = copy\n"
                               "[any]\ncommonName = supplied\n");
        // `openssl ca` does not create its database: it needs an existing index, empty at first,
        // and a serial file with a hexadecimal number to start from.
        TestSupport::WriteText(dir / "index.txt", "");
        TestSupport::WriteText(dir / "serial", "1000\n");
        Issue("good", "root", served);
        Issue("revoked", "root", served);
        Issue("offline", "root", "URI:http://127.0.0.1:1/root.crl");
        Issue("foreign", "stranger", served);
        // A chain through a certificate that is no CA cannot be built.
        Issue("noca", "root", served, {"-addext", "basicConstraints=critical,CA:FALSE"});
        // Must follow noca, whose certificate and key sign it.
        Issue("undernoca", "noca", served);
        // This one goes through `openssl ca` because its -startdate and -enddate can put the whole
        // validity, January 2020, into the past. Hence a request first and then its signature by
        // root.
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                               "expired.key", "-subj", "/CN=expired", "-out", "expired.csr"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"ca", "-batch", "-config", "ca.cnf", "-in", "expired.csr", "-out",
                                               "expired.pem", "-notext", "-startdate", "20200101000000Z",
                                               "-enddate", "20200201000000Z"}));
        // The revocation has to be in the database before -gencrl, or the CRL would not list the
        // certificate. The file name root.crl is the one in the served address.
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"ca", "-config", "ca.cnf", "-revoke", "revoked.pem"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"ca", "-config", "ca.cnf", "-gencrl", "-out", "root.crl"}));
        auto store = qelwin::CertStore::OpenSystem(L"Root", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(store);
        auto root = qelwin::CertContext::FromDer(Der("root"));
        ASSERT_TRUE(root);
        // The stranger is not added; that alone makes the chains of foreign end in an untrusted
        // root.
        ASSERT_TRUE(store->Add(*root, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
        TestSupport::WriteText(dir / "content.txt", kContent);
    }
    // Goes in the reverse order of the set-up: the server works in the temporary folder, so it
    // ends before the folder does, and the environment comes last.
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
        delete s_dir;
        s_dir = nullptr;
        delete s_environment;
        s_environment = nullptr;
    }

    // Writes name.key and name.pem, signed by the issuer's files of the same pattern. The 20 days
    // matter to the chain test, which looks 25 days ahead. Extra arguments come last and can add
    // further extensions.
    static void Issue(const std::string& name, const std::string& issuer, const std::string& crl,
                      const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                         name + ".key", "-out", name + ".pem", "-subj", "/CN=" + name,
                                         "-days", "20", "-CA", issuer + ".pem", "-CAkey", issuer + ".key",
                                         "-addext", "crlDistributionPoints=" + crl};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, args));
    }
    static Bytes Der(const std::string& name) { return RoleCertificates::Der(*s_dir, name); }
    static TCertInfo Record(const std::string& name) {
        TCryptoapi api;
        TCertInfo record;
        // EXPECT rather than ASSERT, since a fatal assertion can be used only in a function that
        // returns void.
        EXPECT_TRUE(api.RecordFromEncoded(Der(name), record));
        return record;
    }
    // `openssl cms -sign` of the content by the signers, with extra options.
    static Bytes Sign(const std::vector<std::string>& signers, std::vector<std::string> options = {"-nodetach"}) {
        // The option -binary keeps openssl from rewriting line ends, so the signed bytes are those
        // of content.txt. Every call overwrites message.p7s, which is why the bytes are returned.
        // By default the content is embedded; an empty options list gives a detached message
        // instead.
        std::vector<std::string> args = {"cms", "-sign", "-binary", "-in", "content.txt", "-outform", "DER",
                                         "-out", "message.p7s"};
        for (const std::string& signer : signers)
            args.insert(args.end(), {"-signer", signer + ".pem", "-inkey", signer + ".key"});
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_TRUE(TestSupport::OpenSsl(*s_dir, args));
        return TestSupport::ReadFileBytes(*s_dir / "message.p7s");
    }
    static Bytes ContentBytes() { return Bytes(kContent.begin(), kContent.end()); }

    // Static because the set-up of a suite has no fixture object; pointers because the objects
    // must live exactly from set-up to tear-down.
    static SavedEnvironment* s_environment;
    static TestSupport::TempDir* s_dir;
    static QelTesting::PeerProcess* s_server;
    // Each test gets a new fixture and so a new object, but within a test it serves many calls.
    // The signer results must therefore be those of the latest call.
    TCryptoapi m_api;
};

SavedEnvironment* SignerVerify::s_environment = nullptr;
TestSupport::TempDir* SignerVerify::s_dir = nullptr;
QelTesting::PeerProcess* SignerVerify::s_server = nullptr;

} // namespace

TEST_F(SignerVerify, OutcomesOfOneSigner) {
    const Bytes good = Sign({"good"});
    Bytes contentChanged = good;
    auto at = std::search(contentChanged.begin(), contentChanged.end(), kContent.begin(), kContent.end());
    ASSERT_NE(at, contentChanged.end());
    // Flipping a bit keeps every length intact, so the message is still readable and just its
    // digest no longer fits.
    at[3] ^= 0x01;
    Bytes signatureChanged = good;
    // The signature value is the last field of the single signer, so the fifth byte from the end
    // lies in it.
    signatureChanged[signatureChanged.size() - 5] ^= 0x01;
    struct Case {
        const char* label;
        Bytes message;
        uint32_t flags;
        int code;
    };
    // Most messages come with more than one flag word, so the difference lies in the flags:
    // foreign with its root gives 1007 under 0x2 but 0 under 0x4, and revoked gives 1004 under 0x6
    // but 0 under 0x4. The option -certfile puts an issuer into the message; without the
    // stranger's certificate the strict check ends in 1010 instead of 1007.
    const Case cases[] = {
        {"good", good, 0, 0},
        {"good with revocation", good, 0x6, 0},
        {"content changed", contentChanged, 0, 53},
        {"signature changed", signatureChanged, 0, 1014},
        {"no certificate anywhere", Sign({"good"}, {"-nodetach", "-nocerts"}), 0, 1023},
        {"expired, time", Sign({"expired"}), 0x1, 1002},
        {"expired, chain", Sign({"expired"}), 0x4, 1002},
        {"expired, nothing checked", Sign({"expired"}), 0, 0},
        {"untrusted root, strict", Sign({"foreign"}, {"-nodetach", "-certfile", "stranger.pem"}), 0x2, 1007},
        {"untrusted root, chain", Sign({"foreign"}, {"-nodetach", "-certfile", "stranger.pem"}), 0x4, 0},
        {"no root, strict", Sign({"foreign"}), 0x2, 1010},
        {"revoked", Sign({"revoked"}), 0x6, 1004},
        {"revoked, no revocation check", Sign({"revoked"}), 0x4, 0},
        {"CRL unreachable", Sign({"offline"}), 0x6, 1008},
        {"CRL unreachable, no revocation check", Sign({"offline"}), 0x4, 0},
        {"issuer no CA", Sign({"undernoca"}, {"-nodetach", "-certfile", "noca.pem"}), 0x4, 1001},
    };
    for (const Case& c : cases) {
        std::vector<TCertInfo> signers;
        EXPECT_EQ(m_api.VerifyAttached(std::vector<TCertInfo>(), c.message, c.flags, nullptr, &signers, nullptr),
                  c.code)
            << c.label;
        // With one signer, its own result and the returned code are the same.
        EXPECT_EQ(m_api.GetSignerResults(), std::vector<uint32_t>{static_cast<uint32_t>(c.code)}) << c.label;
        // A signer is handed out only if it verified, so a failure leaves the list empty.
        EXPECT_EQ(signers.size(), c.code == 0 ? 1u : 0u) << c.label;
    }
    // The certificate the message does not carry, given by the caller.
    std::vector<TCertInfo> signers;
    Bytes content;
    // The same kind of message gave 1023 above; the caller's record now supplies the certificate,
    // and even the chain and revocation checks pass.
    EXPECT_EQ(m_api.VerifyAttached({Record("good")}, Sign({"good"}, {"-nodetach", "-nocerts"}), 0x6, &content,
                                   &signers, nullptr),
              0);
    EXPECT_EQ(content, ContentBytes());
    ASSERT_EQ(signers.size(), 1u);
    EXPECT_EQ(signers[0].der, Der("good"));
}

TEST_F(SignerVerify, TwoSignersAndDetachedMessages) {
    // Two good signers, then the signature of the second one damaged.
    Bytes message = Sign({"good", "revoked"});
    std::vector<TCertInfo> signers;
    // 0x4 leaves revocation out, so the revoked certificate counts as good here.
    EXPECT_EQ(m_api.VerifyAttached(std::vector<TCertInfo>(), message, 0x4, nullptr, &signers, nullptr), 0);
    EXPECT_EQ(m_api.GetSignerResults(), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(signers.size(), 2u);
    Bytes second;
    {
        TPkcs7 pkcs7;
        ASSERT_EQ(pkcs7.Open(message, 0, false, nullptr), 0);
        // Signers are counted from 0. The value is fetched to find its place in the encoded
        // message, where the bytes can then be changed.
        ASSERT_EQ(pkcs7.GetSignatureValue(1, second), 0);
    }
    auto at = std::search(message.begin(), message.end(), second.begin(), second.end());
    ASSERT_NE(at, message.end());
    at[10] ^= 0x01;
    // Emptied so that the count below is that of the next call alone.
    signers.clear();
    // One bad signer decides the returned code, while the results keep an entry for each signer in
    // order and the good one is still handed out.
    EXPECT_EQ(m_api.VerifyAttached(std::vector<TCertInfo>(), message, 0x4, nullptr, &signers, nullptr), 1014);
    EXPECT_EQ(m_api.GetSignerResults(), (std::vector<uint32_t>{0, 1014}));
    EXPECT_EQ(signers.size(), 1u);

    // The empty list replaces the default -nodetach, so the content stays outside.
    const Bytes detached = Sign({"good"}, {});
    EXPECT_EQ(m_api.VerifyDetached(std::vector<TCertInfo>(), detached, ContentBytes(), 0x6, nullptr, nullptr), 0);
    Bytes other = ContentBytes();
    // Turns the leading S into s: the length is the same, the digest is not, and the code is that
    // of changed content.
    other[0] ^= 0x20;
    EXPECT_EQ(m_api.VerifyDetached(std::vector<TCertInfo>(), detached, other, 0, nullptr, nullptr), 53);
    // Without its content a detached message fails as CryptoAPI refuses it.
    EXPECT_EQ(m_api.VerifyAttached(std::vector<TCertInfo>(), detached, 0, nullptr, nullptr, nullptr), 1000);
    // A message refused before any signer is reached still leaves one entry in the results.
    EXPECT_EQ(m_api.GetSignerResults(), std::vector<uint32_t>{1000});

    // No signer at all; no message at all.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"crl2pkcs7", "-nocrl", "-certfile", "good.pem", "-outform", "DER",
                                              "-out", "nosigner.p7s"}));
    // crl2pkcs7 builds a message that holds a certificate but no signer. The returned code and the
    // recorded result differ here: 1023 against 1000.
    EXPECT_EQ(m_api.VerifyAttached(std::vector<TCertInfo>(), TestSupport::ReadFileBytes(*s_dir / "nosigner.p7s"), 0,
                                   nullptr, nullptr, nullptr),
              1023);
    EXPECT_EQ(m_api.GetSignerResults(), std::vector<uint32_t>{1000});
    // A sequence holding a NULL is well-formed DER but no signed message; the test asks for a
    // failure without fixing its code.
    EXPECT_NE(m_api.VerifyAttached(std::vector<TCertInfo>(), Bytes{0x30, 0x02, 0x05, 0x00}, 0, nullptr, nullptr,
                                   nullptr),
              0);
}

// A message is the whole of what is verified: bytes after its end are
// refused, for definite and indefinite (streamed) lengths alike.
TEST_F(SignerVerify, BytesAfterTheMessageAreRefused) {
    struct Case {
        const char* name;
        Bytes message;
        bool detached;
    };
    // The option -stream writes indefinite lengths, which end with two zero bytes instead of a
    // count given in front.
    const Case cases[] = {
        {"attached", Sign({"good"}), false},
        {"attached, indefinite lengths", Sign({"good"}, {"-nodetach", "-stream"}), false},
        {"detached", Sign({"good"}, {}), true},
    };
    for (const Case& c : cases) {
        auto verify = [&](const Bytes& message) {
            return c.detached ? m_api.VerifyDetached(std::vector<TCertInfo>(), message, ContentBytes(), 0x4, nullptr,
                                                     nullptr)
                              : m_api.VerifyAttached(std::vector<TCertInfo>(), message, 0x4, nullptr, nullptr, nullptr);
        };
        // The unchanged message must pass first, or the refusals below would prove nothing about
        // the added bytes.
        EXPECT_EQ(verify(c.message), 0) << c.name;
        // The two zero bytes look like one more end mark of an indefinite length, so they test
        // whether the reader stops at the right one.
        for (const Bytes& tail : {Bytes{'X', 'Y', 'Z'}, Bytes{0x00}, Bytes{0x00, 0x00}}) {
            Bytes longer = c.message;
            longer.insert(longer.end(), tail.begin(), tail.end());
            EXPECT_EQ(verify(longer), 32) << c.name << " +" << tail.size();
        }
        Bytes shorter(c.message.begin(), c.message.end() - 1);
        // Cut by one byte, the message no longer reaches its stated end; which code that gives is
        // left open.
        EXPECT_NE(verify(shorter), 0) << c.name;
    }
}

TEST_F(SignerVerify, ChainsAndTheirStatus) {
    std::vector<TCertInfo> chain;
    // The last argument 1 leaves the certificate itself out, so root alone remains; with 0 the
    // chain has both.
    ASSERT_TRUE(m_api.ChainRecords(Record("good"), chain, 1));
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].der, Der("root"));
    chain.clear();
    ASSERT_TRUE(m_api.ChainRecords(Record("good"), chain, 0));
    EXPECT_EQ(chain.size(), 2u);

    uint32_t error = 0, info = 0;
    EXPECT_FALSE(m_api.CheckChainOfRecord(Record("expired"), 0x4, nullptr, &error, &info, nullptr));
    // 0x1 is CERT_TRUST_IS_NOT_TIME_VALID.
    EXPECT_EQ(error, 0x1u);
    EXPECT_TRUE(m_api.CheckChainOfRecord(Record("good"), 0x4, nullptr, &error, &info, nullptr));
    // A passing check writes 0 over the bit left by the failed one.
    EXPECT_EQ(error, 0u);
    // 25 days from now the good certificate has expired, its root not.
    qelwin::FILETIME later{};
    // Seconds since 1970 are scaled to file time units and moved to the epoch of 1601, in 64 bits
    // throughout. 25 days lie between the 20 of the certificate and the 30 of the root.
    const uint64_t fileTime = static_cast<uint64_t>(qelwin::kFileTimeOfUnixEpoch) +
                              static_cast<uint64_t>(time(nullptr) + 25 * 86400) * qelwin::kFileTimeUnitsPerSecond;
    later.dwLowDateTime = static_cast<uint32_t>(fileTime);
    later.dwHighDateTime = static_cast<uint32_t>(fileTime >> 32);
    // The last argument is the time to judge by; with null the same certificate passed just above.
    EXPECT_FALSE(m_api.CheckChainOfRecord(Record("good"), 0x4, nullptr, &error, &info, &later));
    EXPECT_EQ(error, 0x1u);
    // A root that is no anchor: untrusted with it, partial without it.
    qelwin::HCERTSTORE withStranger = m_api.CreateMemoryStore({Record("stranger")});
    // The store lets the chain reach the stranger but does not make it trusted, so the status is
    // 0x20, untrusted root.
    EXPECT_FALSE(m_api.CheckChainOfRecord(Record("foreign"), 0x2, withStranger, &error, nullptr, nullptr));
    EXPECT_EQ(error, 0x20u);
    EXPECT_TRUE(m_api.CheckChainOfRecord(Record("foreign"), 0x4, withStranger, &error, nullptr, nullptr));
    // Closed after the last check that is given this store.
    qelwin::CertCloseStore(withStranger, 0);
    EXPECT_FALSE(m_api.CheckChainOfRecord(Record("foreign"), 0x2, nullptr, &error, nullptr, nullptr));
    // With no store the issuer cannot be found, and the status is 0x10000, a partial chain.
    EXPECT_EQ(error, 0x10000u);
    EXPECT_FALSE(m_api.CheckChainOfRecord(Record("offline"), 0x6, nullptr, &error, nullptr, nullptr));
    // Tests the one bit for an unknown revocation status, as others may be set beside it;
    // 0x1000040 in the table below is such a pair.
    EXPECT_EQ(error & 0x40u, 0x40u);

    EXPECT_EQ(TCryptoapi::TrustStatusText(0, 0x8), " CERT_TRUST_NO_ERROR CERT_TRUST_IS_SELF_SIGNED");
    // The first word is taken apart into 0x20 and 0x10000, the second into 0x4 and 0x100. Names of
    // errors come before those of information, each with a blank in front.
    EXPECT_EQ(TCryptoapi::TrustStatusText(0x10020, 0x104),
              " CERT_TRUST_IS_UNTRUSTED_ROOT CERT_TRUST_IS_PARTIAL_CHAIN CERT_TRUST_HAS_NAME_MATCH_ISSUER"
              " CERT_TRUST_HAS_PREFERRED_ISSUER");
    // Several bits yield one code, so there is an order of rank: 0x5 is expired and revoked and
    // gives the code for revoked, 0x25 adds an untrusted root and gives 1007, and 0x10001 is
    // expired with a partial chain and gives 1010.
    const std::pair<uint32_t, int> codes[] = {{0, 0},           {0x1, 1002},    {0x5, 1004},      {0x25, 1007},
                                              {0x1000040, 1008}, {0x10001, 1010}, {0x80000, 1013}, {0x100, 1001}};
    for (const auto& [status, code] : codes)
        EXPECT_EQ(TCryptoapi::TrustStatusToCode(status), code) << std::hex << status;
}
