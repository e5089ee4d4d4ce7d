// Signed CAdES messages from outside read for long-term verification: the
// signer views with their archive time stamps v3, and the verification with
// a validation data store, which decodes every time-stamp token, its ATS
// hash index and the parts of the signer the archive time stamps cover.
#include "cms/SignedCades2.h"
#include "crypt2/ValidationDataStore.h"
#include "crypt2/VerifierCms.h"

#include <common/QelException.h>

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelCrypt2Lib;
    if (size > static_cast<size_t>(INT_MAX))
        return 0;
    try {
        SignedCades2 cades(ByteArray(reinterpret_cast<const unsigned char*>("content"), 7));
        cades.Decode(data, size);
        for (unsigned i = 0; i < cades.GetSignerCount(); ++i)
            cades.GetSigner(i)->GetArchiveV3TimeStamps();
        // No certificate check: nothing outside the message is needed.
        VerifierCades verifier;
        verifier.SetVerifyOption(0);
        ValidationDataStore store;
        cades.Verify(verifier, &store, 4);
    } catch (const qelstd::QelException&) {
    }
    return 0;
}
