/*
 * Keeps a key's provider usable while a call runs. Set stores the pointer and its lifetime, Live
 * locks that lifetime and returns both in a Held, and a Held that locked something keeps one entry
 * in its thread's list, which HeldOnThisThread searches.
 */
#include "pki2/OwningProvider.h"

#include "pki2/QelPKI2Exception.h"

#include <algorithm>
#include <vector>

namespace QelPKI2Lib {

namespace {

// The lifetimes the calls of this thread hold, once for each call.
std::vector<const void*>& HeldHere()
{
    thread_local std::vector<const void*> held;
    return held;
}

} // namespace

OwningProvider::Held::Held(Held&& other) noexcept : m_hold(std::move(other.m_hold)), m_provider(other.m_provider)
{
    // m_hold is empty after the move, so the old object's destructor returns early and the list
    // entry stays with the new one.
    other.m_provider = nullptr;
}

OwningProvider::Held::~Held()
{
    if (!m_hold)
        return;
    std::vector<const void*>& held = HeldHere();
    // Searching from the end drops the newest entry: {A, B, A} becomes {A, B}, so an outer call
    // that holds A stays recorded.
    const auto found = std::find(held.rbegin(), held.rend(), m_hold.get());
    if (found != held.rend())
        held.erase(std::next(found).base());
}

bool OwningProvider::HeldOnThisThread(const void* lifetime)
{
    const std::vector<const void*>& held = HeldHere();
    return lifetime != nullptr && std::find(held.begin(), held.end(), lifetime) != held.end();
}

void OwningProvider::Set(IProvider* provider)
{
    if (provider == nullptr)
        QelPKI2Exception::Throw(101, L"Setting provider to key failed, provider pointer is NULL.");
    m_provider = provider;
    m_lifetime = provider->Lifetime();
}

// With no provider set the result is empty and tests false; a provider that was set but has gone
// throws instead.
OwningProvider::Held OwningProvider::Live() const
{
    Held held;
    if (m_provider == nullptr)
        return held;
    // Locked before the provider is used: its release waits for this.
    held.m_hold = m_lifetime.lock();
    if (!held.m_hold)
        QelPKI2Exception::ThrowAndLog(102, L"The provider the key was acquired from has been released");
    HeldHere().push_back(held.m_hold.get());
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
