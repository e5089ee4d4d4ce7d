/*
 * Keeps a PIN in memory and, in the local cache, returns it only to a caller in the logon session
 * that stored it. PinCache forwards each call to a local or a remote cache, whichever Selected
 * picks. In the local cache m_length decides whether a PIN is held, and m_logonSession is recorded
 * by Store and compared in Read.
 */
#include "core/PinCache.h"

#include <cstring>
#include <openssl/crypto.h>

#include "common/CoreResult.h"
#include "core/CoreLog.h"
#include "core/LogonSession.h"

namespace Tarnel {
namespace Core {

LocalPinCache::LocalPinCache(ReaderCardPair* owner) : m_owner(owner), m_length(0), m_logonSession(0)
{
    std::memset(m_pin, 0xFF, sizeof m_pin);
}

LocalPinCache::~LocalPinCache() { Clear(); }

bool LocalPinCache::HasPin() const { return m_length != 0; }

// The callers check that length fits m_pin. Filling with 0xFF first removes the tail of a longer
// previous PIN; it also means that pin must not point into m_pin.
void LocalPinCache::Store(const uint8_t* pin, size_t length)
{
    m_logonSession = GetCurrentLogonId();
    std::memset(m_pin, 0xFF, sizeof m_pin);
    std::memcpy(m_pin, pin, length);
    m_length = static_cast<uint32_t>(length);
}

int LocalPinCache::Write(const uint8_t* pin, size_t length)
{
    if (!pin || length == 0)
        return ERR_INVALID_PARAMETER;
    if (length > kMaxPinLength)
        return ERR_BUFFER_TOO_SMALL;
    Store(pin, length);
    return OK;
}

int LocalPinCache::Rebind(const uint8_t* pin, size_t length)
{
    if (!pin || length == 0)
        return ERR_INVALID_PARAMETER;
    if (length > kMaxPinLength)
        return ERR_BUFFER_TOO_SMALL;
    if (m_length == 0)
        return ERR_PIN_CACHE_EMPTY;
    // Lengths are compared first; CRYPTO_memcmp then takes the same time wherever the bytes
    // differ. A match stores the PIN again, which moves it to the caller's current logon session.
    if (length != m_length || CRYPTO_memcmp(pin, m_pin, length) != 0)
        return ERR_PIN_CACHE_WRONG_PIN;
    Store(pin, length);
    return OK;
}

int LocalPinCache::Read(uint8_t* buffer, size_t* size) const
{
    if (!buffer || !size)
        return ERR_INVALID_PARAMETER;
    // An empty cache has length 0, so it passes here and is reported as empty below.
    if (*size < m_length)
        return ERR_BUFFER_TOO_SMALL;
    if (m_length == 0)
        return ERR_PIN_CACHE_EMPTY;
    const uint64_t caller = GetCurrentLogonId();
    // 0 stands for an unknown session, so two zeros do not count as a match.
    if (caller == 0 || m_logonSession == 0 || caller != m_logonSession)
        return ERR_PIN_CACHE_ACCESS_DENIED;
    std::memcpy(buffer, m_pin, m_length);
    *size = m_length;
    return OK;
}

void LocalPinCache::Clear()
{
    // The cleanse cannot be optimised away; the fill after it restores the pattern the constructor
    // sets.
    OPENSSL_cleanse(m_pin, sizeof m_pin);
    std::memset(m_pin, 0xFF, sizeof m_pin);
    m_length = 0;
    m_logonSession = 0;
}

PinCache::PinCache(ReaderCardPair* owner)
    : m_local(std::make_unique<LocalPinCache>(owner)), m_remote(std::make_unique<RemotePinCache>(owner))
{
}

// The moved-from object is left with null caches, which is why the methods test Selected() before
// using it.
PinCache::PinCache(PinCache&& other) noexcept
    : m_local(std::move(other.m_local)), m_remote(std::move(other.m_remote)), m_remoteSelected(other.m_remoteSelected)
{
}

PinCache::~PinCache() = default;

PinCacheBase* PinCache::Selected() const
{
    return m_remoteSelected ? static_cast<PinCacheBase*>(m_remote.get()) : m_local.get();
}

int PinCache::Read(uint8_t* buffer, size_t* size) const
{
    CoreLogInfo(GetCoreLogTarget(), "PinCache::Read(0x%lX, %d)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)),
                size ? static_cast<int>(*size) : 0);
    const int rv = Selected() ? Selected()->Read(buffer, size) : ERR_INVALID_PARAMETER;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(rv), "PinCache::Read() => %s, *size=%d", CoreResultName(rv),
                   size ? static_cast<int>(*size) : 0);
    return rv;
}

int PinCache::Write(const uint8_t* pin, size_t length)
{
    CoreLogInfo(GetCoreLogTarget(), "PinCache::Write(-, -)");
    const int rv = Selected() ? Selected()->Write(pin, length) : ERR_INVALID_PARAMETER;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(rv), "PinCache::Write() => %s", CoreResultName(rv));
    return rv;
}

int PinCache::Rebind(const uint8_t* pin, size_t length)
{
    return Selected() ? Selected()->Rebind(pin, length) : ERR_INVALID_PARAMETER;
}

void PinCache::Clear()
{
    if (Selected())
        Selected()->Clear();
    CoreLogInfo(GetCoreLogTarget(), "PinCache::Clear()");
}

bool PinCache::HasPin() const { return Selected() && Selected()->HasPin(); }

} // namespace Core
} // namespace Tarnel
