/*
 * Builds and frees Windows-style certificate chain contexts on top of OpenSSL.
 * CertGetCertificateChain gathers trust anchors and intermediates from the system stores, lets
 * Verify run OpenSSL with a callback that collects trust bits by depth instead of stopping, and,
 * when revocation checking is asked for, fetches CRLs and verifies a second time. The outcome is
 * copied into a ChainHolder, which stays in a process-wide map until CertFreeCertificateChain is
 * given the same pointer. Engines are handles registered in a set, and one mutex guards both
 * tables.
 */
#include "platform/CryptoApiChain.h"

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "MessageOwners.h"
#include "platform/CertStore.h"
#include "platform/CrlFetch.h"
#include "platform/CryptoApiStore.h"
#include "platform/FileTime.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

namespace qelwin {
// Helpers of this file (a namespace of their own: unity builds join files).
namespace chainparts {

// Frees the stack together with the CRLs in it, so a CRL that was pushed must not be freed
// separately.
struct CrlStackFree {
    void operator()(STACK_OF(X509_CRL) * s) const { sk_X509_CRL_pop_free(s, X509_CRL_free); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
using CrlStack = std::unique_ptr<STACK_OF(X509_CRL), CrlStackFree>;

// What a chain context owns.
struct ChainHolder {
    // The address of this member is what callers receive and what Chains() uses as its key, so a
    // holder must stay at one place in memory for its whole life.
    CERT_CHAIN_CONTEXT context{};
    CERT_SIMPLE_CHAIN simple{};
    // The public structure wants an array of pointers to simple chains; this single pointer serves
    // as that array of one.
    CERT_SIMPLE_CHAIN* simplePointer = nullptr;
    std::vector<CERT_CHAIN_ELEMENT> elements;
    // Points into elements, so elements must not be resized once this is filled.
    std::vector<CERT_CHAIN_ELEMENT*> elementPointers;
};

// Guards both Chains() and Engines(). The mutex and the two tables are allocated on the heap and
// not destroyed, so they can still be used while other static objects are torn down at exit.
std::mutex& ChainsMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::map<const CERT_CHAIN_CONTEXT*, std::unique_ptr<ChainHolder>>& Chains() {
    static auto* chains = new std::map<const CERT_CHAIN_CONTEXT*, std::unique_ptr<ChainHolder>>();
    return *chains;
}

// Passes each certificate of the store to add. The X509 is released at the end of the iteration,
// so a callback that keeps it has to take its own reference. A null store adds nothing, which lets
// the caller's additional store be optional.
void AddStore(HCERTSTORE store, const std::function<void(X509*)>& add) {
    if (store == nullptr)
        return;
    for (PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr); context != nullptr;
         context = CertEnumCertificatesInStore(store, context)) {
        X509Owner x509 = X509OfContext(context);
        if (x509)
            add(x509.get());
    }
}

// The certificates of the user's and the machine's system store of that
// name; a store that does not exist adds nothing.
void AddSystemStores(const char16_t* name, const std::function<void(X509*)>& add) {
    for (DWORD location : {CERT_SYSTEM_STORE_CURRENT_USER, CERT_SYSTEM_STORE_LOCAL_MACHINE}) {
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                         location | CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_READONLY_FLAG, name);
        if (store == nullptr)
            continue;
        AddStore(store, add);
        CertCloseStore(store, 0);
    }
}

// Maps an OpenSSL verification error to the Windows trust bits that come closest to it.
DWORD TrustBits(int error) {
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD: return CERT_TRUST_IS_NOT_TIME_VALID;
    case X509_V_ERR_CERT_REVOKED: return CERT_TRUST_IS_REVOKED;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY: return CERT_TRUST_IS_NOT_SIGNATURE_VALID;
    case X509_V_ERR_INVALID_PURPOSE: return CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED: return CERT_TRUST_IS_UNTRUSTED_ROOT;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return CERT_TRUST_IS_PARTIAL_CHAIN;
    // Trouble with a CRL itself says nothing about the certificate, so these become "status
    // unknown" and not "revoked". IsCrlError recognises the group by the first of the two bits.
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
    case X509_V_ERR_CRL_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE:
    case X509_V_ERR_CRL_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD:
    case X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD:
    case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
    case X509_V_ERR_DIFFERENT_CRL_SCOPE:
    case X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION:
        return CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_INVALID_NON_CA: return CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    // An error not listed above still sets a bit, so that no failure ends up looking like a clean
    // status.
    default: return CERT_TRUST_INVALID_EXTENSION;
    }
}

bool IsCrlError(DWORD bits) { return (bits & CERT_TRUST_REVOCATION_STATUS_UNKNOWN) != 0; }

// One verification: the chain found and the trust bits by depth.
struct Verification {
    X509StackOwner chain;
    // Depth 0 is the leaf, and the depths match the indexes in chain. A depth without an entry had
    // no error.
    std::map<int, DWORD> errors;
};

// OpenSSL calls this with ok == 0 for a failed check. Returning 1 makes it carry on, so one run
// gathers the errors of the whole chain, and several at one depth are combined: a leaf both
// expired and revoked gets both bits.
int RecordError(int ok, X509_STORE_CTX* ctx) {
    if (ok == 0) {
        auto* verification = static_cast<Verification*>(X509_STORE_CTX_get_app_data(ctx));
        verification->errors[X509_STORE_CTX_get_error_depth(ctx)] |= TrustBits(X509_STORE_CTX_get_error(ctx));
    }
    return 1;
}

// Returns false only when no chain could be produced at all; a chain with errors still returns
// true, with the errors in out. The caller keeps ownership of the stores, stacks and leaf passed
// in.
bool Verify(X509_STORE* anchors, X509* leaf, STACK_OF(X509) * intermediates, const FILETIME* time,
            STACK_OF(X509_CRL) * crls, Verification& out) {
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), anchors, leaf, intermediates) != 1)
        return false;
    // RecordError finds its Verification through this pointer, so it has to be set before
    // X509_verify_cert runs.
    X509_STORE_CTX_set_app_data(ctx.get(), &out);
    X509_STORE_CTX_set_verify_cb(ctx.get(), &RecordError);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    // Without a time OpenSSL uses the current one. A FILETIME counts 100-nanosecond units from
    // 1601, so the Unix epoch is subtracted before dividing: a value 10,000,000 units after the
    // epoch becomes time_t 1.
    if (time != nullptr) {
        const int64_t fileTime =
            static_cast<int64_t>((static_cast<uint64_t>(time->dwHighDateTime) << 32) | time->dwLowDateTime);
        X509_VERIFY_PARAM_set_time(param, static_cast<time_t>((fileTime - kFileTimeOfUnixEpoch) /
                                                               kFileTimeUnitsPerSecond));
    }
    // The CRL stack is lent, not handed over, and must outlive this call. CRL_CHECK alone covers
    // just the leaf; CRL_CHECK_ALL extends it to the rest of the chain, the root included.
    if (crls != nullptr) {
        X509_STORE_CTX_set0_crls(ctx.get(), crls);
        X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    }
    if (X509_verify_cert(ctx.get()) < 0)
        return false;
    // Takes a reference of its own on the chain, because the context is freed on return.
    out.chain.reset(X509_STORE_CTX_get1_chain(ctx.get()));
    return out.chain != nullptr;
}

