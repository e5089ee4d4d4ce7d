// A private key in a CryptoAPI key container: signatures with
// CryptSignHashW, the public and private key as OpenSSL keys, the
// certificate stored beside the key, and the request, key-proof and
// default-container questions, answered by the maker's CSP through its
// vendor key parameters or else by the owning provider.
#pragma once

#include "pki2/Export.h"
#include "pki2/IPrivateKey.h"
#include "pki2/OwningProvider.h"
#include "pki2/RsaKeyBlobParts.h"

#include <platform/CryptoApiTypes.h>

#include <functional>
#include <memory>

namespace QelPKI2Lib {

class QELPKI2_EXPORT PrivateKeyCSP : public IPrivateKey {
public:
    // The vendor key parameters of the maker's CSP.
    static constexpr qelwin::DWORD KP_REQUEST = 0x10000020;
    static constexpr qelwin::DWORD KP_PROOF = 0x10000000;
    static constexpr qelwin::DWORD KP_KEYSPEC_EXTENDED = 0x10000022;

    // Owns a CryptoAPI hash handle.
    using HashHandle = std::unique_ptr<qelwin::HCRYPTHASH, std::function<void(qelwin::HCRYPTHASH*)>>;

    // The key handle may be 0 and set later by the caller.
    PrivateKeyCSP(qelwin::HCRYPTKEY key, WString name, qelwin::DWORD windowsKeySpec);
    ~PrivateKeyCSP() override;
    PrivateKeyCSP(const PrivateKeyCSP&) = delete;
    PrivateKeyCSP& operator=(const PrivateKeyCSP&) = delete;

    void DeleteKey() override;
    std::unique_ptr<IPrivateKey> Clone() const override;
    WString GetName() const override;
    uint32_t GetKeySpecExtended() const override;
    bool IsEsignKey() override;
    int GetKeySize() override;
    void SignData(const std::string& hashName, int padding, const Bytes& data, Bytes& signature) override;
    EVP_PKEY* GetPublicEVP_PKEY() override;
    EVP_PKEY* GetPrivateEVP_PKEY() override;
    void GetAttributeSmartCardInfo(std::string& oid, Bytes& value) override;
    Bytes GetCorrespondingCert() override;
    bool HasCert() override;
    void DeleteCorrespondingCert() override;
    void ImportRequest(const qelstd::QelBasicString<char>& requestPem) override;
    std::string ExportRequest() override;
    void DeleteRequest() override;
    void SetAsDefaultContainer() override;
    void ImportCertificateImpl(const Bytes& certificateDer) override;

    // The blob of that type (two calls); false, logged, when CryptoAPI
    // refuses. Only the bytes of the second call are kept.
    bool ExportKey(Bytes& blob, qelwin::DWORD blobType) const;
    // A PUBLICKEYBLOB or PRIVATEKEYBLOB of an RSA key; 102 when empty, 215
    // for a header of another kind or a blob shorter than its sizes.
    static void ParseKeyBlobStructure(const Bytes& blob, RsaKeyBlobParts& parts);
    HashHandle CreateHashObject(const std::string& hashName, const Bytes& hashValue) const;
    Bytes GetKeyParam(qelwin::DWORD param, qelwin::DWORD flags) const;
    WString GetProvParamString(qelwin::DWORD param) const;
    void SetProvider(IProvider* provider);
    // The container's context; released with the last key that shares it.
    void SetProviderHandle(qelwin::HCRYPTPROV context);
    void SetWindowsProviderType(qelwin::DWORD type) { m_windowsProviderType = type; }
    void SetReaderName(const WString& reader) { m_readerName = reader; }
    void SetAlgorithm(KeyGenerateAlgorithms algorithm) { m_algorithm = algorithm; }
    void SetParentWindow(void* window) { m_parentWindow = window; }

protected:
    bool GetPublicKeyBlobStruc(Bytes& blob) override;

private:
    bool IsTarnel() const;
    // The vendor parameter through a size query and a read; false when
    // either fails.
    bool ReadKeyParam(qelwin::DWORD param, Bytes& out) const;

    qelwin::DWORD m_windowsKeySpec;
    qelwin::HCRYPTKEY m_key;
    std::shared_ptr<const qelwin::HCRYPTPROV> m_context;
    OwningProvider m_owner;
    void* m_parentWindow = nullptr;
    qelwin::DWORD m_windowsProviderType = 0;
    mutable WString m_cachedName;
};

} // namespace QelPKI2Lib
