/*
 * Finds, describes and deletes key containers on a card through the Tarnel core. A handle joins
 * this object to a record in the core's container list, and Record checks it against the current
 * list before the record is read. The lookups by certificate, public key or file produce such
 * handles. The deletions made through the core carry object identifiers across steps that may
 * replace the records, and look the record up again afterwards. DeleteObjectContainer instead
 * leaves the work to the PKCS#11 module.
 */
#include "certmgr/extensions/starcos/ContainerUtils.h"

#include <sstream>
#include <vector>

#include "certmgr/DynamicLibrary.h"
#include "certmgr/Object.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/extensions/starcos/CardScopes.h"
#include "certmgr/extensions/starcos/CoreObjectAttribute.h"
#include "certmgr/extensions/starcos/FileStorage.h"
#include "certmgr/extensions/starcos/TarnelAuthenticator.h"
#include "common/CoreResult.h"
#include "core/CardRecords.h"
#include "core/CoreObject.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

// The record of that card object id in a list, or null.
template <class Record>
Record* RecordOfObject(Tarnel::Core::List<Record>* list, uint32_t objectId)
{
    // The cursor of the walk: GetFirst sets it and GetNext moves on from it. A null list ends the
    // loop at once, so GetNext is not reached without a list.
    uint32_t id = 0;
    for (Record* record = list ? list->GetFirst(&id) : nullptr; record; record = list->GetNext(&id)) {
        // Entries with record number 0 are passed over even if their identifier matches.
        if (record->recordNumber != 0 && record->GetObjectId() == objectId)
            return record;
    }
    return nullptr;
}

// The container of an object's record; the texts of a missing record and of
// a missing container.
template <class Record, class FindContainer>
Tarnel::Core::CardContainerRecord* ContainerOfRecord(Record* record, FindContainer findContainer,
                                                     const wchar_t* noContainer)
{
    // The record comes straight from RecordOfObject, so null means the object is not in the card's
    // list. That is reported differently from an object that exists but has no container.
    if (!record)
        throw Exceptions::InvalidArgument(0, L"Object not found on card", 0, L"obj");
    Tarnel::Core::CardContainerRecord* container = findContainer(record);
    if (!container)
        throw Exceptions::ContainerNotFound(0, noContainer);
    return container;
}

} // namespace

ContainerUtils::ContainerUtils(Card* card) : Extension<Card>(card)
{
    if (!TarnelBase::Of(card))
        throw Exceptions::InvalidArgument(0, L"Reader Is not managed using TarnelCore", 0, L"card");
    // C_DeleteContainer is not part of the PKCS#11 standard and so has no place in the function
    // list; it is fetched from the library by name.
    deleteContainer_ = reinterpret_cast<DeleteContainerFn>(
        card->GetReader()->GetModule()->GetLibrary().GetFunction("C_DeleteContainer"));
}

ContainerUtils::~ContainerUtils() = default;

LockedPair ContainerUtils::FetchPair() { return TarnelBase::PairOf(GetTarget()); }

Tarnel::Core::CardContainerRecord* ContainerUtils::Record(Tarnel::Core::ReaderCardPair* pair,
                                                          const ContainerHandle& container)
{
    // The cast alone does not touch the record. Its address is first looked up in the list,
    // because a handle from an earlier reading may point at a record that is gone.
    auto* record = static_cast<Tarnel::Core::CardContainerRecord*>(container.record);
    auto* list = pair->GetContainerList(false);
    // Refuses a handle from another ContainerUtils, one without a record, and one whose address
    // the current list does not know (IdOf gives 0).
    if (container.utils != this || !record || !list || list->IdOf(record) == 0)
        throw Exceptions::InvalidArgument(0, L"Container handle not issued by the current listing", 0,
                                          L"container");
    return record;
}

std::wstring ContainerUtils::GetName(const ContainerHandle& container)
{
    // The temporary LockedPair lives until the end of the statement, so it is still held while the
    // label is read from the record.
    return Record(FetchPair().get(), container)->GetLabel();
}

uint32_t ContainerUtils::GetId(const ContainerHandle& container)
{
    return Record(FetchPair().get(), container)->GetObjectId();
}

int64_t ContainerUtils::GetCreationTime(const ContainerHandle& container)
{
    // The record keeps the time as fourteen digits, day first: "24122023153000" is 24 December
    // 2023, 15:30:00 local time. Any other length or a non-digit makes LocalTimeOf throw
    // InternalError.
    return LocalTimeOf(Record(FetchPair().get(), container)->common.creationTime);
}

void ContainerUtils::DeleteContainer(const ContainerHandle& container)
{
    TarnelAuthenticator& authenticator = TarnelAuthenticator::Require(GetTarget());
    LockedPair pair = FetchPair();
    // Read before the login, while the handle's record is known to be current; only the identifier
    // is used after it.
    const uint32_t objectId = Record(pair.get(), container)->GetObjectId();
    CardLoginScope login =
        authenticator.Authenticate(std::move(pair), CoreAuthCode::UserPIN, DialogVerify, DialogUserPIN);
    // Found again: the login may have made the core read its records anew.
    Tarnel::Core::CardContainerRecord* record = RecordOfObject(login.Pair()->GetContainerList(false), objectId);
    if (!record)
        throw Exceptions::ContainerNotFound(0, L"Couldn't find container record for the container handle");
    CheckCoreResult(login.Pair()->DeleteContainer(record, true, false), "ReaderCardPair::DeleteContainer",
                    CoreAuthCode::UserPIN);
}

