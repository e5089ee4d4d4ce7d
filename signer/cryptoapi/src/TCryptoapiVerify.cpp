/*
 * Checks signed PKCS#7 messages and the certificate chains of their signers, and turns CryptoAPI
 * status bits and error values into the engine's own codes. The attached and detached entry points
 * all lead to VerifyMessage, which handles the signers one by one: signature first, then chain,
 * current validity and the trusted store. CryptoAPI calls back into GetSignerCertificate to find
 * each signer's certificate. The flags argument selects the checks: 0x1 is validity now, 0x2 and
 * 0x4 ask for the chain, and both together add revocation. The code of each signer is kept in
 * signerResults_, while the return value is a single code for the message.
 */
#include <ctime>

#include "platform/CryptoApiCertChecks.h"
#include "platform/CryptoApiCertNames.h"
#include "platform/CryptoApiChain.h"
#include "platform/CryptoApiStore.h"
#include "platform/CryptoApiVerify.h"
#include "platform/FileTime.h"
#include "platform/LastError.h"
#include "signer/TLog.h"
#include "signer/TUtil.h"
#include "signer/certificates/TCertTrustedStore.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "signer/cryptoapi/TPkcs7.h"

using namespace qelwin;

namespace {

constexpr uint32_t kRevocationCheck = 0x40000000;
constexpr uint32_t kTrustedForSigning = 0x10;

struct TrustBit {
    uint32_t bit;
    const char* text;
};

// Each text starts with a space so that TrustStatusText can simply append the ones that apply.
constexpr TrustBit kErrorTexts[] = {
    {0x1, " CERT_TRUST_IS_NOT_TIME_VALID"},
    {0x2, " CERT_TRUST_IS_NOT_TIME_NESTED"},
    {0x4, " CERT_TRUST_IS_REVOKED"},
    {0x8, " CERT_TRUST_IS_NOT_SIGNATURE_VALID"},
    {0x10, " CERT_TRUST_IS_NOT_VALID_FOR_USAGE"},
    {0x20, " CERT_TRUST_IS_UNTRUSTED_ROOT"},
    {0x40, " CERT_TRUST_REVOCATION_STATUS_UNKNOWN"},
    {0x80, " CERT_TRUST_IS_CYCLIC"},
    {0x100, " CERT_TRUST_INVALID_EXTENSION"},
    {0x200, " CERT_TRUST_INVALID_POLICY_CONSTRAINTS"},
    {0x400, " CERT_TRUST_INVALID_BASIC_CONSTRAINTS"},
    {0x800, " CERT_TRUST_INVALID_NAME_CONSTRAINTS"},
    {0x1000, " CERT_TRUST_HAS_NOT_SUPPORTED_NAME_CONSTRAINT"},
    {0x2000, " CERT_TRUST_HAS_NOT_DEFINED_NAME_CONSTRAINT"},
    {0x4000, " CERT_TRUST_HAS_NOT_PERMITTED_NAME_CONSTRAINT"},
    {0x8000, " CERT_TRUST_HAS_EXCLUDED_NAME_CONSTRAINT"},
    {0x1000000, " CERT_TRUST_IS_OFFLINE_REVOCATION"},
    {0x2000000, " CERT_TRUST_NO_ISSUANCE_CHAIN_POLICY"},
    {0x10000, " CERT_TRUST_IS_PARTIAL_CHAIN"},
    {0x20000, " CERT_TRUST_CTL_IS_NOT_TIME_VALID"},
    {0x40000, " CERT_TRUST_CTL_IS_NOT_SIGNATURE_VALID"},
    {0x80000, " CERT_TRUST_CTL_IS_NOT_VALID_FOR_USAGE"},
};

constexpr TrustBit kInfoTexts[] = {
    {0x1, " CERT_TRUST_HAS_EXACT_MATCH_ISSUER"},
    {0x2, " CERT_TRUST_HAS_KEY_MATCH_ISSUER"},
    {0x4, " CERT_TRUST_HAS_NAME_MATCH_ISSUER"},
    {0x8, " CERT_TRUST_IS_SELF_SIGNED"},
    {0x10000, " CERT_TRUST_IS_COMPLEX_CHAIN"},
    {0x100, " CERT_TRUST_HAS_PREFERRED_ISSUER"},
    {0x200, " CERT_TRUST_HAS_ISSUANCE_CHAIN_POLICY"},
    {0x400, " CERT_TRUST_HAS_VALID_NAME_CONSTRAINTS"},
};

// The engine code of a signer whose signature check failed.
int SignatureFailureCode(uint32_t error) {
    // Several system errors share one engine code. Anything not listed, including 0, becomes 1000,
    // so a failed signature check cannot end up as the success code.
    switch (error) {
    case 14: return 2;
    case 0x80090006: return 1014;
    case 0x80090008: case 0x80091002: return 1024;
    case 0x80091007: return 53;
    case 0x80092004: return 1023;
    case 0x80093100: case 0x80093102: case 0x80093103: case 0x8009310B: case 0x80093202: return 32;
    default: return 1000;
    }
}

std::string SubjectText(PCCERT_CONTEXT certificate) {
    // The name is cut to fit the buffer if it is longer. The buffer starts out as an empty string.
    char name[1024] = "";
    CertNameToStrA(kSignerEncoding, &certificate->pCertInfo->Subject, CERT_X500_NAME_STR, name, sizeof name);
    return name;
}

} // namespace

