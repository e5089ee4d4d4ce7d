/*
 * Tests both Verify overloads and the separate time check, mostly by error number and in part by
 * message text. Option 0 checks the certificate's own validity period, option 1 adds the issuer,
 * and option 2 builds a chain that can be handed to the caller. Stores supplies the trust store,
 * the extra store and the policy for the chain cases. The second overload also takes a store for
 * proofs of existence (POE), and its tests follow who owns the policy and the stores once the
 * chain outlives the caller's objects.
 */
#include "TestPkiBuilder.h"
#include "TestSupport.h"

#include "crypt2/CryptException.h"
#include "crypt2/ValidationDataStore.h"
#include "crypt2/X509Chain.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

// The message of the CryptException the call throws ("" when none).
std::wstring MessageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CryptException& e) {
        return e.GetErrorMessage();
    }
    return L"";
}

// The policy points at the two stores beside it, so this object must stay in place and alive while
// a chain uses them. The stores are declared before the policy and therefore destroyed after it.
struct Stores {
    X509MemoryStore trust;
    X509MemoryStore extra;
    X509ChainPolicy policy;
    explicit Stores(bool intermediate = true)
    {
        trust.AddCertificate(ChainCert("root.pem"));
        // Without the intermediate no path reaches the root, and chain building ends in 146.
        if (intermediate)
            extra.AddCertificate(ChainCert("inter.pem"));
        // 4 is the bit for supplied validation data, the one named in the message checked in the
        // last test.
        policy.SetChainBuildMode(4);
        policy.SetRevocationOption(0);
        policy.SetTrustStore(&trust);
        policy.SetExtraStore(&extra);
    }
};

TEST(X509CertificateVerify, TimeValidityAgreesWithOpensslVerify)
{
    const X509Certificate cert = ChainCert("expired.pem");
    const CryptTime start = cert.GetNotBefore();
    const CryptTime end = cert.GetNotAfter();
    // These four times straddle both ends of the validity period. The expected result at each
    // comes from the tool and is not written down here. The tool checks the whole path, so root
    // and intermediate must be valid at these times too.
    for (const CryptTime at : {start - 1, start, end - 1, end}) {
        const int code = CodeOf([&] { cert.Verify(0, at, nullptr, nullptr, nullptr); });
        int status = 0;
        RunCommand("openssl verify -attime " + std::to_string(at) + " -CAfile " + PkiFile("chain/root.pem") +
                       " -untrusted " + PkiFile("chain/inter.pem") + " " + PkiFile("chain/expired.pem") + " 2>&1",
                   &status);
        EXPECT_EQ(code, status == 0 ? 0 : 118) << at - start;
        EXPECT_EQ(CodeOf([&] { X509Certificate::CheckTimeValidityThrow(cert.GetX509(), &at); }), code);
    }
    EXPECT_EQ(CodeOf([] { X509Certificate::CheckTimeValidityThrow(nullptr, nullptr); }), 102);
    // A time OpenSSL cannot read never passes.
    X509* broken = X509_dup(cert.GetX509());
    ASN1_TIME* bad = ASN1_TIME_new();
    ASN1_STRING_set(bad, "not a time", 10);
    bad->type = V_ASN1_UTCTIME;
    // The setter stores a copy, so the local time object is still freed below.
    X509_set1_notAfter(broken, bad);
    // The start date is intact and the time checked is exactly that date, so the failure comes
    // from the unreadable end date.
    EXPECT_EQ(CodeOf([&] { X509Certificate::CheckTimeValidityThrow(broken, &start); }), 118);
    ASN1_TIME_free(bad);
    X509_free(broken);
}

TEST(X509CertificateVerify, FirstOverloadOptions)
{
    // Read before any call, so a validation time that defaults to the current time cannot be
    // smaller.
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    const X509Certificate inter = ChainCert("inter.pem");
    const X509Certificate root = ChainCert("root.pem");
    const struct {
        const char* cert;
        int option;
        const X509Certificate* issuer;
        bool policy;
        bool intermediate;
        int code;
        const wchar_t* message; // null: OpenSSL's text
        int chainElements; // -1: no chain handed out
        int chainCode;
    } rows[] = {
        {"expired.pem", 0, nullptr, false, true, 118, L"", -1, 0},
        {"good.pem", 1, nullptr, false, true, 102, L"pIssuer=NULL", -1, 0},
        {"expired.pem", 1, nullptr, false, true, 118, L"", -1, 0}, // the issuer is not looked at
        {"good.pem", 1, &inter, false, true, 0, L"", -1, 0},
        {"good.pem", 1, &root, false, true, 119, L"", -1, 0},
        {"good.pem", 2, nullptr, true, true, 0, L"", 3, 0},
        {"good.pem", 2, nullptr, false, true, 102, L"pChainPolicy=NULL", -1, 0},
        {"good.pem", 2, nullptr, true, false, 146, nullptr, 0, 146},
        // The time failure wins over the chain's own failure; the chain is handed out.
        {"expired.pem", 2, nullptr, true, true, 118, L"", 0, 118},
        {"expired.pem", 2, nullptr, true, false, 118, L"", 0, 146},
    };
    for (const auto& row : rows) {
        Stores stores(row.intermediate);
        X509Chain* chain = nullptr;
        const X509Certificate cert = ChainCert(row.cert);
        X509ChainPolicy* policy = row.policy ? &stores.policy : nullptr;
        EXPECT_EQ(CodeOf([&] { cert.Verify(row.option, 0, row.issuer, policy, &chain); }), row.code)
            << row.cert << " option " << row.option;
        if (row.message) {
            // The second call passes no chain pointer, so it hands out no second chain that would
            // have to be freed.
            EXPECT_EQ(MessageOf([&] { cert.Verify(row.option, 0, row.issuer, policy, nullptr); }), row.message)
                << row.cert;
        }
        // The caller owns the chain. It is wrapped before the assertion so that an early return
        // still frees it.
        std::unique_ptr<X509Chain> owned(chain);
        ASSERT_EQ(chain != nullptr, row.chainElements >= 0) << row.cert << " option " << row.option;
        if (chain) {
            EXPECT_EQ(chain->GetElementCount(), static_cast<size_t>(row.chainElements));
            EXPECT_GE(chain->GetValidationTime(), now) << "0 means now";
            const auto* inner = chain->GetInnerException().Get();
            // The chain keeps its own error apart from the thrown one: in the last row Verify
            // throws 118 while the chain holds 146.
            EXPECT_EQ(inner ? inner->GetErrorNumber() : 0, row.chainCode);
        }
    }
    // An empty certificate passes and leaves the out pointer alone.
    X509Chain* untouched = reinterpret_cast<X509Chain*>(0x1);
    EXPECT_EQ(CodeOf([&] { X509Certificate().Verify(2, 0, nullptr, nullptr, &untouched); }), 0);
    EXPECT_EQ(untouched, reinterpret_cast<X509Chain*>(0x1));
}

