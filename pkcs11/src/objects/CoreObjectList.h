// The locked list of the objects of one token: a handle list (handles 1
// to 65535, issued in cyclic order) of core objects that it owns, with a
// lock of its own over its chain and a loaded flag per kind of card object.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/CoreObject.h"
#include "core/List.h"

namespace Tarnel {
namespace Core {

class AsymPrivateKey;
class AsymPublicKey;
class CardPrivateKeyRecord;
class CardPublicKeyRecord;
class ReaderCardPair;

class CoreObjectList : protected List<CoreObject*> {
    using Base = List<CoreObject*>;

public:
    // The kinds of card objects that load separately.
    enum LoadedKind : uint32_t { Certificates, PublicKeys, PrivateKeys, FileStorages, LoadedKindCount };

    CoreObjectList() = default;
    CoreObjectList(const CoreObjectList&) = delete;
    CoreObjectList& operator=(const CoreObjectList&) = delete;
    // Destroys every object the list still holds.
    ~CoreObjectList() override;

    uint32_t GetCount() const;
    bool Contains(uint32_t handle) const override;
    // Takes the object under a new handle; 0 when none is free (the object
    // then stays the caller's).
    uint32_t Add(CoreObject* const& object) override;
    // Drops the handle's node; the object stays whoever holds it.
    void Remove(uint32_t handle) override;
    // Takes the object out; the caller then owns it. Null for an unknown
    // handle.
    CoreObject* Detach(uint32_t handle);
    // Destroys every object.
    void RemoveAll();
    uint32_t GetHandleAt(uint32_t index) const;

    // The getters search under the list's lock; with `lock` set they hand
    // the object out with its own lock entered, for the caller to leave.
    // At the end, and for an unknown handle, none and handle 0.
    CoreObject* GetFirstObject(uint32_t& handle, bool lock);
    CoreObject* GetLastObject(uint32_t& handle, bool lock);
    CoreObject* GetNextObject(uint32_t& handle, bool lock);
    CoreObject* GetPrevObject(uint32_t& handle, bool lock);
    CoreObject* GetObjectAt(uint32_t index, bool lock);
    CoreObject* FindObject(uint32_t handle, bool lock);
    // The object's handle, 0 when the list does not hold it.
    uint32_t FindObjectHandle(const CoreObject* object) const;
    // Every handle, in list order.
    std::vector<uint32_t> Handles() const;

    // Loads the card's certificates, public keys, private keys and public
    // data files, in this order, stopping at the first error. Each kind:
    // 101 without a pair, 0 at once when it is loaded already, 106 when
    // the card gives no record list, 100 when an object cannot be added;
    // its flag is set once an object of its kind has been added.
    int AddAllFromCard(ReaderCardPair* pair);
    int AddAllCertificateFromCard(ReaderCardPair* pair);
    int AddAllPublicKeyFromCard(ReaderCardPair* pair);
    int AddAllPrivateKeyFromCard(ReaderCardPair* pair);
    int AddAllFileStorageFromCard(ReaderCardPair* pair);
    bool IsKindLoaded(LoadedKind kind) const { return kind < LoadedKindCount && loaded_[kind]; }

    // The objects of a public-key and a private-key record, with the
    // attribute block of card objects. A public key the card does not give
    // leaves `key` null (result 0); 100 when memory runs out. The private
    // key is none when memory runs out.
    static int NewPublicKey(ReaderCardPair& pair, CardPublicKeyRecord& record, AsymPublicKey*& key);
    static AsymPrivateKey* NewPrivateKey(const CardPrivateKeyRecord& record);

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

private:
    CoreObject* Hand(CoreObject** found, bool lock);
    // Adds a loaded object of a kind; false (the object destroyed) when
    // no handle is free.
    bool AddLoaded(CoreObject* object, LoadedKind kind);

    mutable std::recursive_mutex mutex_;
    bool loaded_[LoadedKindCount] = {};
};

} // namespace Core
} // namespace Tarnel
