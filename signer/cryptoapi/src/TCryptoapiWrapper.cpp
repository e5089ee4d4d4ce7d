/*
 * Passes CryptoAPI calls on to the platform layer in qelwin and remembers which one failed last,
 * so that a caller can ask for a readable text afterwards. Acquiring, querying and setting calls
 * hand their result to Record, which writes lastFailedCall_ and lastErrorCode_ on failure and
 * touches neither on success. An old failure therefore stays readable through later successful
 * calls until another failure or a direct SetApiError replaces it.
 */
#include "signer/cryptoapi/TCryptoapiWrapper.h"

#include <cstdio>

#include "platform/CryptoApiHash.h"
#include "platform/CryptoApiProvider.h"
#include "platform/LastError.h"

// The wrapped call is evaluated as the argument `ok`, so it has finished before this body runs,
// and GetLastError is read before any further platform call could change it. The result goes back
// unchanged, which lets the wrappers return it directly.
TCryptoapiWrapper::BOOL TCryptoapiWrapper::Record(BOOL ok, const char* name) {
    if (!ok)
        SetApiError(name, qelwin::GetLastError());
    return ok;
}

// A failed CryptSetKeyParam with code 0x5 reads "CryptSetKeyParam()=0x5"; the same code stored
// under an empty name reads "LastError()=0x5". The no-error text needs both an empty name and a
// zero code.
std::string TCryptoapiWrapper::GetErrorText() const {
    if (lastFailedCall_.empty() && lastErrorCode_ == 0)
        return "CryptoApi:no error";
    // A 32-bit value has at most 8 hex digits, so 16 characters hold it with its terminator.
    char code[16];
    std::snprintf(code, sizeof code, "%x", lastErrorCode_);
    return (lastFailedCall_.empty() ? std::string("LastError") : lastFailedCall_) + "()=0x" + code;
}

// Overwrites name and code together, so the two describe the same failure. Calling it with an
// empty name and 0 brings GetErrorText back to its no-error text.
uint32_t TCryptoapiWrapper::SetApiError(const std::string& name, uint32_t code) {
    lastFailedCall_ = name;
    lastErrorCode_ = code;
    return code;
}

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptAcquireContext(HCRYPTPROV* provider, LPCSTR container,
                                                               LPCSTR providerName, DWORD type, DWORD flags) {
    return Record(qelwin::CryptAcquireContextA(provider, container, providerName, type, flags), "CryptAcquireContext");
}

// Releasing calls do not go through Record: they often run during cleanup, and the failure that
// led there must stay the one that GetErrorText reports.
TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
    return qelwin::CryptReleaseContext(provider, flags);
}

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptSetProvParam(HCRYPTPROV provider, DWORD param, const BYTE* data,
                                                             DWORD flags) {
    return Record(qelwin::CryptSetProvParam(provider, param, data, flags), "CryptSetProvParam");
}

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key,
                                                           DWORD flags, HCRYPTHASH* hash) {
    return Record(qelwin::CryptCreateHash(provider, algorithm, key, flags, hash), "CryptCreateHash");
}

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptDestroyHash(HCRYPTHASH hash) { return qelwin::CryptDestroyHash(hash); }

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length,
                                                         DWORD flags) {
    return Record(qelwin::CryptHashData(hash, data, length, flags), "CryptHashData");
}

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length,
                                                             DWORD flags) {
    return Record(qelwin::CryptGetHashParam(hash, param, data, length, flags), "CryptGetHashParam");
}

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptGetUserKey(HCRYPTPROV provider, DWORD keySpec, HCRYPTKEY* key) {
    return Record(qelwin::CryptGetUserKey(provider, keySpec, key), "CryptGetUserKey");
}

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptSetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* data,
                                                            DWORD flags) {
    return Record(qelwin::CryptSetKeyParam(key, param, data, flags), "CryptSetKeyParam");
}

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptExportKey(HCRYPTKEY key, HCRYPTKEY expKey, DWORD blobType,
                                                          DWORD flags, BYTE* data, DWORD* length) {
    return Record(qelwin::CryptExportKey(key, expKey, blobType, flags, data, length), "CryptExportKey");
}

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptDestroyKey(HCRYPTKEY key) { return qelwin::CryptDestroyKey(key); }

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptGetKeyParam(HCRYPTKEY key, DWORD param, BYTE* data, DWORD* length,
                                                            DWORD flags) {
    return Record(qelwin::CryptGetKeyParam(key, param, data, length, flags), "CryptGetKeyParam");
}

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CryptGetProvParam(HCRYPTPROV provider, DWORD param, BYTE* data,
                                                             DWORD* length, DWORD flags) {
    return Record(qelwin::CryptGetProvParam(provider, param, data, length, flags), "CryptGetProvParam");
}

TCryptoapiWrapper::PCCERT_CONTEXT TCryptoapiWrapper::CertCreateCertificateContext(DWORD encoding, const BYTE* encoded,
                                                                                  DWORD length) {
    PCCERT_CONTEXT context = qelwin::CertCreateCertificateContext(encoding, encoded, length);
    // This call answers with a pointer instead of a BOOL, so null is what counts as failure. The
    // caller gets the context and frees it with CertFreeCertificateContext.
    Record(context != nullptr, "CertCreateCertificateContext");
    return context;
}

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CertFreeCertificateContext(PCCERT_CONTEXT context) {
    return qelwin::CertFreeCertificateContext(context);
}

TCryptoapiWrapper::BOOL TCryptoapiWrapper::CertCompareCertificateName(DWORD encoding,
                                                                      const qelwin::CERT_NAME_BLOB* first,
                                                                      const qelwin::CERT_NAME_BLOB* second) {
    const BOOL same = qelwin::CertCompareCertificateName(encoding, first, second);
    // False is also the ordinary answer for two different names, so this does not use Record; an
    // entry is made just when the last error is non-zero.
    if (!same && qelwin::GetLastError() != 0)
        SetApiError("CertCompareCertificateName", qelwin::GetLastError());
    return same;
}
