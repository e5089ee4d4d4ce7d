// A request to the authority's services: the frame that the message classes
// fill with their body.
#pragma once

#include "signer/services/TXmlQel.h"

class TXmlQelReq : public TXmlQel {
public:
    static constexpr size_t kClientLength = 32;

    TXmlQelReq(const std::string& client, std::string productName, std::string type, std::string subtype)
        : TXmlQel(std::move(productName), std::move(type), std::move(subtype)), client_(client.substr(0, kClientLength)) {}

    virtual Node AddRequest(const std::string& productVersion);
    virtual bool AddHeader(const Node& request, const std::string& typeVersion);
    virtual int BuildFrame(const std::string& productVersion, const std::string& typeVersion);

private:
    std::string client_;
};
