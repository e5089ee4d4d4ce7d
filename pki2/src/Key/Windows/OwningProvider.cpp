#include "pki2/OwningProvider.h"

#include "pki2/QelPKI2Exception.h"

namespace QelPKI2Lib {

void OwningProvider::Set(IProvider* provider)
{
    if (provider == nullptr)
        QelPKI2Exception::Throw(101, L"Setting provider to key failed, provider pointer is NULL.");
    m_provider = provider;
    m_lifetime = provider->Lifetime();
}

OwningProvider::Held OwningProvider::Live() const
{
    Held held;
    if (m_provider == nullptr)
        return held;
    // Locked before the provider is used: its release waits for this.
    held.m_hold = m_lifetime.lock();
    if (!held.m_hold)
        QelPKI2Exception::ThrowAndLog(102, L"The provider the key was acquired from has been released");
    held.m_provider = m_provider;
    return held;
}

OwningProvider::Held OwningProvider::Required() const
{
    Held provider = Live();
    if (!provider)
        QelPKI2Exception::Throw(101, L"Setting provider to key failed, provider pointer is NULL.");
    return provider;
}

} // namespace QelPKI2Lib
