// The bottom of the engine's CryptoAPI layer: one virtual operation per
// wrapped call, passing its parameters through and remembering the name
// and error code of the call that failed last.
#pragma once

#include <cstdint>
#include <string>

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiTypes.h"

class TCryptoapiWrapper {
public:
    using BOOL = qelwin::BOOL;
    using BYTE = qelwin::BYTE;
    using DWORD = qelwin::DWORD;
    using HCRYPTPROV = qelwin::HCRYPTPROV;
    using HCRYPTHASH = qelwin::HCRYPTHASH;
    using HCRYPTKEY = qelwin::HCRYPTKEY;
    using ALG_ID = qelwin::ALG_ID;
    using LPCSTR = qelwin::LPCSTR;
    using PCCERT_CONTEXT = qelwin::PCCERT_CONTEXT;

    TCryptoapiWrapper() = default;
    virtual ~TCryptoapiWrapper() = default;

    virtual BOOL CryptAcquireContext(HCRYPTPROV* provider, LPCSTR container, LPCSTR providerName, DWORD type,
                                     DWORD flags);
    virtual BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
    virtual BOOL CryptSetProvParam(HCRYPTPROV provider, DWORD param, const BYTE* data, DWORD flags);
    virtual BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash);
    virtual BOOL CryptDestroyHash(HCRYPTHASH hash);
    virtual BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
    virtual BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD flags);
    virtual BOOL CryptGetUserKey(HCRYPTPROV provider, DWORD keySpec, HCRYPTKEY* key);
    virtual BOOL CryptSetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* data, DWORD flags);
    virtual BOOL CryptExportKey(HCRYPTKEY key, HCRYPTKEY expKey, DWORD blobType, DWORD flags, BYTE* data,
                                DWORD* length);
    virtual BOOL CryptDestroyKey(HCRYPTKEY key);
    virtual BOOL CryptGetKeyParam(HCRYPTKEY key, DWORD param, BYTE* data, DWORD* length, DWORD flags);
    virtual BOOL CryptGetProvParam(HCRYPTPROV provider, DWORD param, BYTE* data, DWORD* length, DWORD flags);
    virtual PCCERT_CONTEXT CertCreateCertificateContext(DWORD encoding, const BYTE* encoded, DWORD length);
    virtual BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);
    // Names that simply differ (last error 0) are no failure.
    virtual BOOL CertCompareCertificateName(DWORD encoding, const qelwin::CERT_NAME_BLOB* first,
                                           const qelwin::CERT_NAME_BLOB* second);

    // "CryptoApi:no error" before any failure; otherwise the call's name (or
    // "LastError") followed by "()=0x" and the code in lower-case hex.
    std::string GetErrorText() const;
    uint32_t SetApiError(const std::string& name, uint32_t code);
    uint32_t GetLastErrorCode() const { return lastErrorCode_; }

protected:
    // Records the thread's last error under `name` when `ok` is false.
    BOOL Record(BOOL ok, const char* name);

private:
    std::string lastFailedCall_;
    uint32_t lastErrorCode_ = 0;
};
