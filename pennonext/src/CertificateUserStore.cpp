#include "CertificateUserStore.h"

#include "ExtText.h"
#include "QelPennonDll.h"

#include <string>
#include <utility>

namespace QelPennonExt {
namespace {

std::wstring W(const std::string& text)
{
    return ToWide(text, "char");
}

} // namespace

CertificateUserStore& CertificateUserStore::Instance()
{
    static CertificateUserStore* store = new CertificateUserStore();
    return *store;
}

CertificateUserStore::CertificateUserStore() : m_logger(L"CertificateUserStore") {}

bool CertificateUserStore::Rejected(const Certificate& certificate, int flags) const
{
    QelPennonDll& dll = QelPennonDll::Instance();
    const int32_t usage = certificate.KeyUsage();
    if ((flags & kForSigning) != 0 && usage != 0 && (usage & 0xC0) == 0)
        return true;
    if ((flags & kForEncipherment) != 0 && usage != 0 && (usage & 0x30) == 0)
        return true;
    if ((flags & kQualified) != 0 && certificate.IsQualified() == 0)
        return true;
    if ((flags & kDuora) != 0) {
        int32_t duora = 0;
        ThrowOnFailure(dll.IsQelDuoraCertificate(certificate.Handle(), duora));
        if (duora == 0 || certificate.IsQualified() == 0)
            return true;
    }
    if ((flags & kOnQscd) != 0 && certificate.IsQualifiedOnQscd() == 0)
        return true;
    return false;
}

size_t CertificateUserStore::Load(bool cardStore, int flags, const CertificateFilter* filter)
{
    m_certificates.clear();
    QelPennonDll& dll = QelPennonDll::Instance();
    std::vector<std::string> pems;
    ThrowOnFailure(dll.OpenWinCertStore(cardStore, pems));
    for (const std::string& pem : pems) {
        Certificate certificate;
        certificate.LoadPem(pem.c_str());
        const std::wstring serial = W(certificate.GetSerialNumberDec());
        if (m_logger.IsDebugEnabled())
            m_logger.DebugF(L"Loading certificate SN:%ls Subject:%ls Issuer:%ls NotBefore:%ls NotAfter:%ls",
                            serial.c_str(), certificate.GetSubject().c_str(), certificate.GetIssuer().c_str(),
                            certificate.GetNotBefore().c_str(), certificate.GetNotAfter().c_str());
        if (Rejected(certificate, flags)) {
            m_logger.DebugF(L"Certificate SN:%ls cannot be used (flags=%d).", serial.c_str(), flags);
            continue;
        }
        if (filter != nullptr && !filter->Accepts(certificate)) {
            m_logger.DebugF(L"Certificate SN:%ls cannot be used.", serial.c_str());
            continue;
        }
        if ((flags & kKeepAll) != 0) {
            m_certificates.push_back(std::move(certificate));
        } else {
            if (dll.VerifyCertificateTimeValidity(certificate.Handle()) != 0) {
                m_logger.DebugF(L"Certificate SN:%ls cannot be used.", serial.c_str());
                continue;
            }
            size_t index = 0;
            if (FindSameSubjectAndIssuer(certificate, &index)) {
                double later = 0;
                ThrowOnFailure(dll.CompareCertificateNotAfter(certificate.Handle(), m_certificates[index].Handle(), later));
                if (later > 0)
                    m_certificates[index] = std::move(certificate);
            } else {
                m_certificates.push_back(std::move(certificate));
            }
        }
        m_logger.DebugF(L"Certificate SN:%ls is successfully added to store.", serial.c_str());
    }
    return m_certificates.size();
}

bool CertificateUserStore::Contains(const Certificate& certificate) const
{
    QelPennonDll& dll = QelPennonDll::Instance();
    for (const Certificate& stored : m_certificates) {
        int32_t equal = 0;
        ThrowOnFailure(dll.CompareCertificate(stored.Handle(), certificate.Handle(), equal));
        if (equal != 0)
            return true;
    }
    return false;
}

bool CertificateUserStore::FindSameSubjectAndIssuer(const Certificate& certificate, size_t* index) const
{
    QelPennonDll& dll = QelPennonDll::Instance();
    for (size_t i = 0; i < m_certificates.size(); ++i) {
        int32_t subject = 0;
        int32_t issuer = 0;
        ThrowOnFailure(dll.CompareCertificateSubject(m_certificates[i].Handle(), certificate.Handle(), subject));
        ThrowOnFailure(dll.CompareCertificateIssuer(m_certificates[i].Handle(), certificate.Handle(), issuer));
        if (subject != 0 && issuer != 0) {
            if (index != nullptr)
                *index = i;
            return true;
        }
    }
    return false;
}

const Certificate& CertificateUserStore::At(size_t index) const
{
    if (index >= m_certificates.size())
        throw static_cast<int32_t>(0x87820014);
    return m_certificates[index];
}

} // namespace QelPennonExt
