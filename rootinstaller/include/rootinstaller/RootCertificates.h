// The CA certificates a registration installs: a PEM file of certificates,
// the first one the authority's root (machine store "Root"), every other one
// an intermediate (machine store "CA").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelroot {

struct RootCertificate {
    std::u16string store; // u"Root" or u"CA"
    std::string pem;    // header, Base64 body and footer, without line breaks
};

// The certificate blocks of a PEM text in their order; the first goes to
// "Root". Text outside the blocks is ignored.
std::vector<RootCertificate> SplitRootCertificates(const std::string& pemText);

// Adds one certificate to its machine store (opened only if it exists,
// replacing a certificate that is already there). 0 or the Windows error of
// the first step that failed.
uint32_t InstallRootCertificate(const RootCertificate& certificate);

// Installs every certificate of the file, each on its own: S_OK when all
// went in, else the HRESULT of the first failure (a file that cannot be read
// or holds no certificate fails before any store is touched).
int32_t InstallRootCertificatesFrom(const std::string& pemPath);

} // namespace qelroot
