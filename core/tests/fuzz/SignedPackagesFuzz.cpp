// Outside bytes as a QELSIG1 file and as a QELCMF package.
#include <cstddef>
#include <cstdint>

#include "core/SignedPackages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Tarnel::Core::Bytes bytes(data, data + size);
    Tarnel::Core::SignedBlob blob;
    if (blob.Parse(bytes) == 0)
        blob.Verify(std::string(40, 'A'), "");
    blob.Clear();
    Tarnel::Core::Bytes content;
    Tarnel::Core::VerifyCmfFile(bytes, "", &content);
    Tarnel::Core::Bytes signature;
    Tarnel::Core::SplitCmfFile(bytes, &signature, &content);
    return 0;
}
