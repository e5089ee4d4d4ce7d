// Runs a verification that builds a chain; the chain goes into the result
// whether the verification passes or not.
#pragma once

#include "cms/VerificationData.h"
#include "crypt2/X509Chain.h"

#include <memory>

namespace QelCrypt2Lib {

template <typename Block>
void KeepingChain(VerificationData& data, Block block)
{
    X509Chain* chain = nullptr;
    try {
        block(&chain);
    } catch (...) {
        std::unique_ptr<X509Chain> built(chain);
        data.SetChain(built.get());
        throw;
    }
    std::unique_ptr<X509Chain> built(chain);
    data.SetChain(built.get());
}

} // namespace QelCrypt2Lib
