// Outside bytes as a QELSIG1 file and as a QELCMF package.
#include <cstddef>
#include <cstdint>

#include "SignedPackages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TarnelMinidriver::Bytes bytes(data, data + size);
    TarnelMinidriver::SignedBlob blob;
    if (blob.Parse(bytes) == 0)
        blob.Verify(std::string(40, 'A'), "");
    blob.Clear();
    TarnelMinidriver::Bytes content;
    TarnelMinidriver::VerifyCmfFile(bytes, "", &content);
    return 0;
}
