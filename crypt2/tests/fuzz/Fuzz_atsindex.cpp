// ATS hash index attributes from outside: each form's import, the first
// form's encoding and a check against an empty message.
#include "crypt2/ATSHashIndexAttribute.h"
#include "crypt2/CryptException.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelCrypt2Lib;
    if (size > 1 << 20)
        return 0;
    const ByteArray der(data, data + size);
    std::unique_ptr<ATSHashIndexAttributeBase> forms[] = {std::make_unique<ATSHashIndexAttribute>(),
                                                          std::make_unique<ATSHashIndexV2Attribute>(),
                                                          std::make_unique<ATSHashIndexV3Attribute>()};
    for (auto& index : forms) {
        try {
            index->Import(der);
            if (auto* first = dynamic_cast<ATSHashIndexAttribute*>(index.get()))
                first->Encode();
            index->VerifyCertificatesAndRevocations({}, {}, {}, nullptr);
        } catch (const CryptException&) {
        }
    }
    return 0;
}
