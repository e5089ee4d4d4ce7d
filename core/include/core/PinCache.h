// One PIN kept in process memory, bound to the logon session of the caller
// that stored it: a caller of another session cannot read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Tarnel {
namespace Core {

class ReaderCardPair;

class PinCacheBase {
public:
    virtual ~PinCacheBase() = default;
    virtual bool HasPin() const = 0;
    virtual int Write(const uint8_t* pin, size_t length) = 0;
    virtual int Rebind(const uint8_t* pin, size_t length) = 0;
    virtual int Read(uint8_t* buffer, size_t* size) const = 0;
    virtual void Clear() = 0;
};

class LocalPinCache : public PinCacheBase {
public:
    static constexpr size_t kMaxPinLength = 16;

    explicit LocalPinCache(ReaderCardPair* owner);
    ~LocalPinCache() override;
    LocalPinCache(const LocalPinCache&) = delete;
    LocalPinCache& operator=(const LocalPinCache&) = delete;

    bool HasPin() const override;
    int Write(const uint8_t* pin, size_t length) override;
    int Rebind(const uint8_t* pin, size_t length) override;
    int Read(uint8_t* buffer, size_t* size) const override;
    void Clear() override;

    // The reader-card pair that created the cache (kept, never used here).
    ReaderCardPair* Owner() const { return m_owner; }

private:
    void Store(const uint8_t* pin, size_t length);

    ReaderCardPair* m_owner;
    uint8_t m_pin[kMaxPinLength];
    uint32_t m_length;
    uint64_t m_logonSession;
};

class RemotePinCache : public LocalPinCache {
public:
    using LocalPinCache::LocalPinCache;
};

// The front the reader-card pair owns: every call goes to the local cache
// (nothing selects the remote one).
class PinCache {
public:
    explicit PinCache(ReaderCardPair* owner = nullptr);
    PinCache(PinCache&& other) noexcept;
    PinCache& operator=(PinCache&&) = delete;
    virtual ~PinCache();

    int Read(uint8_t* buffer, size_t* size) const;
    int Write(const uint8_t* pin, size_t length);
    int Rebind(const uint8_t* pin, size_t length);
    void Clear();
    bool HasPin() const;

private:
    PinCacheBase* Selected() const;

    std::unique_ptr<LocalPinCache> m_local;
    std::unique_ptr<RemotePinCache> m_remote;
    bool m_remoteSelected = false;
};

} // namespace Core
} // namespace Tarnel
