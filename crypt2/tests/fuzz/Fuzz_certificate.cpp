// Certificates from outside: DER and PEM import and every parsed value.
#include "crypt2/CryptException.h"
#include "crypt2/X509Certificate.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Tries the same bytes as DER and then as PEM, in separate try blocks, so a refused DER import
// does not skip the PEM one. Only CryptException is an expected outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelCrypt2Lib;
    if (size > 1 << 20)
        return 0;
    try {
        X509Certificate cert(data, static_cast<int>(size));
        cert.GetSubjectString(kNamePrintFlags);
        cert.GetIssuerString(0);
        cert.GetSubjectName();
        cert.GetSignatureHashName();
        cert.GetSerialNumberStringDec();
        cert.GetThumbprintString();
        cert.Compare(3, cert);
        cert.ExportPEM();
    } catch (const CryptException&) {
    }
    // The copy adds the NUL that the input lacks; a zero byte inside it ends the text early.
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        X509Certificate cert(text.c_str());
        cert.GetIssuerName();
    } catch (const CryptException&) {
    }
    return 0;
}
