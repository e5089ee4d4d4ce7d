/*
 * Keeps the core objects of the module under handles and fills itself from the card's records. The
 * loaders walk the record lists of the reader-card pair, build an object per usable record, set
 * its attribute block and pass it to AddLoaded, which also marks the kind as loaded. The list owns
 * what it holds: RemoveAll deletes the objects, while Detach gives one back to the caller. One
 * recursive mutex guards the entries, and the objects have locks of their own that a lookup can
 * take for its caller.
 */
#include "objects/CoreObjectList.h"

#include <memory>
#include <new>

#include "common/CoreResult.h"
#include "core/CardCertificate.h"
#include "core/CardFileStorage.h"
#include "core/CardPublicKey.h"
#include "core/CardRecords.h"
#include "core/Certificate.h"
#include "core/EccPublicKey.h"
#include "core/ReaderCardPair.h"
#include "core/RsaPublicKey.h"
#include "logging/Pkcs11Log.h"
#include "objects/AsymPrivateKey.h"
#include "objects/AttributeBlock.h"
#include "objects/FileStorage.h"

namespace Tarnel {
namespace Core {

namespace {

constexpr uint32_t kKeyEsign = 0x80;
constexpr uint32_t kKeyApplication = 0x40;
constexpr uint32_t kKeySignature = 0x10;
constexpr uint32_t kKeyEllipticCurve = 0x200;
constexpr uint32_t kFilePrivate = 0x02;
constexpr uint32_t kFileExcluded = 0x04;

// The uses a key record's flags mark: an eSign key, an application key,
// and for both (an application key only when it signs) no encryption or
// decryption, `cipher` being the key half's one.
void TakeKeyFlags(AttributeBlock& block, uint32_t flags, bool& cipher)
{
    // The parameter cipher refers to a member of the same block, encrypt for a public key and
    // decrypt for a private one. Flags 0x80 clear it, 0x40 alone leaves it set, and 0x50 clears
    // it.
    if (flags & kKeyEsign) {
        block.esign = true;
        cipher = false;
    }
    if (flags & kKeyApplication) {
        block.application = true;
        if (flags & kKeySignature)
            cipher = false;
    }
}

} // namespace

CoreObjectList::~CoreObjectList()
{
    RemoveAll();
}

uint32_t CoreObjectList::GetCount() const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return Base::Count();
}

bool CoreObjectList::Contains(uint32_t handle) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return Base::Contains(handle);
}

uint32_t CoreObjectList::Add(CoreObject* const& object)
{
    // A null object is refused, so code that walks the list may use its entries without a test.
    // The result 0 means that nothing was added, and the object then still belongs to the caller.
    if (object == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return Base::Add(object);
}

void CoreObjectList::Remove(uint32_t handle)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Base::Remove(handle);
}

CoreObject* CoreObjectList::Detach(uint32_t handle)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    CoreObject** found = Base::GetById(handle);
    if (found == nullptr)
        return nullptr;
    // The pointer is copied out first, because found points at the list's own entry, which the
    // next call removes.
    CoreObject* object = *found;
    Base::Remove(handle);
    return object;
}

void CoreObjectList::RemoveAll()
{
    // The objects are gathered under the list's mutex but deleted after its release. Otherwise a
    // thread that holds an object's lock and calls the list would wait for this one, while this
    // one waits for that object.
    std::vector<CoreObject*> objects;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        uint32_t handle = 0;
        for (CoreObject** object = Base::GetFirst(&handle); object != nullptr; object = Base::GetNext(&handle))
            objects.push_back(*object);
        Base::Clear();
    }
    // A holder of an object's lock finishes with it first; the list stays
    // usable meanwhile.
    for (CoreObject* object : objects) {
        object->Lock();
        delete object;
    }
}

uint32_t CoreObjectList::GetHandleAt(uint32_t index) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return Base::GetIdAt(index);
}

// Turns a list entry into the object itself, null when there was no entry. Callers hold mutex_
// around this, so the object cannot leave the list between being found and being locked. With lock
// set the object is returned locked, and releasing it is up to the caller.
CoreObject* CoreObjectList::Hand(CoreObject** found, bool lock)
{
    if (found == nullptr)
        return nullptr;
    if (lock)
        (*found)->Lock();
    return *found;
}

CoreObject* CoreObjectList::GetFirstObject(uint32_t& handle, bool lock)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return Hand(Base::GetFirst(&handle), lock);
}

CoreObject* CoreObjectList::GetLastObject(uint32_t& handle, bool lock)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return Hand(Base::GetLast(&handle), lock);
}

// The handle is the position of the walk and is kept by the caller. The mutex is held for one step
// only, so other threads may change the list between two steps.
CoreObject* CoreObjectList::GetNextObject(uint32_t& handle, bool lock)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return Hand(Base::GetNext(&handle), lock);
}