// Lists the names of all bits that are set, errors before information. Error 0x41 with information
// 0x8 gives the texts for not time valid, revocation status unknown and self signed, in that
// order. Bits missing from the tables add nothing.
std::string TCryptoapi::TrustStatusText(uint32_t errorStatus, uint32_t infoStatus) {
    std::string text;
    for (const TrustBit& entry : kErrorTexts)
        if ((errorStatus & entry.bit) != 0)
            text += entry.text;
    if (errorStatus == 0)
        text = " CERT_TRUST_NO_ERROR";
    for (const TrustBit& entry : kInfoTexts)
        if ((infoStatus & entry.bit) != 0)
            text += entry.text;
    return text;
}

// Reduces a set of error bits to one code. The table runs from the highest bit to the lowest and
// the first hit wins, so 0x21 gives 1007 for 0x20 and not 1002 for 0x1. An error made up only of
// unlisted bits, such as 0x100, gives 1001.
int TCryptoapi::TrustStatusToCode(uint32_t errorStatus) {
    static constexpr struct {
        uint32_t bit;
        int code;
    } kRanks[] = {{0x80000, 1013}, {0x40000, 1012}, {0x20000, 1011}, {0x10000, 1010}, {0x80, 1009}, {0x40, 1008},
                  {0x20, 1007},    {0x10, 1006},    {0x8, 1005},     {0x4, 1004},     {0x2, 1003},  {0x1, 1002}};
    if (errorStatus == 0)
        return 0;
    for (const auto& rank : kRanks)
        if ((errorStatus & rank.bit) != 0)
            return rank.code;
    return 1001;
}

bool TCryptoapi::IsTimeValidNow(PCCERT_CONTEXT certificate) {
    if (certificate == nullptr)
        return false;
    DWORD flags = CERT_STORE_TIME_VALIDITY_FLAG;
    // The time flag is cleared by the call when the certificate is currently valid, so a zero
    // afterwards means success. No issuer is needed for this check.
    return CertVerifySubjectCertificateContext(certificate, nullptr, &flags) && flags == 0;
}

// Callback for the message functions, which pass the certificates of the message as messageStore
// and the caller's store as extraStore. The search goes through the message, then AddressBook,
// then MY, and the caller's store comes last; the first hit wins. VerifyMessage gets the context
// back as the signer and frees it.
PCCERT_CONTEXT TCryptoapi::GetSignerCertificate(void* extraStore, DWORD encoding, CERT_INFO* id,
                                                HCERTSTORE messageStore) {
    PCCERT_CONTEXT found =
        messageStore != nullptr ? CertGetSubjectCertificateFromStore(messageStore, encoding, id) : nullptr;
    for (const char16_t* name : {u"AddressBook", u"MY"})
        if (found == nullptr)
            found = FindInSystemStoreById(name, id, encoding);
    if (found == nullptr && extraStore != nullptr)
        found = CertGetSubjectCertificateFromStore(static_cast<HCERTSTORE>(extraStore), encoding, id);
    return found;
}

