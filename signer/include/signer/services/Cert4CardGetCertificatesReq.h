// The "getcert4card" request: which certificates belong to the keys whose
// public-key digests are given, and the CA certificates above them.
#pragma once

#include "signer/services/TXmlQelReq.h"

class TXmlGetCert4CardReq : public TXmlQelReq {
public:
    TXmlGetCert4CardReq() : TXmlQelReq("", "Certification Authority", "getcert4card", "") {}
};

class Cert4CardGetCertificatesReq : public TXmlGetCert4CardReq {
public:
    // Server kind 1 asks the "SCA", 2 the "QCA", any other "All"; a non-zero
    // validity flag asks for valid certificates only.
    int BuildRequest(const std::string& algorithm, int validOnly, int serverKind, const std::string& digests);
};
