// The authority's answer to a certificate lookup: whether it reported
// success and the DER certificates it sent, in document order.
#pragma once

#include <vector>

namespace QelCertMgrc {

class GetCert4CardAnswer {
public:
    // Parses the raw answer body. Throws LibraryError (no XML document),
    // ServerError "Bad xml received from server" (not exactly one
    // /Qel/Answer/Body) or "Received non-PEM cert", InvalidArgument "b64"
    // (a certificate's Base64 does not decode).
    explicit GetCert4CardAnswer(const std::vector<unsigned char>& body);

    std::vector<std::vector<unsigned char>> certificates;
    bool statusOk = false;
};

} // namespace QelCertMgrc