ContainerUtils::ContainerHandle ContainerUtils::GetContainerForObject(const Object& object)
{
    const ObjectClass::Class objectClass = object.Class.GetValue();
    if (objectClass != ObjectClass::Class::Certificate && objectClass != ObjectClass::Class::PublicKey)
        throw Exceptions::NotImplemented(0, L"Geting container for object types other than pubkey and cert is not supported",
                                         L"ContainerUtils::GetContainerForObject");
    const bool certificate = objectClass == ObjectClass::Class::Certificate;
    Tarnel::Core::CoreObject* core = GetCoreObject(GetTarget(), object);
    // The kind must fit the class, because the identifier is next looked up in the list of that
    // class alone and would otherwise be sought among the wrong records.
    if (core->GetKind() != (certificate ? Tarnel::Core::CoreObject::KindCertificate : Tarnel::Core::CoreObject::KindKey))
        throw Exceptions::InternalError(0, L"CoreObject is of incorrect type");
    LockedPair pair = FetchPair();
    // A plain pointer for the lambdas to capture; pair keeps the lock until the function returns.
    Tarnel::Core::ReaderCardPair* held = pair.get();
    Tarnel::Core::CardContainerRecord* container =
        certificate ? ContainerOfRecord(
                          RecordOfObject(held->GetCertificateList(false), core->GetCardObjectId()),
                          [held](Tarnel::Core::CardCertificateRecord* r) { return held->FindContainerOfCertificate(r); },
                          L"Couldn't find container record for certificate record")
                    : ContainerOfRecord(
                          RecordOfObject(held->GetPublicKeyList(false), core->GetCardObjectId()),
                          [held](Tarnel::Core::CardPublicKeyRecord* r) { return held->FindContainerOfPublicKey(r); },
                          L"Couldn't find container record for public key record");
    return ContainerHandle{this, container};
}

ContainerUtils::ContainerHandle ContainerUtils::GetContainerForFile(const FileStorage::FileHandle& file)
{
    // The cast gives null both for a handle without a storage and for one from another kind of
    // file storage, and both are refused.
    auto* storage = dynamic_cast<Starcos::FileStorage*>(file.storage);
    if (!storage)
        throw Exceptions::InvalidArgument(0, L"fileHandle.GetStorage() == nullptr", 0, L"fileHandle");
    // GetContainerId checks the file handle and fetches the pair for itself; it has released it
    // again by the time the next line fetches it here.
    const uint32_t containerId = storage->GetContainerId(file);
    LockedPair pair = FetchPair();
    auto* container = RecordOfObject(pair->GetContainerList(false), containerId);
    if (!container)
        throw Exceptions::ContainerNotFound(
            0, L"Couldn't find container record for the container ID specified in the file handle");
    return ContainerHandle{this, container};
}

// Tries each container whose identifier is not reserved and returns how many were deleted, without
// a login of its own. Containers that are not empty are left alone: results of OK, not empty, OK
// give 2. Any other error stops the loop and is thrown, so the count of those already deleted is
// then lost.
uint32_t ContainerUtils::DeleteContainers()
{
    CardOpenScope open(FetchPair());
    Tarnel::Core::ReaderCardPair* pair = open.Pair();
    // By identifier: a deletion may make the core read its records anew.
    std::vector<uint32_t> candidates;
    auto* list = pair->GetContainerList(false);
    if (!list)
        ThrowIfCardMissing(pair);
    uint32_t id = 0;
    for (auto* record = list ? list->GetFirst(&id) : nullptr; record; record = list->GetNext(&id)) {
        if (record->recordNumber != 0 && !Tarnel::Core::IsReservedObjectId(record->GetObjectId()))
            candidates.push_back(record->GetObjectId());
    }
    uint32_t deleted = 0;
    int32_t result = Tarnel::Core::OK;
    for (uint32_t objectId : candidates) {
        // Looked up anew in each round, and an identifier no longer in the list is skipped without
        // counting.
        auto* record = RecordOfObject(pair->GetContainerList(false), objectId);
        if (!record)
            continue;
        result = pair->DeleteContainer(record, false, false);
        if (result == Tarnel::Core::OK)
            ++deleted;
        else if (result != Tarnel::Core::ERR_CARD_CONTAINER_NOT_EMPTY)
            break;
    }
    // Holds the outcome of the last attempt only. If the last container was merely not empty, that
    // must not be thrown as a failure: OK followed by not empty returns 1.
    if (result != Tarnel::Core::ERR_CARD_CONTAINER_NOT_EMPTY)
        CheckCoreResult(result, "ReaderCardPair::DeleteContainer", CoreAuthCode::UserPIN);
    return deleted;
}

void ContainerUtils::DeleteObjectContainer(const Object* object)
{
    if (!object)
        throw Exceptions::InvalidArgument(0, L"Object == nullptr", CKR_OBJECT_HANDLE_INVALID, L"obj");
    if (!GetTarget()->GetReader())
        throw Exceptions::CardError(0, std::wstring(), CKR_TOKEN_NOT_PRESENT); // the session is gone
    // Goes by the object's handle in the card's session, so no container handle or record is
    // involved and the module finds the container.
    CK_RV rv = deleteContainer_(GetTarget()->GetSession().GetHandle(), object->GetHandle());
    Exceptions::CheckResult(rv, true, "C_DeleteContainer");
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