bool TCryptoapi::CheckChain(PCCERT_CONTEXT certificate, uint32_t flags, HCERTSTORE additionalStore,
                            uint32_t* errorStatus, uint32_t* infoStatus, const qelwin::FILETIME* time) {
    // Revocation needs both bits. With 0x4 alone the chain is built without a revocation check.
    const bool revocation = (flags & 0x6) == 0x6;
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof(para);
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // If no chain can be built, the function returns before writing errorStatus or infoStatus.
    // Callers must therefore initialise them, as VerifyMessage does with 0.
    if (certificate == nullptr || !CertGetCertificateChain(nullptr, certificate, time, additionalStore, &para,
                                                           revocation ? kRevocationCheck : 0, nullptr, &chain))
        return false;
    if (infoStatus != nullptr)
        *infoStatus = chain->TrustStatus.dwInfoStatus;
    // The error bits come from the first simple chain, while the information bits are those of the
    // chain as a whole.
    const uint32_t raw = chain->cChain > 0 ? chain->rgpChain[0]->TrustStatus.dwErrorStatus : 0;
    uint32_t masked = raw;
    if ((flags & 0x2) == 0)
        masked &= 0xFFFEFFDF;
    if (!revocation)
        masked &= ~0x40u;
    const std::string dn = SubjectText(certificate);
    const std::string text = TrustStatusText(raw, chain->TrustStatus.dwInfoStatus);
    const uint32_t level = masked == 0 ? 8 : 2;
    if (time == nullptr) {
        // The log shows the raw status, so bits that were masked out remain visible there. The
        // level depends on the masked status alone.
        TLog::Write(level, "CertGetCertificateChain():DN '%s', status:0x%x, %s", dn.c_str(), raw, text.c_str());
    } else {
        const uint64_t fileTime = (static_cast<uint64_t>(time->dwHighDateTime) << 32) | time->dwLowDateTime;
        // Shifts the count from the file time epoch to the Unix epoch and then scales it to
        // seconds. Signed arithmetic is used because times before 1970 give a negative difference.
        const time_t seconds = static_cast<time_t>((static_cast<int64_t>(fileTime) - kFileTimeOfUnixEpoch) /
                                                   kFileTimeUnitsPerSecond);
        tm utc{};
        gmtime_r(&seconds, &utc);
        TLog::Write(level, "CertGetCertificateChain():DN '%s', time: %u:%u:%u %u.%u.%u UTC, status:0x%x, %s",
                    dn.c_str(), static_cast<unsigned>(utc.tm_hour), static_cast<unsigned>(utc.tm_min),
                    static_cast<unsigned>(utc.tm_sec), static_cast<unsigned>(utc.tm_mday),
                    static_cast<unsigned>(utc.tm_mon + 1), static_cast<unsigned>(utc.tm_year + 1900), raw,
                    text.c_str());
    }
    if (errorStatus != nullptr)
        *errorStatus = masked;
    // Sets one last error for callers that look at it, with the untrusted root first, then time,
    // revocation and signature. This order differs from TrustStatusToCode: status 0x5 sets the
    // time error here but gives 1004, the revocation code, there. When nothing is wrong, the last
    // error is not set.
    if (masked != 0) {
        if ((masked & 0x20) != 0)
            SetLastError(0x80090325);
        else if ((masked & 0x3) != 0)
            SetLastError(0x80090328);
        else if ((masked & 0x4) != 0)
            SetLastError(0x80092010);
        else if ((masked & 0x8) != 0)
            SetLastError(0x80096004);
        else
            SetLastError(0x80090327);
    }
    CertFreeCertificateChain(chain);
    return masked == 0;
}

bool TCryptoapi::CheckChainOfRecord(const TCertInfo& record, uint32_t flags, HCERTSTORE additionalStore,
                                    uint32_t* errorStatus, uint32_t* infoStatus, const qelwin::FILETIME* time) {
    PCCERT_CONTEXT context = GetCertContext(record);
    if (context == nullptr)
        return false;
    const bool ok = CheckChain(context, flags, additionalStore, errorStatus, infoStatus, time);
    CertFreeCertificateContext(context);
    return ok;
}