TEST(X509CertificateVerify, SecondOverloadForLongTermValidation)
{
    const X509Certificate root = ChainCert("root.pem");
    {
        Stores stores;
        X509Chain* chain = nullptr;
        const CryptTime zero = 0;
        const auto call = [&] { ChainCert("good.pem").Verify(2, &zero, &stores.policy, nullptr, nullptr, &chain); };
        EXPECT_EQ(CodeOf(call), 102);
        EXPECT_EQ(MessageOf(call),
                  L"GetChainBuildMode() & X509ChainPolicy::cptChainBuildSuppliedValData && pStore == NULL");
        // The missing store is noticed before a chain is created, so nothing is handed out.
        EXPECT_EQ(chain, nullptr);
    }
    {
        // Time 0 means now, for the certificate's own check as for the chain.
        X509Chain* chain = nullptr;
        // Declared outside the inner block because it is read after the caller's policy and stores
        // are gone.
        ValidationDataStore poe;
        {
            Stores stores;
            stores.policy.SetPurpose(X509_PURPOSE_ANY);
            const CryptTime zero = 0;
            EXPECT_EQ(CodeOf([&] { root.Verify(2, &zero, &stores.policy, &poe, nullptr, &chain); }), 0);
            EXPECT_EQ(CodeOf([&] { root.Verify(0, &zero, nullptr, nullptr, nullptr, nullptr); }), 0);
            EXPECT_EQ(CodeOf([&] { root.Verify(0, nullptr, nullptr, nullptr, nullptr, nullptr); }), 0);
        } // the caller's policy and extra store end here
        std::unique_ptr<X509Chain> owned(chain);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->GetElementCount(), 1u);
        CryptTime poeTime = 0;
        ASSERT_TRUE(poe.FindCertificate(root, poeTime)) << "the certificate gets its POE";
        EXPECT_EQ(poeTime, chain->GetValidationTime());
        // The chain keeps its policy copy and the store of the supplied data.
        std::unique_ptr<X509Chain> copy(chain->Clone());
        // Destroying the original first shows that the clone has its own policy and store and
        // borrows neither.
        owned.reset();
        ASSERT_NE(copy->GetPolicy(), nullptr);
        ASSERT_NE(copy->GetPolicy()->GetExtraStore(), nullptr);
        EXPECT_EQ(copy->GetPolicy()->GetExtraStore()->GetCertificates().size(), 1u);
    }
    {
        // Without supplied data nothing is copied; the POE rules still want a store.
        Stores stores;
        stores.policy.SetChainBuildMode(1);
        X509Chain* chain = nullptr;
        const CryptTime at = 1750000000;
        EXPECT_EQ(CodeOf([&] { ChainCert("good.pem").Verify(2, &at, &stores.policy, nullptr, nullptr, &chain); }), 102);
        // This chain still points at the caller's extra store, so it must go first; being declared
        // after stores, it does.
        std::unique_ptr<X509Chain> owned(chain);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->GetPolicy()->GetExtraStore(), &stores.extra);
    }
    {
        // The time failure is thrown after the POE chain failed too.
        Stores stores;
        ValidationDataStore poe;
        X509Chain* chain = nullptr;
        const CryptTime at = 1750000000;
        EXPECT_EQ(CodeOf([&] { ChainCert("expired.pem").Verify(2, &at, &stores.policy, &poe, nullptr, &chain); }), 118);
        std::unique_ptr<X509Chain> owned(chain);
        ASSERT_NE(chain, nullptr);
        EXPECT_TRUE(chain->GetInnerException().IsSet());
        // The root did not issue this leaf, the intermediate did, so the issuer check fails even
        // though a POE store is given.
        EXPECT_EQ(CodeOf([&] { ChainCert("good.pem").Verify(1, &at, nullptr, &poe, &root, nullptr); }), 119);
    }
}

} // namespace
