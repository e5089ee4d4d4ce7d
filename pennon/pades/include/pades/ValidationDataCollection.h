// Validation data read from a document security store: certificates, CRLs
// and OCSP responses, each an owned copy. An item that does not decode is
// skipped with a warning line.
#pragma once

#include "pades/PadesLogging.h"

#include <crypt2/X509Certificate.h>
#include <crypt2/X509Crl.h>
#include <ocsp/OcspResponse.h>

#include <vector>

namespace QelPades2Lib {

class ValidationDataCollection {
public:
    void Clear();
    bool IsEmpty() const { return certificates.empty() && crls.empty() && ocspResponses.empty(); }

    // Decode the DER and append; a damaged item is skipped and named on
    // `log` at warning level.
    void AddCertificate(const std::vector<unsigned char>& der, const Logger& log);
    void AddCrl(const std::vector<unsigned char>& der, const Logger& log);
    void AddOcspResponse(const std::vector<unsigned char>& der, const Logger& log);

    std::vector<QelCrypt2Lib::X509Certificate> certificates;
    std::vector<QelCrypt2Lib::X509Crl> crls;
    std::vector<QelOcsp2Lib::OcspResponse> ocspResponses;
};

} // namespace QelPades2Lib
