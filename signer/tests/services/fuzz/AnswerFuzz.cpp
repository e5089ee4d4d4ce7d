// An answer of the authority's services through the frame check, for each
// kind of answer object (with and without product name and subtype), and
// through the certificates-for-card and certificate-information messages.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "signer/services/Cert4CardGetCertificatesAnsw.h"
#include "signer/services/CertificateForGettingInfoAnsw.h"
#include "signer/services/TXmlQelAnsw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> body(data, data + size);
    TXmlQelAnsw plain("", "getcert4card", "");
    plain.LoadAnswer(body);
    plain.Info().Text();
    TXmlQelAnsw strict("Certification Authority", "getcertinfo", "s");
    strict.LoadAnswer(body);
    std::vector<std::string> certificates;
    std::vector<std::string> caCertificates;
    Cert4CardGetCertificatesAnsw cert4card;
    cert4card.ProcessAnswer(body, certificates, caCertificates);
    std::vector<TNextCertInfo> records;
    CertificateForGettingInfoAnsw certInfo;
    certInfo.ProcessAnswer(body, records);
    return 0;
}