CoreObject* CoreObjectList::GetPrevObject(uint32_t& handle, bool lock)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return Hand(Base::GetPrev(&handle), lock);
}

CoreObject* CoreObjectList::GetObjectAt(uint32_t index, bool lock)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return Hand(Base::GetAt(index), lock);
}

CoreObject* CoreObjectList::FindObject(uint32_t handle, bool lock)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return Hand(Base::GetById(handle), lock);
}

uint32_t CoreObjectList::FindObjectHandle(const CoreObject* object) const
{
    if (object == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // The base list's walking calls are not const; the cast serves them, and nothing is changed
    // here.
    auto& self = const_cast<CoreObjectList&>(*this);
    uint32_t handle = 0;
    // Compares addresses without touching the object, at the cost of a walk through the list.
    for (CoreObject** value = self.Base::GetFirst(&handle); value != nullptr; value = self.Base::GetNext(&handle))
        if (*value == object)
            return handle;
    return 0;
}

// The result is a snapshot: once the mutex is released an object may go, so a handle has to be
// looked up again before use.
std::vector<uint32_t> CoreObjectList::Handles() const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    auto& self = const_cast<CoreObjectList&>(*this);
    std::vector<uint32_t> handles;
    uint32_t handle = 0;
    for (CoreObject** value = self.Base::GetFirst(&handle); value != nullptr; value = self.Base::GetNext(&handle))
        handles.push_back(handle);
    return handles;
}

// Takes over the object in both outcomes: on failure it is deleted here, so the caller must not
// use or free it after a false.
bool CoreObjectList::AddLoaded(CoreObject* object, LoadedKind kind)
{
    if (Add(object) == 0) {
        delete object;
        return false;
    }
    // Set by a successful add only. A kind for which the card offered no usable object stays
    // unmarked, and its records are read again on the next call.
    loaded_[kind] = true;
    return true;
}

int CoreObjectList::NewPublicKey(ReaderCardPair& pair, CardPublicKeyRecord& record, AsymPublicKey*& key)
{
    // The caller has three outcomes to tell apart: OK with a key, OK with null for a record to be
    // skipped, and an error that ends the loading. Setting null first makes the early returns with
    // OK mean a skip.
    key = nullptr;
    const CardPublicKey* cardKey = pair.GetCardPublicKey(&record, false);
    if (cardKey == nullptr)
        return OK;
    std::unique_ptr<AsymPublicKey> made;
    if (dynamic_cast<const CardPublicKeyECC*>(cardKey) != nullptr)
        made.reset(new (std::nothrow) EccPublicKey());
    else
        made.reset(new (std::nothrow) RsaPublicKey());
    if (!made)
        return ERR_NO_MEMORY;
    // A key that cannot be loaded is a skip as well, and the unique_ptr frees the object.
    if (made->LoadFromCardPublicKey(cardKey) != OK)
        return OK;
    made->SetCardObjectId(record.GetObjectId());
    AttributeBlock block;
    block.token = block.exportable = block.encrypt = block.verify = true;
    // Runs after the defaults are set, because it only takes the encryption right away and never
    // grants it.
    TakeKeyFlags(block, record.common.flags, block.encrypt);
    SetAttributes(*made, block);
    key = made.release();
    return OK;
}

// Builds the key from the record alone, without asking the card for key data, so null can only
// mean that memory is short. The curve flag of the record chooses the class, whereas NewPublicKey
// goes by the type of the card's key.
AsymPrivateKey* CoreObjectList::NewPrivateKey(const CardPrivateKeyRecord& record)
{
    const uint32_t flags = record.common.flags;
    // The two classes are siblings, so one branch is cast to their common base to give the
    // conditional a single type.
    AsymPrivateKey* key = (flags & kKeyEllipticCurve)
                              ? static_cast<AsymPrivateKey*>(new (std::nothrow) EccPrivateKey(record.GetObjectId()))
                              : new (std::nothrow) RsaPrivateKey(record.GetObjectId());
    if (key == nullptr)
        return nullptr;
    AttributeBlock block;
    block.token = block.isPrivate = block.decrypt = block.sign = true;
    TakeKeyFlags(block, flags, block.decrypt);
    SetAttributes(*key, block);
    return key;
}

// Stops at the first kind that fails and returns its error; the kinds added before stay in the
// list. A kind marked as loaded is passed over, so a second call adds no duplicates of it.
int CoreObjectList::AddAllFromCard(ReaderCardPair* pair)
{
    int result = AddAllCertificateFromCard(pair);
    if (result == OK)
        result = AddAllPublicKeyFromCard(pair);
    if (result == OK)
        result = AddAllPrivateKeyFromCard(pair);
    if (result == OK)
        result = AddAllFileStorageFromCard(pair);
    return result;
}

