// The certificate's own checks (time validity, the issuer's signature) and
// the hand-over to chain validation. Time and signature failures are held
// until the chain exists, so that a caller gets the chain with them.
#include "crypt2/CryptException.h"
#include "crypt2/InnerException.h"
#include "crypt2/ValidationDataStore.h"
#include "crypt2/X509Certificate.h"
#include "crypt2/X509Chain.h"
#include "crypt2/X509Store.h"

#include <common/OpenSslErrorText.h>
#include <common/QelLog.h>

#include <openssl/err.h>

#include <ctime>
#include <memory>

namespace QelCrypt2Lib {
namespace {

// Drops OpenSSL's queued errors before throwing, so that stale entries cannot turn up in the error
// text of a later, unrelated call.
[[noreturn]] void Refuse(const char* line, int code, const wchar_t* text)
{
    QelLog::LogError() << line;
    ERR_clear_error();
    ThrowCryptException(code, text);
}

// Hands the chain to the caller or deletes it.
void HandOver(std::unique_ptr<X509Chain>& chain, X509Chain** chainOut)
{
    // Without chainOut the unique_ptr keeps the chain and deletes it when the calling Verify
    // returns or unwinds.
    if (chainOut)
        *chainOut = chain.release();
}

// Builds with `build`; a chain failure is thrown only when no earlier
// failure is held.
template <typename Build>
void BuildHeld(std::unique_ptr<X509Chain>& chain, X509Chain** chainOut, const InnerExceptionHolder& held,
               Build build)
{
    try {
        build();
    } catch (...) {
        // The chain goes out before either throw, so the caller can inspect what a failed build
        // left in it. A held time or signature failure then replaces the chain's own exception.
        HandOver(chain, chainOut);
        RethrowInnerException(held);
        throw;
    }
    HandOver(chain, chainOut);
}

} // namespace

// A null `time` means now, while a pointer to 0 means the epoch. X509_cmp_time gives -1 for equal
// times, which falls differently at the two ends: a certificate whose notBefore equals the checked
// second has started, one whose notAfter equals it has expired.
void X509Certificate::CheckTimeValidityThrow(X509* cert, const CryptTime* time)
{
    auto scope = QelLog::MakeFuncScope(__FILE__, __LINE__, "QelCrypt2Lib::X509Certificate::CheckTimeValidityThrow",
                                       QelLog::LevelDebug);
    if (!cert)
        Refuse("CheckTimeValidityThrow: cert is NULL.", 102, L"cert=NULL");
    time_t at = time ? static_cast<time_t>(*time) : std::time(nullptr);
    // X509_cmp_time: -1 earlier or equal, 1 later, 0 unreadable.
    const int start = X509_cmp_time(X509_get0_notBefore(cert), &at);
    if (start == 0)
        Refuse("Verify: Certificate validity start cannot be compared.", 118, L"");
    if (start > 0)
        Refuse("Verify: Certificate is not yet valid.", 118, L"");
    const int end = X509_cmp_time(X509_get0_notAfter(cert), &at);
    if (end == 0)
        Refuse("Verify: Certificate validity end cannot be compared.", 118, L"");
    if (end < 0)
        Refuse("Verify: Certificate has expired.", 118, L"");
}

// With freeKey set, this method takes over the caller's key reference. Only a result of 1 passes;
// a mismatch (0) and an error (-1, also used when there is no X509) both end in code 119.
void X509Certificate::VerifySignature(EVP_PKEY* issuerKey, bool freeKey) const
{
    auto scope = QelLog::MakeFuncScope(__FILE__, __LINE__, "QelCrypt2Lib::X509Certificate::VerifySignature",
                                       QelLog::LevelDebug);
    if (!issuerKey)
        Refuse("Verify: X509_get_pubkey() failed.", 109, L"");
    const int result = m_x509 ? X509_verify(m_x509, issuerKey) : -1;
    // Freed before the result is examined, because the failure path leaves by a throw.
    if (freeKey)
        EVP_PKEY_free(issuerKey);
    if (result == 1)
        return;
    // The text has to be fetched before the queue it comes from is cleared.
    QelLog::LogError() << GetOpenSslErrorText("Verify: X509_verify() failed.");
    ERR_clear_error();
    ThrowCryptException(119, L"");
}

namespace {

// Time check and, for option 1, the issuer's signature; the first failure
// is held.
void HoldBasicChecks(const X509Certificate& cert, int option, CryptTime time, const X509Certificate* issuer,
                     InnerExceptionHolder& held)
{
    // A time failure skips the signature check, so `held` carries one exception at most.
    try {
        X509Certificate::CheckTimeValidityThrow(cert.GetX509(), &time);
        if (option == 1) {
            if (!issuer || !issuer->GetX509())
                Refuse("Verify: Issuer certificate not set.", 102, L"pIssuer=NULL");
            // X509_get_pubkey returns a reference of its own, hence freeKey is true. If it returns
            // null, VerifySignature refuses with 109, and that is held too.
            cert.VerifySignature(X509_get_pubkey(issuer->GetX509()), true);
        }
    } catch (...) {
        CaptureInnerException(held);
    }
}

bool StartVerify(const X509Certificate& cert, int option, X509Chain** chainOut)
{
    QelLog::LogInfo() << "Verify(VerifyOption:" << option << ")";
    if (!cert.GetX509()) {
        QelLog::LogWarning() << "Verify: m_pX509 is NULL";
        return false;
    }
    // Cleared up front, so that a throw before a chain exists, such as the one for a missing
    // policy, leaves the caller with null and not a stale pointer.
    if (chainOut)
        *chainOut = nullptr;
    return true;
}

// Replaces 0 by the present once per Verify call, so that the time check and the chain build judge
// the same second.
CryptTime TimeOrNow(CryptTime time)
{
    return time != 0 ? time : static_cast<CryptTime>(std::time(nullptr));
}

} // namespace

// Option 1 checks time and the issuer's signature, option 2 checks time and builds a chain, other
// values check time alone. The chain points at the caller's policy without owning it, so the
// policy must outlive a chain received through chainOut. The caller has to delete that chain.
void X509Certificate::Verify(int option, CryptTime time, const X509Certificate* issuer, X509ChainPolicy* policy,
                             X509Chain** chainOut) const
{
    auto scope =
        QelLog::MakeFuncScope(__FILE__, __LINE__, "QelCrypt2Lib::X509Certificate::Verify", QelLog::LevelDebug);
    if (!StartVerify(*this, option, chainOut))
        return;
    const CryptTime at = TimeOrNow(time);
    InnerExceptionHolder held;
    HoldBasicChecks(*this, option, at, issuer, held);
    if (option == 2) {
        if (!policy) {
            RethrowInnerException(held);
            Refuse("Verify: Chain policy not set.", 102, L"pChainPolicy=NULL");
        }
        std::unique_ptr<X509Chain> chain(new X509Chain(policy));
        BuildHeld(chain, chainOut, held, [&] { chain->Build(*this, at); });
    }
    RethrowInnerException(held);
}

// Works on a copy of the policy, so the caller's object stays unchanged and need not outlive the
// chain. For supplied validation data, the contents of `store` are first gathered in a memory
// store that the copy refers to.
void X509Certificate::Verify(int option, const CryptTime* time, const X509ChainPolicy* policy,
                             ValidationDataStore* store, const X509Certificate* issuer, X509Chain** chainOut) const
{
    auto scope =
        QelLog::MakeFuncScope(__FILE__, __LINE__, "QelCrypt2Lib::X509Certificate::Verify", QelLog::LevelDebug);
    if (!StartVerify(*this, option, chainOut))
        return;
    const CryptTime at = TimeOrNow(time ? *time : 0);
    InnerExceptionHolder held;
    HoldBasicChecks(*this, option, at, issuer, held);
    if (option != 2) {
        RethrowInnerException(held);
        return;
    }
    // No chain exists yet, so these failures cannot go through BuildHeld; the catch applies the
    // same precedence by hand.
    try {
        if (!policy)
            Refuse("Verify: Chain policy not set.", 102, L"pChainPolicy=NULL");
        const bool supplied = policy->UsesSuppliedValidationData();
        if (supplied && !store)
            Refuse("Verify: ChainBuildMode = cptChainBuildSuppliedValData but ValidationStore is not set", 102,
                   L"GetChainBuildMode() & X509ChainPolicy::cptChainBuildSuppliedValData && pStore == NULL");
    } catch (...) {
        RethrowInnerException(held);
        throw;
    }
    std::unique_ptr<X509ChainPolicy> copy(new X509ChainPolicy(*policy));
    std::unique_ptr<X509MemoryStore> memory(new X509MemoryStore());
    // Stays valid when `memory` is moved below, since the object itself does not move and the
    // chain becomes its owner.
    X509MemoryStore* extra = memory.get();
    std::unique_ptr<X509Chain> chain(new X509Chain(nullptr));
    BuildHeld(chain, chainOut, held, [&] {
        if (policy->UsesSuppliedValidationData()) {
            // Goes in before the certificates are read out, and so changes the caller's store.
            store->AddCertificate(*this, &at);
            for (const auto& item : store->GetItems(ValidationDataPOEItem::Certificate)) {
                // An entry without a usable object ends the whole build; it is not skipped.
                if (!item->GetCertificate() || !item->GetCertificate()->GetX509())
                    Refuse("Verify: crlNext.GetCertificate()->GetX509() is NULL", 101,
                           L"certNext.GetCertificate()=NULL or certNext.GetCertificate()->GetX509()=NULL");
                extra->AddCertificate(*item->GetCertificate());
            }
            for (const auto& item : store->GetItems(ValidationDataPOEItem::Crl)) {
                if (!item->GetCrl() || !item->GetCrl()->GetX509Crl())
                    Refuse("Verify: crlNext.GetCrl()->GetX509Crl() is NULL", 101,
                           L"crlNext.GetCrl()=NULL or crlNext.GetCrl()->GetX509Crl()=NULL");
                extra->AddCrl(*item->GetCrl());
            }
            for (const auto& item : store->GetItems(ValidationDataPOEItem::Ocsp)) {
                if (!item->GetOcsp())
                    Refuse("Verify: ocspNext.GetOcsp() is NULL", 101, L"ocspNext.GetOcsp()=NULL");
                extra->AddOcspResponse(*item->GetOcsp());
            }
            copy->SetExtraStore(extra);
        }
        // Policy and store go in together, because the policy holds a plain pointer to the store.
        // Both locals are empty afterwards, so the filling has to be finished by now.
        chain->AdoptPolicy(std::move(copy), std::move(memory));
        chain->BuildWithPOE(*this, at, store);
    });
    // Reached when the build succeeded; a held failure still makes the call fail.
    RethrowInnerException(held);
}

} // namespace QelCrypt2Lib
