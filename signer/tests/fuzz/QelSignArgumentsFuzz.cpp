#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "signer/QelSignArguments.h"

// The C interface's DER-or-text arguments over any bytes: a certificate
// for the value queries, an issuer certificate for the search, a message
// under work read as text, and a serial field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text;
    QelSignArguments::CertificateText(data, size, text);
    std::vector<uint8_t> der;
    QelSignArguments::IssuerCertificate(data, static_cast<int32_t>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), der);
    QelSignArguments::SerialField(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
