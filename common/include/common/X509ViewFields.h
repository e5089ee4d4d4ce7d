// The fields that the HTTP and OCSP libraries' certificate views read from a
// certificate: validity, serial, signature algorithm, name encodings, key
// identifiers and extended key usages in certificate order.
#pragma once

#include "common/DupPtr.h"

#include <openssl/bn.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qelstd {

class X509ViewFields {
public:
    void Reset();
    // 0, or the code of the failure: 111 for validity, serial or names that
    // do not decode, 109 for a signature algorithm OpenSSL does not know.
    // Key identifiers and extended key usages are read with OpenSSL's lookup
    // of a single extension.
    int Read(const X509* cert);

    int version = 0;
    int64_t notBefore = 0;
    int64_t notAfter = 0;
    DupPtr<BIGNUM, BN_dup, BN_free> serial;
    int signatureAlgorithm = 0;
    std::vector<unsigned char> subjectDer;
    std::vector<unsigned char> issuerDer;
    std::vector<unsigned char> subjectKeyId;
    std::vector<unsigned char> authorityKeyId;
    std::vector<std::string> extendedKeyUsages;
};

} // namespace qelstd
