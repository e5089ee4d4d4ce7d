// Signed CAdES messages from outside: decoding, the CAdES signer views and
// the re-encoding that keeps the unsigned attributes' order.
#include "cms/SignedCades.h"
#include "crypt2/CryptException.h"

#include <common/QelException.h>

#include <climits>
#include <cstddef>
#include <cstdint>

// Malformed input is expected to end in a QelException, which is swallowed; a crash, a sanitizer
// report or another exception type is what the fuzzer notices.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelCrypt2Lib;
    // Larger inputs are skipped rather than cut, so Decode sees each accepted input whole.
    if (size > static_cast<size_t>(INT_MAX))
        return 0;
    try {
        SignedCades cades(ByteArray(reinterpret_cast<const unsigned char*>("content"), 7));
        cades.Decode(data, size);
        cades.Encode();
        // Runs only when both Decode and Encode got through, since the first exception ends the
        // whole input.
        for (unsigned i = 0; i < cades.GetSignerCount(); ++i) {
            const SignedCades::SignerInfo* signer = cades.GetSigner(i);
            signer->GetCadesLevel();
            signer->GetSigningCertificate().GetCertificateIdentifiers();
            if (signer->GetSignaturePolicy())
                signer->GetSignaturePolicy()->GetQualifiers();
            signer->GetSignatureTimeStamps();
        }
    } catch (const qelstd::QelException&) {
    }
    return 0;
}
