// The revocation fetches of one chain build, at addresses a certificate
// names: only for a chain that reaches a trusted root, at most four
// distribution points per certificate, and all within one deadline (a
// machine setting, 20 s by default). Servers on 127.0.0.1.
#include "StorageTestSupport.h"

#include "platform/CertStore.h"
#include "platform/CrlFetch.h"
#include "platform/CryptoApiChain.h"
#include "platform/CryptoApiStore.h"
#include "platform/Registry.h"

#include <testsupport/LoopbackListener.h>
#include <testsupport/OpenSslCli.h>
#include <testsupport/TrustedRoots.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <unistd.h>

using namespace qelwin;
using TestSupport::LoopbackListener;

namespace {

// SetDeadline writes this value under HKEY_LOCAL_MACHINE, and RevocationFetchDeadlineMs reports it
// back in milliseconds.
constexpr const char* kChainConfig = "SOFTWARE\\Policies\\Microsoft\\SystemCertificates\\ChainEngine\\Config";
constexpr const char* kDeadlineValue = "ChainRevAccumulativeUrlRetrievalTimeoutMilliseconds";

class RevocationFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both roots are made the same way and differ in name and in the trust store entry, so a
        // different result for their leaves comes from trust alone.
        MakeRoot("root", "Trusted Root");
        MakeRoot("other", "Untrusted Root");
        Trust("root");
    }
    void MakeRoot(const std::string& name, const std::string& subject)
    {
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                               name + ".key", "-subj", "/CN=" + subject, "-days", "30", "-addext",
                                               "basicConstraints=critical,CA:TRUE", "-addext",
                                               "keyUsage=critical,keyCertSign,cRLSign", "-out", name + ".pem"}));
    }
    void Trust(const std::string& name) { TestSupport::TrustRoot(Der(name + ".pem"), CERT_SYSTEM_STORE_CURRENT_USER); }
    TestSupport::Bytes Der(const std::string& pem)
    {
        EXPECT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-in", pem, "-outform", "DER", "-out", pem + ".der"}));
        return TestSupport::ReadFileBytes(dir / (pem + ".der"));
    }
    // A leaf issued by `issuer` whose distribution points are `count` URLs
    // on 127.0.0.1:<port>.
    PCCERT_CONTEXT Leaf(const std::string& issuer, int port, int count)
    {
        std::string points;
        for (int i = 1; i <= count; ++i)
            points += (i > 1 ? ",URI:" : "URI:") + std::string("http://127.0.0.1:") + std::to_string(port) + "/" +
                      std::to_string(i) + ".crl";
        TestSupport::WriteText(dir / "leaf.cnf", "[v3]\nbasicConstraints=CA:FALSE\ncrlDistributionPoints=" + points +
                                                     "\n");
        EXPECT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key", "-subj",
                                               "/CN=Leaf", "-out", "leaf.csr"}));
        EXPECT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-req", "-in", "leaf.csr", "-CA", issuer + ".pem", "-CAkey",
                                               issuer + ".key", "-set_serial", "7", "-days", "30", "-extfile",
                                               "leaf.cnf", "-extensions", "v3", "-out", "leaf.pem"}));
        const TestSupport::Bytes der = Der("leaf.pem");
        // The context keeps its own copy of the encoded bytes, so the local buffer may go. The
        // caller frees the context.
        return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    }
    // The chain of `leaf` with revocation checks, built within the test's
    // own deadline of 8 seconds; the trust bits of the leaf element.
    DWORD LeafStatus(PCCERT_CONTEXT leaf, DWORD* chainStatus = nullptr)
    {
        // The build runs on its own thread so that this one can stop waiting for it. Excluding the
        // root from the checks leaves the leaf as the certificate whose revocation is looked up.
        auto build = std::async(std::launch::async, [leaf] {
            PCCERT_CHAIN_CONTEXT chain = nullptr;
            const BOOL built = CertGetCertificateChain(nullptr, leaf, nullptr, nullptr, nullptr,
                                                       CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT, nullptr, &chain);
            return built ? chain : nullptr;
        });
        if (build.wait_for(std::chrono::seconds(8)) != std::future_status::ready) {
            ADD_FAILURE() << "the chain build still fetches after 8 s";
            std::fflush(nullptr);
            // The destructor of a future from std::async waits for its task, so a plain return
            // would hang here as long as the build does. _exit runs no destructors and flushes no
            // streams, hence the flush before it.
            _exit(1);
        }
        PCCERT_CHAIN_CONTEXT chain = build.get();
        EXPECT_NE(chain, nullptr);
        // A status of 0 has no kUnknown bit, so the callers' comparison fails as well; chainStatus
        // stays as the caller set it.
        if (chain == nullptr)
            return 0;
        // Element 0 of the first simple chain is the end certificate. Both statuses are copied out
        // before the chain that holds them is freed.
        const DWORD status = chain->rgpChain[0]->rgpElement[0]->TrustStatus.dwErrorStatus;
        if (chainStatus != nullptr)
            *chainStatus = chain->TrustStatus.dwErrorStatus;
        CertFreeCertificateChain(chain);
        return status;
    }
    static void SetDeadline(uint32_t ms)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kChainConfig, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, kDeadlineValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ms), 4),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    storagetest::Sandbox sandbox;
    TestSupport::TempDir dir;
};

