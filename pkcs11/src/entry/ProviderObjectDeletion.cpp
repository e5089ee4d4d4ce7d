// Objects deleted from the card: one certificate, key half or data file
// (a personal container left empty goes with it), or a whole container.
#include <vector>

#include "common/CoreResult.h"
#include "core/CardRecords.h"
#include "core/ReaderCardPair.h"
#include "entry/CardWork.h"
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/Pkcs11Log.h"
#include "objects/AttributeBlock.h"
#include "objects/ObjectKinds.h"
#include "objects/Pkcs11ObjectList.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

constexpr uint32_t kCertRoot = 0x08;
constexpr uint32_t kCertPartner = 0x20;
constexpr uint32_t kCertNoContainer = 0x80;

bool IsUserState(CK_STATE state)
{
    return state == CKS_RO_USER_FUNCTIONS || state == CKS_RW_USER_FUNCTIONS;
}

// The card container of a certificate or RSA key; none for other objects.
Core::CardContainerRecord* ContainerOf(const Core::CoreObject& object, Core::CardRecord* record,
                                       Core::ReaderCardPair& pair)
{
    if (record == nullptr)
        return nullptr;
    if (IsCertificate(object))
        return pair.FindContainerOfCertificate(static_cast<Core::CardCertificateRecord*>(record));
    if (KeyTypeOf(object) == Core::Key::TypeRsaPublic)
        return pair.FindContainerOfPublicKey(static_cast<Core::CardPublicKeyRecord*>(record));
    if (KeyTypeOf(object) == Core::Key::TypeRsaPrivate)
        return pair.FindContainerOfPrivateKey(static_cast<Core::CardPrivateKeyRecord*>(record));
    return nullptr;
}

// Deletes the container when nothing is left in it.
CK_RV DeleteContainerIfEmpty(Core::ReaderCardPair& pair, Core::CardContainerRecord* container)
{
    const int32_t counts[] = {pair.FindCertificates(container, 0, nullptr), pair.FindPublicKeys(container, 0, nullptr),
                              pair.FindPrivateKeys(container, 0, nullptr),
                              pair.FindFileStorages(container, 0, nullptr)};
    for (int32_t count : counts) {
        if (count < 0)
            return CKR_FUNCTION_FAILED;
        if (count > 0)
            return CKR_OK;
    }
    const int32_t result = pair.DeleteContainer(container, false, false);
    if (result != Core::OK) {
        LogPkcs11(1, "Pkcs11Provider::C_DestroyObject():DeleteContainer(): chyba 0x%X", static_cast<unsigned>(result));
        return CKR_FUNCTION_FAILED;
    }
    LogPkcs11(3, "Pkcs11Provider::C_DestroyObject(): prazdny kontejner smazan");
    return CKR_OK;
}

// The card part of deleting one token object (card open and logged in).
CK_RV DeleteFromCard(const Core::CoreObject& object, Core::ReaderCardPair& pair)
{
    Core::CardRecord* record = Pkcs11ObjectList::RecordOf(object, pair);
    Core::CardContainerRecord* container = ContainerOf(object, record, pair);
    int32_t result = Core::OK;
    if (IsCertificate(object)) {
        auto* certificate = static_cast<Core::CardCertificateRecord*>(record);
        if (record == nullptr || (container == nullptr && (record->common.flags & kCertNoContainer) == 0)) {
            LogPkcs11(1, "Pkcs11Provider::C_DestroyObject(): chyba pri dohledani zaznamu objektu / kontejneru");
            return CKR_FUNCTION_FAILED;
        }
        const bool personal = (record->common.flags & (kCertRoot | kCertPartner)) == 0;
        result = pair.DeleteCertificate(certificate);
        if (result != Core::OK) {
            LogPkcs11(1, "Pkcs11Provider::C_DestroyObject():DeleteCertificate(): chyba 0x%X",
                      static_cast<unsigned>(result));
            return CKR_FUNCTION_FAILED;
        }
        LogPkcs11(3, "Pkcs11Provider::C_DestroyObject(): certifikat smazan");
        return personal && container != nullptr ? DeleteContainerIfEmpty(pair, container) : CKR_OK;
    }
    if (IsFileStorage(object)) {
        if (record == nullptr) {
            LogPkcs11(1, "Pkcs11Provider::C_DestroyObject(): chyba pri dohledani zaznamu objektu");
            return CKR_FUNCTION_FAILED;
        }
        result = pair.DeleteFileStorage(static_cast<Core::CardFileStorageRecord*>(record));
        if (result != Core::OK) {
            LogPkcs11(1, "Pkcs11Provider::C_DestroyObject():DeleteFileStorage(): chyba 0x%X",
                      static_cast<unsigned>(result));
            return CKR_FUNCTION_FAILED;
        }
        LogPkcs11(3, "Pkcs11Provider::C_DestroyObject(): datafile smazan");
        return CKR_OK;
    }
    if (!IsRsaKey(object)) {
        LogPkcs11(1, "Pkcs11Provider::C_DestroyObject(): mazani objektu tohoto typu (0x%X) neni implementovano",
                  static_cast<unsigned>(Pkcs11ObjectList::GetPkcs11KeyClass(object)));
        return CKR_FUNCTION_FAILED;
    }
    if (record == nullptr || container == nullptr) {
        LogPkcs11(1, "Pkcs11Provider::C_DestroyObject(): chyba pri dohladani zaznamu objektu / kontejneru");
        return CKR_FUNCTION_FAILED;
    }
    const bool isPublic = KeyTypeOf(object) == Core::Key::TypeRsaPublic;
    result = isPublic ? pair.DeleteKeyPair(nullptr, static_cast<Core::CardPublicKeyRecord*>(record))
                      : pair.DeleteKeyPair(static_cast<Core::CardPrivateKeyRecord*>(record), nullptr);
    if (result != Core::OK) {
        LogPkcs11(1, "Pkcs11Provider::C_DestroyObject():DeleteKeyPair(): chyba 0x%X", static_cast<unsigned>(result));
        return CKR_FUNCTION_FAILED;
    }
    LogPkcs11(3, isPublic ? "Pkcs11Provider::C_DestroyObject(): public klic smazan"
                          : "Pkcs11Provider::C_DestroyObject(): private klic smazan");
    return DeleteContainerIfEmpty(pair, container);
}

} // namespace

