#include "signer/services/Cert4CardGetCertificatesReq.h"

int Cert4CardGetCertificatesReq::BuildRequest(const std::string& algorithm, int validOnly, int serverKind,
                                              const std::string& digests) {
    if (const int result = BuildFrame("8.3", "1"))
        return result;
    const Node body = GetElmNode("/QEL/Request/Body", Node{});
    if (!body)
        return kNoRequest;
    if (!AddElement("Digests", digests, {{"algorithm", algorithm}}, body))
        return kElementNotCreated;
    if (!AddElement("CertificateValidity", validOnly != 0 ? "OK" : "All", body))
        return kElementNotCreated;
    const char* server = serverKind == 1 ? "SCA" : serverKind == 2 ? "QCA" : "All";
    if (!AddElement("CAServer", server, body))
        return kElementNotCreated;
    return kOk;
}
