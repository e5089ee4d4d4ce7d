#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"

#include <common/QelException.h>

#include <algorithm>

namespace QelPKI2Lib {

std::shared_ptr<IPrivateKey> IProvider::KeyCache::FindKey(const WString& name, uint32_t flags) const
{
    QELPKI2_FUNC_SCOPE();
    std::shared_ptr<IPrivateKey> found;
    for (const std::shared_ptr<IPrivateKey>& key : m_keys) {
        try {
            if (key->Equals(name, flags)) {
                found = key;
                break;
            }
        } catch (const qelstd::QelException& e) {
            Log::Warning() << "Some problem occured with one of the key in cache." << e.ToString();
        }
    }
    Log::Debug() << "Key: '" << name << "' with flags: " << flags << (found ? " FOUND" : " NOT FOUND") << " in cache.";
    return found;
}

void IProvider::KeyCache::Add(const std::shared_ptr<IPrivateKey>& key)
{
    QELPKI2_FUNC_SCOPE();
    if (!key)
        return;
    Log::Debug() << "First look if key is already in cache.";
    if (FindKey(key->GetName(), key->GetKeySpec()))
        return;
    Log::Debug() << "Adding key '" << key->GetName() << "' with keyFlags: " << key->GetKeySpec() << " to key cache.";
    m_keys.push_back(key);
}

void IProvider::KeyCache::RemoveKey(const IPrivateKey* key)
{
    QELPKI2_FUNC_SCOPE();
    if (key == nullptr)
        return;
    const size_t before = m_keys.size();
    m_keys.erase(std::remove_if(m_keys.begin(), m_keys.end(),
                                [key](const std::shared_ptr<IPrivateKey>& entry) { return entry.get() == key; }),
                 m_keys.end());
    Log::Debug() << "Deleted " << before - m_keys.size() << " keys from cache.";
}

void IProvider::KeyCache::Assign(KeyList keys)
{
    keys.erase(std::remove(keys.begin(), keys.end(), nullptr), keys.end());
    if (!m_keys.empty())
        Log::Debug() << "Erasing key cache. Cache is considered NOT LOADED!";
    m_keys.clear();
    Log::Debug() << "Assigning " << keys.size() << " keys to cache.";
    m_keys = std::move(keys);
    m_loaded = !m_keys.empty();
    Log::Debug() << "After assign key cache has " << m_keys.size() << " keys and is considered "
                 << (m_loaded ? "LOADED!" : "NOT LOADED!");
}

void IProvider::KeyCache::Erase()
{
    if (!m_keys.empty())
        Log::Debug() << "Erasing key cache. Cache is considered NOT LOADED!";
    m_keys.clear();
    m_loaded = false;
}

void IProvider::KeyCache::Swap(KeyCache& other) noexcept
{
    m_keys.swap(other.m_keys);
    std::swap(m_loaded, other.m_loaded);
}

} // namespace QelPKI2Lib
