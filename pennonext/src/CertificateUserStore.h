// The user's certificates that a page may offer: those of the personal
// store "MY" or of the inserted cards that pass the load flags and the
// filter, one per subject and issuer (the one that expires last).
#pragma once

#include "Certificate.h"
#include "CertificateFilter.h"
#include "ExtensionLog.h"

#include <cstddef>
#include <vector>

namespace QelPennonExt {

class CertificateUserStore {
public:
    // Rejected unless usable for signing (no key usage, or digital
    // signature or non-repudiation).
    static constexpr int kForSigning = 0x01;
    // Rejected unless usable for encipherment.
    static constexpr int kForEncipherment = 0x02;
    static constexpr int kQualified = 0x04;
    static constexpr int kDuora = 0x08;
    // Every certificate that passes, expired ones and equal subjects too.
    static constexpr int kKeepAll = 0x10;
    static constexpr int kOnQscd = 0x20;

    static CertificateUserStore& Instance();

    CertificateUserStore();
    virtual ~CertificateUserStore() = default;

    // The number of certificates kept; a failure of the library is thrown
    // as its status.
    size_t Load(bool cardStore, int flags, const CertificateFilter* filter);
    bool Contains(const Certificate& certificate) const;
    bool FindSameSubjectAndIssuer(const Certificate& certificate, size_t* index) const;
    // 0x87820014 (thrown) for an index not below the count.
    const Certificate& At(size_t index) const;
    size_t Count() const { return m_certificates.size(); }

private:
    bool Rejected(const Certificate& certificate, int flags) const;

    NamedLogger m_logger;
    std::vector<Certificate> m_certificates;
};

} // namespace QelPennonExt
