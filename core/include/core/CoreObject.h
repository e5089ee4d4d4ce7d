// The root of the core's hashes, keys and certificates: a kind, an
// attribute area that the card drivers use, the id of the card record the
// object came from, and a lock for the card drivers (the core never takes it).
#pragma once

#include <cstdint>
#include <atomic>
#include <mutex>
#include <thread>

namespace Tarnel {
namespace Core {

class CoreObject {
public:
    static constexpr uint32_t KindHash = 0;
    static constexpr uint32_t KindKey = 1;
    static constexpr uint32_t KindCertificate = 2;
    static constexpr uint32_t AttributeAreaSize = 80;
    static constexpr uint32_t AttributeFlagCount = 8;

    CoreObject(const CoreObject&) = delete;
    CoreObject& operator=(const CoreObject&) = delete;
    // Releases the lock as often as it is still held.
    virtual ~CoreObject() = 0;

    uint32_t GetKind() const { return kind_; }

    // The 80-byte area: eight flag bytes (index 0 to 7), then an object
    // identifier of up to 64 bytes and its 32-bit length for the PKCS#11
    // module. Zero at construction.
    uint8_t* GetAttributeArea() { return attributes_; }
    const uint8_t* GetAttributeArea() const { return attributes_; }
    bool GetAttributeFlag(uint32_t index) const;
    void SetAttributeFlag(uint32_t index, bool value);
    void ClearAttributes();

    uint32_t GetCardObjectId() const { return cardObjectId_; }
    void SetCardObjectId(uint32_t id) { cardObjectId_ = id; }

    // A recursive lock with a depth counter, for the card drivers. Unlock
    // from a thread that does not hold the lock changes nothing and answers
    // false.
    void Lock();
    bool Unlock();
    uint32_t GetLockDepth() const { return lockDepth_; }

protected:
    explicit CoreObject(uint32_t kind);

private:
    uint32_t kind_;
    uint8_t attributes_[AttributeAreaSize];
    uint32_t cardObjectId_;
    std::recursive_mutex lock_;
    std::atomic<std::thread::id> owner_;
    std::atomic<uint32_t> lockDepth_;
};

} // namespace Core
} // namespace Tarnel