// Reads the flag OpenSSL derives from the certificate's names and extensions; the signature is not
// verified here.
bool IsSelfSigned(X509* x509) { return (X509_get_extension_flags(x509) & EXFLAG_SS) != 0; }

// The chain found reaches a trust anchor along valid signatures.
bool TrustedPath(const Verification& verification) {
    // Time errors are left out of the mask on purpose of the question asked: an expired leaf under
    // a known root still counts as a trusted path, so its CRLs are fetched.
    constexpr DWORD untrusted = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                                CERT_TRUST_IS_NOT_SIGNATURE_VALID;
    for (const auto& error : verification.errors)
        if ((error.second & untrusted) != 0)
            return false;
    return true;
}

// The engines created and not yet freed.
struct ChainEngine {
    DWORD flags = 0;
};
std::set<const ChainEngine*>& Engines() {
    static auto* engines = new std::set<const ChainEngine*>();
    return *engines;
}
// Looks the pointer up without dereferencing it, so a handle that was freed or never created is
// answered with false.
bool IsEngine(HCERTCHAINENGINE engine) {
    std::lock_guard<std::mutex> lock(ChainsMutex());
    return Engines().count(static_cast<const ChainEngine*>(engine)) != 0;
}

} // namespace chainparts

BOOL CertCreateCertificateChainEngine(const CERT_CHAIN_ENGINE_CONFIG* config, HCERTCHAINENGINE* engine) {
    using namespace chainparts;
    if (engine != nullptr)
        *engine = nullptr;
    // Options that this code does not implement are refused instead of being silently ignored;
    // CERT_CHAIN_CACHE_END_CERT is the one flag accepted.
    if (config == nullptr || engine == nullptr || config->cbSize != sizeof *config ||
        config->hRestrictedRoot != nullptr || config->hRestrictedTrust != nullptr ||
        config->hRestrictedOther != nullptr || config->cAdditionalStore != 0 ||
        config->rghAdditionalStore != nullptr || (config->dwFlags & ~CERT_CHAIN_CACHE_END_CERT) != 0 ||
        config->hExclusiveRoot != nullptr || config->hExclusiveTrustedPeople != nullptr ||
        config->dwExclusiveFlags != 0) {
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
        return 0;
    }
    for (const char16_t* name : {u"Root", u"CA"})
        for (DWORD location : {CERT_SYSTEM_STORE_CURRENT_USER, CERT_SYSTEM_STORE_LOCAL_MACHINE}) {
            // The stores are opened only to learn whether they can be. A missing one is
            // acceptable, as AddSystemStores skips it too; another error fails the call and stays
            // in place as the last error.
            HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                             location | CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_READONLY_FLAG, name);
            if (store != nullptr)
                CertCloseStore(store, 0);
            else if (GetLastError() != ERROR_FILE_NOT_FOUND)
                return 0;
        }
    auto* created = new ChainEngine{config->dwFlags};
    std::lock_guard<std::mutex> lock(ChainsMutex());
    Engines().insert(created);
    *engine = created;
    return 1;
}

