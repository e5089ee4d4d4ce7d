#include "pki2/CertificateMemory.h"

namespace QelPKI2Lib {

CertificateMemory::CertificateMemory(const QelCrypt2Lib::X509Certificate& certificate,
                                     std::unique_ptr<IPrivateKey> key)
    : m_key(std::move(key)) {
    m_certificate = QelCrypt2Lib::X509Certificate(certificate, true);
}

CertificateMemory::CertificateMemory(const CertificateMemory& other)
    : ICertificate(), m_key(other.m_key ? other.m_key->Clone() : nullptr) {
    m_certificate = QelCrypt2Lib::X509Certificate(other.GetParsedCertificate(), true);
}

CertificateMemory::~CertificateMemory() = default;

KeyInfo CertificateMemory::GetPrivateKeyInfo() {
    KeyInfo info;
    if (m_key) {
        info.hasKey = true;
        info.keyName = m_key->GetName();
        info.keySpec = m_key->GetKeySpec();
    }
    return info;
}

std::unique_ptr<IPrivateKey> CertificateMemory::GetPrivateKey() {
    return m_key ? m_key->Clone() : nullptr;
}

qelstd::QelBasicString<wchar_t> CertificateMemory::GetProviderName() {
    return {};
}

void CertificateMemory::DeleteCertificate() {}

void CertificateMemory::Import(const qelstd::QelArray<unsigned char>& der) {
    m_key.reset();
    m_certificate.Import(der.data(), static_cast<int>(der.size()));
}

void CertificateMemory::ImportPEM(const char* pem) {
    m_key.reset();
    m_certificate.ImportPEM(pem);
}

} // namespace QelPKI2Lib