int CoreObjectList::AddAllCertificateFromCard(ReaderCardPair* pair)
{
    if (pair == nullptr)
        return ERR_INVALID_PARAMETER;
    if (loaded_[Certificates])
        return OK;
    List<CardCertificateRecord>* list = pair->GetCertificateList(false);
    // No list at all is an error, while an empty list ends in OK with nothing added.
    if (list == nullptr)
        return ERR_OPERATION_FAILED;
    uint32_t id = 0;
    for (CardCertificateRecord* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id)) {
        const CardCertificate* bytes = pair->GetCardCertificate(record, false);
        // One unreadable certificate costs a warning and not the whole load. A certificate that
        // was read but cannot be taken over below does end the load with its error.
        if (bytes == nullptr) {
            Pkcs11::LogPkcs11(2, "CoreObjectList::AddAllCertificateFromCard: nepodarilo se nacist certifikat z "
                                 "CardCertificateRecord, certifikat preskakuji");
            continue;
        }
        auto* certificate = new (std::nothrow) Certificate();
        if (certificate == nullptr)
            return ERR_NO_MEMORY;
        // The id stored is the record's object id, not the walking variable id, which is only a
        // position in the list.
        const int result = certificate->LoadFromCardRecord(record->GetObjectId(), bytes->Data(), bytes->Length());
        if (result != OK) {
            delete certificate;
            return result;
        }
        AttributeBlock block;
        block.token = block.exportable = true;
        SetAttributes(*certificate, block);
        if (!AddLoaded(certificate, Certificates))
            return ERR_NO_MEMORY;
    }
    return OK;
}

int CoreObjectList::AddAllPublicKeyFromCard(ReaderCardPair* pair)
{
    if (pair == nullptr)
        return ERR_INVALID_PARAMETER;
    if (loaded_[PublicKeys])
        return OK;
    List<CardPublicKeyRecord>* list = pair->GetPublicKeyList(false);
    if (list == nullptr)
        return ERR_OPERATION_FAILED;
    uint32_t id = 0;
    for (CardPublicKeyRecord* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id)) {
        AsymPublicKey* key = nullptr;
        const int result = NewPublicKey(*pair, *record, key);
        if (result != OK)
            return result;
        // OK without a key is NewPublicKey's sign for a record to skip.
        if (key == nullptr) {
            Pkcs11::LogPkcs11(2, "CoreObjectList::AddAllPublicKeyFromCard: nepodarilo se nacist verejny klic z "
                                 "CardPublicKeyRecord, klic preskakuji");
            continue;
        }
        if (!AddLoaded(key, PublicKeys))
            return ERR_NO_MEMORY;
    }
    return OK;
}

int CoreObjectList::AddAllPrivateKeyFromCard(ReaderCardPair* pair)
{
    if (pair == nullptr)
        return ERR_INVALID_PARAMETER;
    if (loaded_[PrivateKeys])
        return OK;
    List<CardPrivateKeyRecord>* list = pair->GetPrivateKeyList(false);
    if (list == nullptr)
        return ERR_OPERATION_FAILED;
    uint32_t id = 0;
    for (CardPrivateKeyRecord* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id)) {
        AsymPrivateKey* key = NewPrivateKey(*record);
        if (key == nullptr)
            return ERR_NO_MEMORY;
        if (!AddLoaded(key, PrivateKeys))
            return ERR_NO_MEMORY;
    }
    return OK;
}

int CoreObjectList::AddAllFileStorageFromCard(ReaderCardPair* pair)
{
    if (pair == nullptr)
        return ERR_INVALID_PARAMETER;
    if (loaded_[FileStorages])
        return OK;
    List<CardFileStorageRecord>* list = pair->GetFileStorageList(false);
    if (list == nullptr)
        return ERR_OPERATION_FAILED;
    uint32_t id = 0;
    for (CardFileStorageRecord* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id)) {
        const uint32_t flags = record->common.flags;
        // Either mark is enough to leave the file out, and this happens before its data is asked
        // for and without a log line: flags 0x02, 0x04 and 0x06 are all passed over.
        if (flags & (kFilePrivate | kFileExcluded))
            continue;
        const CardFileStorage* data = pair->GetCardFileStorage(record, false);
        if (data == nullptr) {
            // A file the card keeps behind its PIN: the other objects are
            // still offered.
            Pkcs11::LogPkcs11(2, "CoreObjectList::AddAllFileStorageFromCard: nepodarilo se nacist data z "
                                 "CardFileStorageRecord, objekt preskakuji");
            continue;
        }
        auto* storage = new (std::nothrow) FileStorage();
        if (storage == nullptr)
            return ERR_NO_MEMORY;
        storage->SetFileStorage(record->GetObjectId(), data->Data(), data->Length());
        AttributeBlock block;
        block.token = block.exportable = true;
        block.isPrivate = (flags & kFilePrivate) != 0;
        SetAttributes(*storage, block);
        if (!AddLoaded(storage, FileStorages))
            return ERR_NO_MEMORY;
    }
    return OK;
}

} // namespace Core
} // namespace Tarnel