CK_RV Pkcs11Provider::C_DestroyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject)
{
    LogPkcs11(3, "Pkcs11Provider::C_DestroyObject(0x%X, 0x%X)", static_cast<unsigned>(hSession),
              static_cast<unsigned>(hObject));
    return DeleteTokenObject("C_DestroyObject", hSession, hObject, false);
}

CK_RV Pkcs11Provider::C_DeleteContainer(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject)
{
    LogPkcs11(3, "Pkcs11Provider::C_DeleteContainer(0x%X, 0x%X)", static_cast<unsigned>(hSession),
              static_cast<unsigned>(hObject));
    return DeleteTokenObject("C_DeleteContainer", hSession, hObject, true);
}

CK_RV Pkcs11Provider::DeleteTokenObject(const char* member, CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject,
                                        bool wholeContainer)
{
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterSessionCall(hSession, hSession == 0 || hObject == 0, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    TokenObject target(*this, group, hObject);
    if (target.Status() != CKR_OK)
        return Result(member, target.Status());
    Core::ReaderCardPair* pair = &target.Pair();
    const Core::CoreObject* object = &target.Object();
    const Core::AttributeBlock block = Core::AttributeBlock::Of(*object);
    const CK_STATE state = locked.State();
    if (block.isPrivate && !IsUserState(state))
        return Result(member, CKR_TOKEN_WRITE_PROTECTED);
    if (!block.token) {
        if (wholeContainer) {
            LogPkcs11(1, "Pkcs11Provider::C_DeleteContainer(): predany objekt neni token objekt, ale nachazi se "
                         "pouze v pameti");
            return Result(member, CKR_FUNCTION_FAILED);
        }
        group.Objects().RemoveObject(hObject);
        return Result(member, CKR_OK);
    }
    OpenCardScope card(*pair);
    if (!card.IsOpen())
        return Result(member, CKR_FUNCTION_FAILED);
    rv = LoginFromPinCache(*pair, 1);
    if (rv != CKR_OK)
        return Result(member, rv);
    if (!wholeContainer) {
        rv = DeleteFromCard(*object, *pair);
        pair->Logout();
        if (rv == CKR_OK)
            group.Objects().RemoveObject(hObject);
        return Result(member, rv);
    }
    Core::CardContainerRecord* container = nullptr;
    if (!IsCertificate(*object) && !IsRsaKey(*object)) {
        LogPkcs11(1, "Pkcs11Provider::C_DeleteContainer(): z objektu tohoto typu (0x%X) neni mozne dohledat kontejner",
                  static_cast<unsigned>(Pkcs11ObjectList::GetPkcs11KeyClass(*object)));
        rv = CKR_FUNCTION_FAILED;
    } else {
        container = ContainerOf(*object, Pkcs11ObjectList::RecordOf(*object, *pair), *pair);
        if (container == nullptr) {
            LogPkcs11(1, "Pkcs11Provider::C_DeleteContainer(): chyba pri dohledani kontejneru");
            rv = CKR_FUNCTION_FAILED;
        }
    }
    std::vector<CK_OBJECT_HANDLE> inContainer;
    if (rv == CKR_OK) {
        const uint32_t containerId = container->GetObjectId();
        for (CK_OBJECT_HANDLE handle : group.Objects().Handles()) {
            const Core::CoreObject* other = group.Objects().FindObject(handle);
            if (other == nullptr || (!IsCertificate(*other) && !IsRsaKey(*other)))
                continue;
            Core::CardContainerRecord* its = ContainerOf(*other, Pkcs11ObjectList::RecordOf(*other, *pair), *pair);
            if (its != nullptr && its->GetObjectId() == containerId)
                inContainer.push_back(handle);
        }
        const int32_t result = pair->DeleteContainer(container, true, false);
        if (result != Core::OK) {
            LogPkcs11(1, "Pkcs11Provider::C_DeleteContainer():DeleteContainer(): chyba 0x%X",
                      static_cast<unsigned>(result));
            rv = CKR_FUNCTION_FAILED;
        } else {
            LogPkcs11(3, "Pkcs11Provider::C_DeleteContainer(): kontejner smazan");
        }
    }
    pair->Logout();
    if (rv == CKR_OK)
        for (CK_OBJECT_HANDLE handle : inContainer)
            group.Objects().RemoveObject(handle);
    return Result(member, rv);
}

} // namespace Pkcs11
} // namespace Tarnel
