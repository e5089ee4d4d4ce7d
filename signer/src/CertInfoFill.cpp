// The certificate record's own fillers go through the CryptoAPI layer, the
// one place that fills records.
#include "signer/TCertInfo.h"
#include "signer/cryptoapi/TCryptoapi.h"

bool CertInfoFromDer(const std::vector<uint8_t>& der, TCertInfo& info) {
    info.Clear();
    return TCryptoapi().RecordFromEncoded(der, info);
}

bool CertInfoFromPem(const std::string& pem, TCertInfo& info) {
    info.Clear();
    return TCryptoapi().RecordFromText(pem, info);
}
