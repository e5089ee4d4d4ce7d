// A certificate of the library with the way to its private key, and the
// certificate rules that do not depend on where it lives: the issuer test,
// the validity test, the identity string, the key algorithm and the XML view.
#pragma once

#include "pki2/Export.h"
#include "pki2/IPrivateKey.h"
#include "pki2/KeyInfo.h"

#include <common/QelContainers.h>
#include <crypt2/X509Certificate.h>

#include <memory>

namespace QelPKI2Lib {

class QELPKI2_EXPORT ICertificate {
public:
    ICertificate() = default;
    // Copies hold their own duplicate of the OpenSSL certificate.
    ICertificate(const ICertificate& other);
    ICertificate& operator=(const ICertificate& other);
    virtual ~ICertificate();

    virtual qelstd::QelBasicString<char> ExportPEM();
    virtual qelstd::QelArray<unsigned char> Export();
    virtual const QelCrypt2Lib::X509Certificate& GetParsedCertificate() const;
    virtual KeyInfo GetPrivateKeyInfo() = 0;
    // Empty when no key belongs to the certificate.
    virtual std::unique_ptr<IPrivateKey> GetPrivateKey() = 0;
    virtual qelstd::QelBasicString<wchar_t> GetProviderName() = 0;
    virtual void DeleteCertificate() = 0;
    // The system's certificate-details dialog for this certificate.
    virtual void ShowCertificateDetailsDialog();
    virtual bool CheckIssuer(const char* issuerPem);
    virtual bool CheckIssuer(const QelCrypt2Lib::X509Certificate& issuer);
    // notBefore after now or notAfter before now.
    virtual bool IsExpired();

    // "CN [yyyy-mm-dd][SERIAL](ISSUER CN)", the serial padded to 8 digits.
    qelstd::QelBasicString<char> GetIdString();
    IPrivateKey::KeyGenerateAlgorithms GetKeyGenAlg();
    qelstd::QelBasicString<char> GetKeyEccCurveOid();
    qelstd::QelBasicString<char> GetParsedCertAsXML();

    // Issuer name equals the issuer's subject and the key identifiers match
    // (both absent counts as a match).
    static bool CheckIssuer(const qelstd::QelArray<unsigned char>& certificate,
                            const qelstd::QelArray<unsigned char>& issuer);
    static bool CheckIssuer(const QelCrypt2Lib::X509Certificate& certificate,
                            const QelCrypt2Lib::X509Certificate& issuer);
    static bool IsExpired(const QelCrypt2Lib::X509Certificate& certificate);
    // The certificate as one line of UTF-8 XML; the key information may be null.
    static qelstd::QelBasicString<char> GetParsedCertAsXML(const QelCrypt2Lib::X509Certificate& certificate,
                                                          const KeyInfo* keyInfo);

protected:
    QelCrypt2Lib::X509Certificate m_certificate;
};

} // namespace QelPKI2Lib
