// Signed messages from outside: decoding, the signer views and re-encoding.
#include "cms/SignedCms.h"
#include "crypt2/CryptException.h"

#include <common/QelException.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelCrypt2Lib;
    // The shift binds before the comparison, so 1048576 bytes still pass and 1048577 are skipped.
    // This also keeps the cast to int below in range.
    if (size > 1 << 20)
        return 0;
    // One try covers all calls, so a signer that throws also ends the work on the signers after
    // it.
    try {
        SignedCms cms(ByteArray(reinterpret_cast<const unsigned char*>("content"), 7));
        cms.Decode(data, static_cast<int>(size));
        cms.Encode();
        for (unsigned i = 0; i < cms.GetSignerCount(); ++i) {
            const SignedCms::SignerInfo* signer = cms.GetSigner(i);
            signer->HasSignedAttributes();
            signer->GetHashAlgorithmOid();
            signer->ComputeSignatureHash(signer->GetCmsSigner(), 3);
        }
    } catch (const qelstd::QelException&) {
    }
    return 0;
}
