#include "pki2/CertificatePkcs11.h"

#include "pki2/Log.h"
#include "pki2/ProviderPkcs11.h"

#include <certmgr/Exceptions.h>
#include <certmgr/Object.h>

namespace QelPKI2Lib {

CertificatePkcs11::CertificatePkcs11(std::unique_ptr<QelCertMgrc::Object> object, ProviderPkcs11* provider)
    : Pkcs11Object(provider->GetObjectTracker(), std::move(object)), m_provider(provider)
{
}

CertificatePkcs11::~CertificatePkcs11() = default;

ProviderPkcs11& CertificatePkcs11::LiveProvider() const
{
    RequireAlive();
    return *m_provider;
}

const QelCrypt2Lib::X509Certificate& CertificatePkcs11::GetParsedCertificate() const
{
    const auto* object = dynamic_cast<const QelCertMgrc::X509Certificate*>(GetObject());
    if (object == nullptr || !object->Value.HasValue())
        throw QelCertMgrc::Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
    if (m_certificate.IsEmpty()) {
        const auto& der = object->Value.GetValue();
        // Filled once, on first use; the object stays what it was.
        const_cast<CertificatePkcs11*>(this)->m_certificate.Import(der.data(), static_cast<int>(der.size()));
    }
    return m_certificate;
}

KeyInfo CertificatePkcs11::GetPrivateKeyInfo()
{
    QELPKI2_FUNC_SCOPE();
    KeyInfo info;
    if (std::unique_ptr<IPrivateKey> key = GetPrivateKey()) {
        info.hasKey = true;
        info.keyName = key->GetName();
        info.keySpec = key->GetKeySpec();
        info.providerName = LiveProvider().GetProviderName();
        info.providerType = LiveProvider().GetProviderType();
    }
    return info;
}

std::unique_ptr<IPrivateKey> CertificatePkcs11::GetPrivateKey()
{
    return LiveProvider().GetCorrespondingPrivateKey(this);
}

qelstd::QelBasicString<wchar_t> CertificatePkcs11::GetProviderName()
{
    // A certificate of an ended session belongs to no provider any more.
    if (!IsAlive())
        return qelstd::QelBasicString<wchar_t>();
    return LiveProvider().GetProviderName();
}

void CertificatePkcs11::DeleteCertificate()
{
    LiveProvider().DeleteObject(static_cast<Pkcs11Object*>(this));
    MarkDead();
}

} // namespace QelPKI2Lib