// Tests mask the status with this and compare with the same value, so both bits must be set, while
// others, such as an untrusted root, don't matter.
constexpr DWORD kUnknown = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;

TEST_F(RevocationFetch, DeadlineIsTwentySecondsUnlessSet)
{
    // Checked before the skip, so the default is tested for every user.
    EXPECT_EQ(RevocationFetchDeadlineMs(), 20000u);
    if (geteuid() != 0)
        GTEST_SKIP() << "the deadline is read only from a machine file root owns";
    SetDeadline(1500);
    EXPECT_EQ(RevocationFetchDeadlineMs(), 1500u);
    // Zero counts as not set: it gives the default, neither an endless wait nor an immediate stop.
    SetDeadline(0);
    EXPECT_EQ(RevocationFetchDeadlineMs(), 20000u);
}

TEST_F(RevocationFetch, SilentServerHoldsTheBuildOnlyUntilTheDeadline)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the deadline is read only from a machine file root owns";
    // The default of 20 s would outlast the 8 s that LeafStatus allows. With 1.5 s for all fetches
    // together, the build has to end well within that limit.
    SetDeadline(1500);
    LoopbackListener silent{LoopbackListener::Silent{}};
    PCCERT_CONTEXT leaf = Leaf("root", silent.Port(), 6);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(LeafStatus(leaf) & kUnknown, kUnknown);
    // The count is a range because the deadline may pass while the first server connection is
    // still waiting. At least one shows that a fetch was tried, and four is the limit although the
    // leaf names six points.
    EXPECT_GE(silent.Connections(), 1);
    EXPECT_LE(silent.Connections(), 4);
    CertFreeCertificateContext(leaf);
}

// A server without CRLs: the distribution points asked for of a leaf with
// six, issued by a trusted and by an untrusted root.
TEST_F(RevocationFetch, PointsFetchedByTrustAndCount)
{
    const struct {
        const char* issuer;
        bool trusted;
        int fetched;
    } cases[] = {{"root", true, 4}, {"other", false, 0}};
    for (const auto& c : cases) {
        // The prompt 404 keeps the deadline out of play, so the count can be exact. Closing after
        // each answer makes every request a new connection, and a new listener per case starts the
        // count at zero.
        LoopbackListener server("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        PCCERT_CONTEXT leaf = Leaf(c.issuer, server.Port(), 6);
        ASSERT_NE(leaf, nullptr);
        DWORD chainStatus = 0;
        EXPECT_EQ(LeafStatus(leaf, &chainStatus) & kUnknown, kUnknown) << c.issuer;
        // An issuer that isn't trusted may show as an untrusted root or as a partial chain, so
        // either bit counts as untrusted.
        EXPECT_EQ((chainStatus & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) == 0, c.trusted)
            << c.issuer;
        EXPECT_EQ(server.Connections(), c.fetched) << c.issuer;
        const std::string asked = server.Received();
        // Checks which points were asked for, not just how many: for the trusted root, 1 to 4 must
        // appear and 5 and 6 must not. The space after .crl ends the path in the request line.
        for (int point = 1; point <= 6; ++point)
            EXPECT_EQ(asked.find("GET /" + std::to_string(point) + ".crl ") != std::string::npos,
                      point <= c.fetched)
                << c.issuer << " " << asked;
        CertFreeCertificateContext(leaf);
    }
}

} // namespace
