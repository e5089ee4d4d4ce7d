#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzRunFolder.h"
#include "signer/QelSignArguments.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"

// The C interface's byte arguments over any bytes, through the engine as
// the exports pass them on: a certificate for the value queries (every
// value kind), an issuer certificate for the search, a message under work
// as text in the caller's code page (QelSign_Pkcs7Set without the DER flag)
// or as DER, and a serial field. The first byte picks the value kind and
// the code page; the rest is the argument.
namespace {

TSigner& Engine() {
    // Made once, in the run's folder; never destroyed.
    static TSigner* const engine = [] {
        FuzzRunFolder();
        return new TSigner();
    }();
    return *engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text;
    QelSignArguments::CertificateText(data, size, text);
    std::vector<uint8_t> der;
    const int32_t length = static_cast<int32_t>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
    QelSignArguments::IssuerCertificate(data, length, der);
    QelSignArguments::SerialField(std::string(reinterpret_cast<const char*>(data), size));
    if (size < 2)
        return 0;
    TSigner& engine = Engine();
    const uint8_t selector = data[0];
    const uint8_t* argument = data + 1;
    const size_t argumentSize = size - 1;
    const std::string bytes(reinterpret_cast<const char*>(argument), argumentSize);
    engine.Pkcs7SetPem(TUtil::MultiByteToWide(bytes, (selector & 0x80) != 0 ? 65001 : 0));
    engine.Pkcs7SetDer(std::vector<uint8_t>(argument, argument + argumentSize));
    std::u16string value;
    if (QelSignArguments::CertificateText(argument, argumentSize, text) == 0)
        engine.GetCertValue(text, selector & 0x3F, value);
    std::vector<uint8_t> issuer;
    if (QelSignArguments::IssuerCertificate(argument, static_cast<int32_t>(argumentSize), issuer) == 0) {
        std::vector<uint8_t> found;
        engine.FindCertificateBySnIssuer((selector & 0x40) != 0, "01", issuer, found);
    }
    return 0;
}
