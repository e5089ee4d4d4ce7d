#include "pki2/CertStoreMemory.h"

namespace QelPKI2Lib {

CertStoreMemory::~CertStoreMemory() = default;

ICertStore::CertList CertStoreMemory::EnumerateCerts()
{
    CertList copies;
    for (const CertificateMemory& certificate : m_certificates)
        copies.push_back(std::make_unique<CertificateMemory>(certificate));
    return copies;
}

void CertStoreMemory::ImportCertificate(const char* pem, const TextList&, bool)
{
    m_certificates.emplace_back(QelCrypt2Lib::X509Certificate(pem), nullptr);
}

void CertStoreMemory::ImportRootCertificate(const RootCertificate& root)
{
    m_certificates.emplace_back(QelCrypt2Lib::X509Certificate(root.pem.c_str()), nullptr);
}

} // namespace QelPKI2Lib
