// The certificate tools and the XML view over outside input: the first byte
// chooses the kind, the rest is the input.
// 0: a PEM or base64 text; 1: a CMF container; 2: an OXB container;
// 3: a root-certificate text; 4: a DER certificate, whose XML view must
// parse again as XML; 5: a request PEM text.
#include "pki2/CertificatesTools.h"
#include "pki2/ICertificate.h"

#include <common/QelException.h>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelPKI2Lib;
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const CertificatesTools::Bytes bytes(data + 1, size - 1);
    try {
        switch (data[0] % 6) {
        case 0: CertificatesTools::Base64ToDer(text); break;
        case 1: CertificatesTools::GetCertFromCMF(bytes); break;
        case 2: CertificatesTools::GetCertFromOXB(bytes); break;
        case 3: CertificatesTools::ConvertRootCertificate(text); break;
        case 4: {
            const QelCrypt2Lib::X509Certificate certificate(bytes.data(), static_cast<int>(bytes.size()));
            const std::string xml = ICertificate::GetParsedCertAsXML(certificate, nullptr);
            pugi::xml_document document;
            if (!document.load_string(xml.c_str()))
                std::abort();
            CertificatesTools::GetPublicKeyHash(bytes);
            break;
        }
        default: CertificatesTools::GetPublicKeyHashFromRequest(text); break;
        }
    } catch (const qelstd::QelException&) {
    }
    return 0;
}
