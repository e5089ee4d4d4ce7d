// The frame shared by the authority's request and answer messages: a "QEL"
// document with a "Request" or an "Answer", each with "Header" and "Body".
#pragma once

#include "signer/services/TXml.h"

#include <string>

class TXmlQel : public TXml {
public:
    // Result codes of building requests and reading answers.
    enum Result : int {
        kOk = 0,
        kServerError = 1120,
        kNoDocument = 1130,
        kNotXml = 1132,
        kElementNotCreated = 1133,
        kNoRequest = 1134,
        kNoAnswer = 1135,
        kBadHeader = 1136,
        kBadBody = 1137,
        kNoOk = 1138,
        kNoError = 1139,
        kBadStatus = 1140,
        kWrongType = 1141,
        kWrongSubtype = 1142,
        kWrongProductName = 1143,
        kHeaderIncomplete = 1144,
        kBadContent = 1161,
    };

    TXmlQel(std::string productName, std::string type, std::string subtype)
        : productName_(std::move(productName)), type_(std::move(type)), subtype_(std::move(subtype)) {}
    ~TXmlQel() override = default;

    virtual bool CreateDocument() { return New("QEL", "") != 0; }

protected:
    std::string productName_;
    std::string type_;
    std::string subtype_;
};
