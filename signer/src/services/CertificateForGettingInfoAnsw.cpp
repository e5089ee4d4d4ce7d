#include "signer/services/CertificateForGettingInfoAnsw.h"

#include "signer/TUtil.h"

namespace {

void TrimSpaces(std::string& text) { TUtil::Trim(text, " "); }

} // namespace

int CertificateForGettingInfoAnsw::ProcessAnswer(const std::vector<uint8_t>& body,
                                                 std::vector<TNextCertInfo>& records) {
    if (const int result = LoadAnswer(body))
        return result;
    if (info_.statusOk == 0)
        return kServerError;
    const Node ok = GetElmNode("/QEL/Answer/Body/OK", Node{});
    if (!ok)
        return kNoOk;
    for (const Node& info : GetNodes("CertificateInfo", ok)) {
        for (const Node& next : GetNodes("NextCertificate", info)) {
            TNextCertInfo record;
            int result = ReadReqID(next, record.requestId, record.requestState);
            if (result == kOk)
                result = ReadUserID(next, record.userId);
            if (result == kOk)
                result = ReadCertificate(next, record.serialNumber, record.certificateState, record.notBefore,
                                         record.notAfter);
            if (result != kOk)
                return result;
            records.push_back(record);
        }
    }
    return kOk;
}

int CertificateForGettingInfoAnsw::ReadReqID(const Node& next, std::string& requestId, std::string& requestState) {
    const Node reqId = GetElmNode("ReqID", next);
    if (!reqId)
        return kOk;
    int result = kOk;
    if (!GetElmData("", reqId, requestId) || !GetElmAttr("state", reqId, requestState))
        result = kBadContent;
    TrimSpaces(requestId);
    TrimSpaces(requestState);
    return result;
}

int CertificateForGettingInfoAnsw::ReadUserID(const Node& next, std::string& userId) {
    const Node user = GetElmNode("UserID", next);
    if (!user)
        return kOk;
    const int result = GetElmData("", user, userId) ? kOk : kBadContent;
    TrimSpaces(userId);
    return result;
}

int CertificateForGettingInfoAnsw::ReadCertificate(const Node& next, std::string& serialNumber, std::string& state,
                                                   uint64_t& notBefore, uint64_t& notAfter) {
    const Node certificate = GetElmNode("Certificate", next);
    if (!certificate)
        return kOk;
    // A time that does not convert is zero.
    const auto readTime = [&](const char* name, uint64_t& out) {
        std::string text;
        uint64_t converted = 0;
        const bool read = GetElmData(name, certificate, text) && TUtil::UtcTextToFileTime(text.c_str(), converted);
        out = read ? converted : 0;
        return read;
    };
    int result = kOk;
    if (!GetElmAttr("state", certificate, state) || !GetElmData("SN", certificate, serialNumber))
        result = kBadContent;
    else if (!readTime("NotBefore", notBefore) || !readTime("NotAfter", notAfter))
        result = kBadContent;
    TrimSpaces(serialNumber);
    TrimSpaces(state);
    return result;
}
