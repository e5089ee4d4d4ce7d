#include "signer/services/Cert4CardGetCertificatesAnsw.h"

#include <sstream>

int Cert4CardGetCertificatesAnsw::ProcessAnswer(const std::vector<uint8_t>& body,
                                                std::vector<std::string>& certificates,
                                                std::vector<std::string>& caCertificates) {
    if (const int result = LoadAnswer(body))
        return result;
    if (info_.statusOk == 0)
        return kServerError;
    const Node ok = GetElmNode("/QEL/Answer/Body/OK", Node{});
    if (!ok)
        return kNoOk;
    for (const Node& element : GetNodes("Certificate", ok)) {
        std::string text;
        if (GetElmData("", element, text))
            certificates.push_back(text);
    }
    for (const Node& element : GetNodes("CACertificates", ok)) {
        std::string text;
        if (!GetElmData("", element, text))
            continue;
        std::istringstream stream(text);
        SplitCaBundle(stream, caCertificates);
    }
    return kOk;
}

void Cert4CardGetCertificatesAnsw::SplitCaBundle(std::istream& text, std::vector<std::string>& caCertificates) {
    std::string block;
    std::string line;
    while (std::getline(text, line)) {
        block += line;
        block += '\n';
        if (line.find("-----END") != std::string::npos) {
            caCertificates.push_back(block);
            block.clear();
        }
    }
}
