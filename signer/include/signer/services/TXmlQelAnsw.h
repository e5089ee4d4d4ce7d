// An answer of the authority's services: checks the frame and sums it up in
// a TAnswerInfo. A server's error is no frame failure: the check succeeds and
// the summary says so.
#pragma once

#include "signer/services/TAnswerInfo.h"
#include "signer/services/TXmlQel.h"

#include <cstdint>
#include <vector>

class TXmlQelAnsw : public TXmlQel {
public:
    TXmlQelAnsw(std::string productName, std::string type, std::string subtype)
        : TXmlQel(std::move(productName), std::move(type), std::move(subtype)) {}

    virtual int LoadAnswer(const std::vector<uint8_t>& body);
    virtual int CheckAnswer();
    virtual int ReadHeader(const Node& answer);
    virtual int ReadBody(const Node& answer);

    const TAnswerInfo& Info() const { return info_; }

protected:
    TAnswerInfo info_;
};
