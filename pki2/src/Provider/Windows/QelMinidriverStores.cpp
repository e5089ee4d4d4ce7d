// The certificate side of QelMinidriver: the partner certificates of the
// minidriver's PKCS#7 message and root-certificate records.
#include "pki2/QelMinidriver.h"

#include "pki2/CertStoreWindows.h"
#include "pki2/CertificatesTools.h"
#include "pki2/ICertificate.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"

#include <platform/CryptoApiStore.h>

namespace QelPKI2Lib {

qelstd::QelVector<std::unique_ptr<ICertificate>> QelMinidriver::GetPartnerCerts()
{
    QELPKI2_FUNC_SCOPE();
    const Bytes message = GetPartnerCertsMessage();
    qelwin::HCERTSTORE store =
        qelwin::CryptGetMessageCertificates(qelwin::X509_ASN_ENCODING | qelwin::PKCS_7_ASN_ENCODING, 0, 0,
                                            message.data(), static_cast<qelwin::DWORD>(message.size()));
    if (store == nullptr)
        QelPKI2Exception::ThrowAndLog(204, L"Can not get certstore of partner certificates.");
    // The wrapper holds a duplicate of the store; this handle goes now.
    CertStoreWindows wrapper(store, m_provider);
    qelwin::CertCloseStore(store, 0);
    return wrapper.EnumerateCerts();
}

void QelMinidriver::ImportRootCert(const RootCertificate& root)
{
    QELPKI2_FUNC_SCOPE();
    // An OXB container goes as it is; anything else as its DER certificate.
    if (!root.oxb.empty())
        ImportRoot(true, root.oxb);
    else
        ImportRoot(false, root.der);
}

} // namespace QelPKI2Lib
