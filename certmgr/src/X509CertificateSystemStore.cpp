// X509Certificate::AddToSystemStore: a card certificate into the system
// certificate stores.
#include <string>

#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/SelfSignature.h"
#include "platform/CertStore.h"
#include "platform/LastError.h"

namespace QelCertMgrc {

void X509Certificate::AddToSystemStore() const
{
    const auto& der = Value.GetValue();
    const bool trusted = Trusted.GetValue();
    std::wstring store = L"MY";
    if (trusted)
        store = IsSelfSigned(der) ? L"ROOT" : L"CA";
    if (!qelwin::CertAddEncodedCertificateToSystemStore(store, qelwin::CertBytes(der.begin(), der.end())))
        throw Exceptions::LibraryError(0, std::wstring(), L"Crypt32", L"CertAddEncodedCertificateToSystemStore",
                                       std::to_wstring(qelwin::GetLastError()));
}

} // namespace QelCertMgrc
