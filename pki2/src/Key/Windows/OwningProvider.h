// The provider that owns a Windows key; the keys' forwarders need it set.
#pragma once

#include "pki2/IProvider.h"
#include "pki2/QelPKI2Exception.h"

namespace QelPKI2Lib {

inline IProvider& OwningProvider(IProvider* provider)
{
    if (provider == nullptr)
        QelPKI2Exception::Throw(101, L"Setting provider to key failed, provider pointer is NULL.");
    return *provider;
}

} // namespace QelPKI2Lib
