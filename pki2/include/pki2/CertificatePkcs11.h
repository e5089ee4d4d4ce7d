// A certificate object of a PKCS#11 token; parsed on first use.
#pragma once

#include "pki2/Export.h"
#include "pki2/ICertificate.h"
#include "pki2/Pkcs11Object.h"

#include <memory>

namespace QelPKI2Lib {

class ProviderPkcs11;

class QELPKI2_EXPORT CertificatePkcs11 : public ICertificate, public Pkcs11Object {
public:
    CertificatePkcs11(std::unique_ptr<QelCertMgrc::Object> object, ProviderPkcs11* provider);
    ~CertificatePkcs11() override;

    // InvalidOperation when the object holds no certificate value.
    const QelCrypt2Lib::X509Certificate& GetParsedCertificate() const override;
    KeyInfo GetPrivateKeyInfo() override;
    // The key of the pair on the token, or empty.
    std::unique_ptr<IPrivateKey> GetPrivateKey() override;
    qelstd::QelBasicString<wchar_t> GetProviderName() override;
    void DeleteCertificate() override;

private:
    // The provider, while the session the certificate was found in lasts;
    // 102 otherwise (the provider may be gone).
    ProviderPkcs11& LiveProvider() const;

    ProviderPkcs11* m_provider;
};

} // namespace QelPKI2Lib