// Appends the certificates of the chain as records. Elements are ordered from the certificate
// towards the root, so first = 0 includes the certificate itself and first = 1 starts with its
// issuer. If one element cannot be filled the result is false, but records added before it stay in
// the list.
bool TCryptoapi::ChainRecords(PCCERT_CONTEXT certificate, std::vector<TCertInfo>& records, uint32_t first) {
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof(para);
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (certificate == nullptr ||
        !CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &para, 0, nullptr, &chain))
        return false;
    bool ok = true;
    for (DWORD c = 0; ok && c < chain->cChain; ++c) {
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[c];
        for (DWORD e = first; ok && e < simple->cElement; ++e) {
            TCertInfo record;
            ok = FillRecord(simple->rgpElement[e]->pCertContext, record);
            if (ok)
                records.push_back(record);
        }
    }
    CertFreeCertificateChain(chain);
    return ok;
}

bool TCryptoapi::ChainRecords(const TCertInfo& record, std::vector<TCertInfo>& records, uint32_t first) {
    PCCERT_CONTEXT context = GetCertContext(record);
    if (context == nullptr)
        return false;
    const bool ok = ChainRecords(context, records, first);
    CertFreeCertificateContext(context);
    return ok;
}

int TCryptoapi::VerifyMessage(HCERTSTORE extraStore, const std::vector<uint8_t>& message,
                              const std::vector<uint8_t>* detachedContent, uint32_t flags,
                              std::vector<uint8_t>* content, std::vector<TCertInfo>* signers,
                              const qelwin::FILETIME* time) {
    uint32_t count = 0;
    HCRYPTPROV provider = providerHandle_;
    HCRYPTPROV ownProvider = 0;
    {
        TPkcs7 pkcs7;
        int code = pkcs7.Open(message, providerHandle_, detachedContent != nullptr, detachedContent);
        if (code == 0) {
            code = pkcs7.GetSignerCount(count);
            // A message without signers is an error. Otherwise the loop below would run zero times
            // and the result would be 0.
            if (code == 0 && count == 0)
                code = 1023;
        }
        if (code != 0) {
            TUtil::LogLastError(1, "VerifyMessage():pkcs7:");
            return code;
        }
        TCryptProvider own;
        if (pkcs7.GetOwnProvider(own)) {
            TLog::Write(4, "TCryptoapi::VerifyMessage: using '%s:%u'", own.GetName().c_str(), own.GetType());
            // If the message calls for a provider of its own, that one is used for this
            // verification only and released at the end. When it cannot be acquired,
            // providerHandle_ stays in use. The verify context needs no private key.
            if (CryptAcquireContext(&ownProvider, nullptr, own.GetName().c_str(), own.GetType(), CRYPT_VERIFYCONTEXT))
                provider = ownProvider;
        }
    }
    HCERTSTORE messageStore =
        CryptGetMessageCertificates(kSignerEncoding, 0, 0, message.data(), static_cast<DWORD>(message.size()));
    CRYPT_VERIFY_MESSAGE_PARA para{};
    para.cbSize = sizeof(para);
    para.dwMsgAndCertEncodingType = kSignerEncoding;
    para.hCryptProv = provider;
    para.pfnGetSignerCertificate = &TCryptoapi::GetSignerCertificate;
    para.pvGetArg = extraStore;

    int result = 0;
    signerResults_.clear();
    for (uint32_t index = 0; index < count; ++index) {
        PCCERT_CONTEXT signer = nullptr;
        BOOL ok;
        if (detachedContent == nullptr) {
            ok = CryptVerifyMessageSignature(&para, index, message.data(), static_cast<DWORD>(message.size()),
                                             nullptr, nullptr, &signer);
        } else {
            // Detached content is handed over as an array of parts, here with a single part.
            const BYTE* parts[] = {detachedContent->data()};
            const DWORD lengths[] = {static_cast<DWORD>(detachedContent->size())};
            ok = CryptVerifyDetachedMessageSignature(&para, index, message.data(), static_cast<DWORD>(message.size()),
                                                     1, parts, lengths, &signer);
        }
        // The checks below depend on this code: once one of them sets it, the later ones are
        // skipped, so the code names the first check that failed.
        int code = 0;
        if (!ok) {
            code = SignatureFailureCode(GetLastError());
            TUtil::LogLastError(1, "VerifyMessage(): ");
        } else {
            uint32_t status = 0;
            if ((flags & 0x6) != 0 && !CheckChain(signer, flags, messageStore, &status, nullptr, time)) {
                code = TrustStatusToCode(status);
                // A chain that could not be built at all is a fault too.
                if (code == 0)
                    code = 1001;
            }
            // This check uses the current clock; the time argument goes only to CheckChain.
            if (code == 0 && (flags & 0x1) != 0 && !IsTimeValidNow(signer))
                code = 1002;
            if (code == 0 && TCertTrustedStore::GetInstance().IsTrusted(signer, kTrustedForSigning) == 0)
                code = 3032;
            if (code == 0 && signers != nullptr) {
                TCertInfo record;
                // Only signers that passed all requested checks are added. The list can therefore
                // be shorter than signerResults_, and its positions need not match the signer
                // indexes.
                if (FillRecord(signer, record))
                    signers->push_back(record);
            }
        }
        signerResults_.push_back(static_cast<uint32_t>(code));
        // The last failing signer sets the return value: codes 1007, 0 and 1002 give 1002. Zero is
        // returned only if every signer passed, and the single codes can be read from
        // signerResults_.
        if (code != 0)
            result = code;
        if (signer != nullptr)
            CertFreeCertificateContext(signer);
    }
    if (content != nullptr && detachedContent == nullptr) {
        DWORD size = 0;
        // The first call only asks for the size, and the second fills the buffer. The size is
        // applied again afterwards because the second call reports how many bytes it really wrote.
        if (CryptVerifyMessageSignature(&para, 0, message.data(), static_cast<DWORD>(message.size()), nullptr, &size,
                                        nullptr)) {
            std::vector<uint8_t> buffer(size);
            if (CryptVerifyMessageSignature(&para, 0, message.data(), static_cast<DWORD>(message.size()),
                                            buffer.data(), &size, nullptr)) {
                buffer.resize(size);
                *content = std::move(buffer);
            }
        }
    }
    if (messageStore != nullptr)
        CertCloseStore(messageStore, 0);
    if (ownProvider != 0)
        CryptReleaseContext(ownProvider, 0);
    return result;
}