void CertFreeCertificateChainEngine(HCERTCHAINENGINE engine) {
    using namespace chainparts;
    // The erase decides whether there is something to delete, so null or an unregistered handle
    // does nothing.
    std::lock_guard<std::mutex> lock(ChainsMutex());
    if (Engines().erase(static_cast<const ChainEngine*>(engine)) != 0)
        delete static_cast<const ChainEngine*>(engine);
}

BOOL CertGetCertificateChain(HCERTCHAINENGINE engine, PCCERT_CONTEXT certificate, const FILETIME* time,
                             HCERTSTORE additionalStore, const CERT_CHAIN_PARA* para, DWORD flags, void* reserved,
                             PCCERT_CHAIN_CONTEXT* chain) {
    using namespace chainparts;
    // Cleared before any check, so that the caller sees null after each failure.
    if (chain != nullptr)
        *chain = nullptr;
    // A null engine is allowed, and any other must be registered. A request for particular usages
    // is refused, since the verification below does not look at them.
    if ((engine != nullptr && !IsEngine(engine)) || certificate == nullptr || chain == nullptr || reserved != nullptr ||
        (para != nullptr && para->RequestedUsage.Usage.cUsageIdentifier != 0) ||
        (flags & ~CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT) != 0) {
        SetLastError(static_cast<uint32_t>(E_INVALIDARG));
        return 0;
    }
    X509Owner leaf = X509OfContext(certificate);
    std::unique_ptr<X509_STORE, StoreFree> anchors(X509_STORE_new());
    X509StackOwner intermediates(sk_X509_new_null());
    if (!leaf || !anchors || !intermediates) {
        SetLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
        return 0;
    }
    // Only the "Root" stores feed the anchors. What comes from "CA" or from the caller's store
    // merely helps to build the path and gives no trust.
    AddSystemStores(u"Root", [&](X509* x) { X509_STORE_add_cert(anchors.get(), x); });
    const auto addIntermediate = [&](X509* x) {
        // The stack needs its own reference, because AddStore releases the certificate after the
        // callback. If the push fails, that reference is given back at once.
        if (X509_up_ref(x) == 1 && sk_X509_push(intermediates.get(), x) <= 0)
            X509_free(x);
    };
    AddSystemStores(u"CA", addIntermediate);
    AddStore(additionalStore, addIntermediate);

    Verification verification;
    // The first run goes without CRLs: its chain tells which certificates need one and whether
    // fetching is justified.
    if (!Verify(anchors.get(), leaf.get(), intermediates.get(), time, nullptr, verification)) {
        SetLastError(static_cast<uint32_t>(NTE_FAIL));
        return 0;
    }
    const int found = sk_X509_num(verification.chain.get());
    const bool endsAtRoot = found > 0 && IsSelfSigned(sk_X509_value(verification.chain.get(), found - 1));
    if ((flags & CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT) != 0) {
        // The root is excluded from the revocation check: leaf, intermediate and root give found =
        // 3 and checked = 2. A chain that does not end at a self-signed certificate has all its
        // members counted.
        const int checked = endsAtRoot ? found - 1 : found;
        // The addresses come from the certificates a message carries: they
        // are fetched only for a chain that reaches a trusted root, at most
        // a few per certificate, and all within one deadline.
        const bool trusted = endsAtRoot && TrustedPath(verification);
        // A null stack stands for "do not fetch" and leads to the unknown status below. An empty
        // stack is different: the second run still happens and reports the CRLs it could not get.
        CrlStack crls(trusted ? sk_X509_CRL_new_null() : nullptr);
        // Taken from the steady clock, so a change of the system time neither stretches nor cuts
        // the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RevocationFetchDeadlineMs());
        for (int i = 0; crls && i < checked; ++i) {
            const std::vector<std::string> urls = CrlDistributionUrls(sk_X509_value(verification.chain.get(), i));
            const size_t tried = std::min(urls.size(), kMaxCrlFetchesPerCertificate);
            for (size_t u = 0; u < tried && std::chrono::steady_clock::now() < deadline; ++u) {
                // The first CRL obtained for a certificate is enough; further URLs are only
                // alternatives for when a fetch fails.
                if (X509_CRL* crl = FetchCrl(urls[u], deadline)) {
                    if (sk_X509_CRL_push(crls.get(), crl) <= 0)
                        X509_CRL_free(crl);
                    break;
                }
            }
        }
        Verification revocation;
        if (!crls || !Verify(anchors.get(), leaf.get(), intermediates.get(), time, crls.get(), revocation)) {
            // Nothing could be checked.
            for (int i = 0; i < checked; ++i)
                verification.errors[i] |= CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
        } else {
            // CRL_CHECK_ALL also looked for a CRL for the root, for which none was fetched. Those
            // two bits are removed at the root's depth, while its other errors stay.
            if (endsAtRoot && IsCrlError(revocation.errors[found - 1]))
                revocation.errors[found - 1] &= ~(CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                                   CERT_TRUST_IS_OFFLINE_REVOCATION);
            // The second run repeated the ordinary checks as well, so its errors replace the first
            // set and are not merged with it.
            verification.errors = std::move(revocation.errors);
        }
    }

    auto holder = std::make_unique<ChainHolder>();
    // Sized once before any address is taken, so the pointers collected below remain valid.
    holder->elements.resize(static_cast<size_t>(found));
    DWORD chainErrors = 0;
    for (int i = 0; i < found; ++i) {
        X509* x509 = sk_X509_value(verification.chain.get(), i);
        CERT_CHAIN_ELEMENT& element = holder->elements[static_cast<size_t>(i)];
        element.cbSize = sizeof(CERT_CHAIN_ELEMENT);
        // The leaf reuses the caller's context through a new reference. The other certificates
        // exist only as OpenSSL objects and are encoded again to make contexts of them.
        // CertFreeCertificateChain releases both kinds.
        if (i == 0) {
            element.pCertContext = CertDuplicateCertificateContext(certificate);
        } else {
            unsigned char* der = nullptr;
            const int length = i2d_X509(x509, &der);
            element.pCertContext =
                length > 0 ? CertCreateCertificateContext(kSignerEncoding, der, static_cast<DWORD>(length)) : nullptr;
            OPENSSL_free(der);
        }
        const auto errors = verification.errors.find(i);
        element.TrustStatus.dwErrorStatus = errors == verification.errors.end() ? 0 : errors->second;
        // The next element is the issuer, and a self-signed certificate is its own. In a partial
        // chain only the last element therefore lacks the bit.
        const bool issuerFound = i + 1 < found || IsSelfSigned(x509);
        element.TrustStatus.dwInfoStatus = (issuerFound ? CERT_TRUST_HAS_NAME_MATCH_ISSUER : 0) |
                                           (IsSelfSigned(x509) ? CERT_TRUST_IS_SELF_SIGNED : 0);
        // The chain status is the union of the element statuses, so one expired intermediate marks
        // the simple chain and the context too.
        chainErrors |= element.TrustStatus.dwErrorStatus;
    }
    for (CERT_CHAIN_ELEMENT& element : holder->elements)
        holder->elementPointers.push_back(&element);
    holder->simple.cbSize = sizeof(CERT_SIMPLE_CHAIN);
    holder->simple.TrustStatus.dwErrorStatus = chainErrors;
    holder->simple.cElement = static_cast<DWORD>(found);
    holder->simple.rgpElement = holder->elementPointers.data();
    holder->simplePointer = &holder->simple;
    holder->context.cbSize = sizeof(CERT_CHAIN_CONTEXT);
    holder->context.TrustStatus.dwErrorStatus = chainErrors;
    holder->context.cChain = 1;
    holder->context.rgpChain = &holder->simplePointer;
    const CERT_CHAIN_CONTEXT* result = &holder->context;
    {
        // The lock is taken just for the insertion, not during verification or fetching. Moving
        // the unique_ptr leaves the holder where it is, so result stays valid.
        std::lock_guard<std::mutex> lock(ChainsMutex());
        Chains()[result] = std::move(holder);
    }
    *chain = result;
    return 1;
}

void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT chain) {
    using namespace chainparts;
    std::unique_ptr<ChainHolder> holder;
    {
        // The holder is taken out under the lock and its certificates are released after it. A
        // pointer that is not in the map, null for instance, is ignored.
        std::lock_guard<std::mutex> lock(ChainsMutex());
        auto found = Chains().find(chain);
        if (found == Chains().end())
            return;
        holder = std::move(found->second);
        Chains().erase(found);
    }
    for (CERT_CHAIN_ELEMENT& element : holder->elements)
        CertFreeCertificateContext(element.pCertContext);
}

} // namespace qelwin
