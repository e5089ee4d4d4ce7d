// The "getcertinfo" request: the certificates whose follow-up requests the
// authority is asked about.
#pragma once

#include "signer/services/TXmlQelReq.h"

#include <string>
#include <vector>

class TXmlGetCertInfoReq : public TXmlQelReq {
public:
    TXmlGetCertInfoReq() : TXmlQelReq("", "Certification Authority", "getcertinfo", "") {}
};

class CertificateForGettingInfoReq : public TXmlGetCertInfoReq {
public:
    // One "Certificate" with its "X509" text per non-empty text, in order.
    int BuildRequest(const std::vector<std::string>& certificates);
};
