#include "certmgr/GetCert4CardAnswer.h"

#include "certmgr/Exceptions.h"
#include "certmgr/Xml.h"
#include "common/QelHelpers.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace QelCertMgrc {

namespace {

struct MallocFree {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// The DER of a certificate element's text: the Base64 between the end of
// the armour's opening line and the start of its closing line.
std::vector<unsigned char> PemCertificate(const std::string& text)
{
    const size_t opening = text.find("-\n");
    const size_t closing = text.rfind("\n-");
    // A closing line before the opening one is no armour either.
    if (opening == std::string::npos || closing == std::string::npos || closing < opening + 2)
        throw Exceptions::ServerError(0, L"Received non-PEM cert");
    const std::string base64 = text.substr(opening + 2, closing - opening - 2);
    size_t length = 0;
    std::unique_ptr<unsigned char, MallocFree> decoded(qel_base64_decode(base64.c_str(), &length));
    if (!decoded)
        throw Exceptions::InvalidArgument(0, std::wstring(), 0, L"b64");
    return std::vector<unsigned char>(decoded.get(), decoded.get() + length);
}

} // namespace

GetCert4CardAnswer::GetCert4CardAnswer(const std::vector<unsigned char>& body)
{
    const Xml::Document document = Xml::ParseDocument(body.data(), body.size());
    xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root)
        throw Exceptions::LibraryError(0, std::wstring(), L"libxml2", L"xmlParseMemory", std::wstring());
    const std::vector<Xml::Node> bodies = Xml::Node(root).Select("/Qel/Answer/Body");
    if (bodies.size() != 1)
        throw Exceptions::ServerError(0, L"Bad xml received from server");
    const Xml::Node& answerBody = bodies.front();
    statusOk = answerBody.GetAttribute("status").find("ok") != std::string::npos;
    if (!statusOk)
        return;
    for (const Xml::Node& certificate : answerBody.Select("OK/Certificate"))
        certificates.push_back(PemCertificate(certificate.GetContent()));
}

} // namespace QelCertMgrc
