// The certificates of the keys on the first usable smart card Windows can
// reach, through the key storage provider the smart-card database names for
// the card; private keys through the "cng" engine. The system has no
// CryptoAPI providers: a card whose database entry names only a CSP does
// not open.
#pragma once

#include <crypt2/X509Store.h>

#include <platform/NCrypt.h>

#include <cstdint>
#include <string>

namespace QelCrypt2Lib {

class X509WinCardStore : public X509Store {
public:
    X509WinCardStore();
    ~X509WinCardStore() override;

    // Raises 126 without a reader and 127 without a card; false when no
    // inserted card has a known provider.
    bool Open();
    void CloseNative();

    bool FindCertificate(X509Certificate& cert, bool loadKey) override;
    qelstd::QelVector<X509Certificate> GetCertificates() override;
    void CloseStore() override;

    static bool IsKnownProvider(const std::wstring& name);
    std::wstring GetProviderName() const;
    uint32_t GetProviderType() const;
    qelstd::QelVector<std::wstring> ListContainers() const;
    bool HasSignatureKeys() const;
    bool ReadCertificate(const std::wstring& container, uint32_t keySpec, X509Certificate& cert) const;
    EVP_PKEY* LoadPrivateKey(const std::wstring& container, uint32_t keySpec) const;

private:
    qelwin::NCRYPT_PROV_HANDLE m_provider = 0;
};

} // namespace QelCrypt2Lib
