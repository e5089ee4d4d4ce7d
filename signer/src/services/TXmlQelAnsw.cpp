/*
 * Loads an XML answer, fills info_ from it and reduces the outcome to one result code. LoadAnswer
 * parses the bytes, then CheckAnswer reads the header before the body and stops at the first
 * failure. The expected product name, type and subtype are compared last.
 */
#include "signer/services/TXmlQelAnsw.h"

#include "signer/TUtil.h"

int TXmlQelAnsw::LoadAnswer(const std::vector<uint8_t>& body) {
    if (body.empty() || !LoadXml(body.data(), body.size()))
        return kNotXml;
    return CheckAnswer();
}

int TXmlQelAnsw::CheckAnswer() {
    info_.Clear();
    const Node answer = GetElmNode("/QEL/Answer", Node{});
    if (!answer)
        return kNoAnswer;
    // The attribute is demanded only when a product name is expected; ReadHeader treats SubType
    // the same way.
    if (!productName_.empty() && !GetElmAttr("product_name", answer, info_.productName))
        return kNoAnswer;
    if (const int result = ReadHeader(answer))
        return result;
    if (const int result = ReadBody(answer))
        return result;
    // An answer that reports an error also returns kOk, without the comparisons below, so callers
    // must look at statusOk as well.
    if (info_.statusOk != 1)
        return kOk;
    if (TUtil::CompareNoCase(productName_, info_.productName) != 0)
        return kWrongProductName;
    if (TUtil::CompareNoCase(type_, info_.type) != 0)
        return kWrongType;
    if (TUtil::CompareNoCase(subtype_, info_.subtype) != 0)
        return kWrongSubtype;
    return kOk;
}

int TXmlQelAnsw::ReadHeader(const Node& answer) {
    const Node header = GetElmNode("Header", answer);
    if (!header || !GetElmData("Type", header, info_.type))
        return kBadHeader;
    if (!subtype_.empty() && !GetElmData("SubType", header, info_.subtype))
        return kBadHeader;
    return kOk;
}

int TXmlQelAnsw::ReadBody(const Node& answer) {
    const Node body = GetElmNode("Body", answer);
    std::string status;
    if (!body || !GetElmAttr("status", body, status))
        return kBadBody;
    if (TUtil::CompareNoCase(status, "ok") == 0) {
        info_.statusOk = 1;
        return kOk;
    }
    if (TUtil::CompareNoCase(status, "error") != 0)
        return kBadStatus;
    info_.statusOk = 0;
    const Node error = GetElmNode("Error", body);
    if (!error)
        return kNoError;
    // Code and Message are optional: one that is missing or unreadable leaves its field in info_
    // as it was.
    int32_t code = 0;
    if (GetElmData("Code", error, code))
        info_.errorCode = code;
    std::string message;
    if (GetElmData("Message", error, message))
        info_.errorMessage = message;
    return kOk;
}
