#include "signer/services/CertificateForGettingInfoReq.h"

int CertificateForGettingInfoReq::BuildRequest(const std::vector<std::string>& certificates) {
    if (const int result = BuildFrame("8.3", "1"))
        return result;
    const Node body = GetElmNode("/QEL/Request/Body", Node{});
    if (!body)
        return kNoRequest;
    for (const std::string& certificate : certificates) {
        if (certificate.empty())
            continue;
        const Node element = AddElement("Certificate", body);
        if (!element || !AddElement("X509", certificate, element))
            return kElementNotCreated;
    }
    return kOk;
}
