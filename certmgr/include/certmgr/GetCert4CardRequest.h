// The certificate lookup at the authority's service: the SHA-1 digests of
// RSA public keys posted as a getcert4card document, the answer read back.
#pragma once

#include "certmgr/GetCert4CardAnswer.h"

#include <functional>
#include <string>
#include <vector>

namespace QelCertMgrc {

class RSAPublicKey;

class GetCert4CardRequest {
public:
    // Not owned; each with its modulus and public exponent set.
    std::vector<const RSAPublicKey*> keys;
    // Only currently valid certificates.
    bool validOnly = false;
    std::string url;
    // Ends the transfer under way once it answers true (empty: never); it
    // must not throw.
    std::function<bool()> cancelled;

    // Posts the document and reads the answer; blocking. Throws
    // InvalidOperation "No public keys to send" / "URL is empty",
    // LibraryError of "openssl", "Curl" (transfer, HTTP status: the failed
    // step, libcurl's code and message; the transfer log goes to the log)
    // or "libxml2", and what the answer throws.
    GetCert4CardAnswer Send() const;
};

} // namespace QelCertMgrc
