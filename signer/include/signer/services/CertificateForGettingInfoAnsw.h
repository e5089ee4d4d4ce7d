// The "getcertinfo" answer: one record per complete follow-up request.
#pragma once

#include "signer/services/TNextCertInfo.h"
#include "signer/services/TXmlQelAnsw.h"

#include <string>
#include <vector>

class TXmlGetCertInfoAnsw : public TXmlQelAnsw {
public:
    TXmlGetCertInfoAnsw() : TXmlQelAnsw("", "getcertinfo", "") {}
};

class CertificateForGettingInfoAnsw : public TXmlGetCertInfoAnsw {
public:
    // Appends to the caller's list; records read before a failure stay.
    virtual int ProcessAnswer(const std::vector<uint8_t>& body, std::vector<TNextCertInfo>& records);
    int ReadReqID(const Node& next, std::string& requestId, std::string& requestState);
    int ReadUserID(const Node& next, std::string& userId);
    int ReadCertificate(const Node& next, std::string& serialNumber, std::string& state, uint64_t& notBefore,
                        uint64_t& notAfter);
};