int TCryptoapi::VerifyAttached(HCERTSTORE store, const std::vector<uint8_t>& message, uint32_t flags,
                               std::vector<uint8_t>* content, std::vector<TCertInfo>* signers,
                               const qelwin::FILETIME* time) {
    return VerifyMessage(store, message, nullptr, flags, content, signers, time);
}

int TCryptoapi::VerifyAttached(const std::vector<TCertInfo>& records, const std::vector<uint8_t>& message,
                               uint32_t flags, std::vector<uint8_t>* content, std::vector<TCertInfo>* signers,
                               const qelwin::FILETIME* time) {
    HCERTSTORE store = CreateMemoryStore(records);
    // The store must stay open until this call returns, since GetSignerCertificate searches it
    // during verification. If it could not be created, null is passed and the callback just skips
    // that step.
    const int code = VerifyMessage(store, message, nullptr, flags, content, signers, time);
    if (store != nullptr)
        CertCloseStore(store, 0);
    return code;
}

int TCryptoapi::VerifyDetached(HCERTSTORE store, const std::vector<uint8_t>& message,
                               const std::vector<uint8_t>& detachedContent, uint32_t flags,
                               std::vector<TCertInfo>* signers, const qelwin::FILETIME* time) {
    // There is no content to return for a detached signature, because the caller supplied it, so
    // the content output is null.
    return VerifyMessage(store, message, &detachedContent, flags, nullptr, signers, time);
}

int TCryptoapi::VerifyDetached(const std::vector<TCertInfo>& records, const std::vector<uint8_t>& message,
                               const std::vector<uint8_t>& detachedContent, uint32_t flags,
                               std::vector<TCertInfo>* signers, const qelwin::FILETIME* time) {
    HCERTSTORE store = CreateMemoryStore(records);
    const int code = VerifyMessage(store, message, &detachedContent, flags, nullptr, signers, time);
    if (store != nullptr)
        CertCloseStore(store, 0);
    return code;
}
