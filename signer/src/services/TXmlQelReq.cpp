#include "signer/services/TXmlQelReq.h"

TXml::Node TXmlQelReq::AddRequest(const std::string& productVersion) {
    Attributes attributes;
    if (!productVersion.empty())
        attributes.emplace_back("product_version", productVersion);
    if (!productName_.empty())
        attributes.emplace_back("product_name", productName_);
    return AddElement("Request", "", attributes, Node{});
}

bool TXmlQelReq::AddHeader(const Node& request, const std::string& typeVersion) {
    const Node header = AddElement("Header", request);
    if (!header)
        return false;
    bool written = static_cast<bool>(AddElement("Type", type_, {{"version", typeVersion}}, header));
    if (written && !subtype_.empty())
        written = static_cast<bool>(AddElement("SubType", subtype_, header));
    if (written && !client_.empty())
        written = static_cast<bool>(AddElement("Client", client_, header));
    return written;
}

int TXmlQelReq::BuildFrame(const std::string& productVersion, const std::string& typeVersion) {
    if (!CreateDocument())
        return kNoDocument;
    const Node request = AddRequest(productVersion);
    if (!request)
        return kNoRequest;
    if (!AddHeader(request, typeVersion))
        return kHeaderIncomplete;
    if (!AddElement("Body", "", request))
        return kElementNotCreated;
    return kOk;
}
