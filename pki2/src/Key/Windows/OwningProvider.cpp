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

IProvider* OwningProvider::Live() const
{
    if (m_provider != nullptr && m_lifetime.expired())
        QelPKI2Exception::ThrowAndLog(102, L"The provider the key was acquired from has been released");
    return m_provider;
}

IProvider& OwningProvider::Required() const
{
    IProvider* provider = Live();
    if (provider == nullptr)
        QelPKI2Exception::Throw(101, L"Setting provider to key failed, provider pointer is NULL.");
    return *provider;
}

} // namespace QelPKI2Lib
