// The object search and the attribute reads over the token's object list,
// which its session group holds and loads at the first search.
#include "core/Certificate.h"
#include "core/ReaderCardPair.h"
#include "entry/CardWork.h"
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/Pkcs11Log.h"
#include "logging/Pkcs11Template.h"
#include "objects/AttributeBlock.h"
#include "objects/ObjectKinds.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

bool IsPrivateSession(const SessionGroup& group)
{
    return group.GetLoginState() == SessionGroup::UserLoggedIn || group.GetLoginState() == SessionGroup::SoLoggedIn;
}

} // namespace

CK_RV Pkcs11Provider::C_FindObjectsInit(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount)
{
    static const char* const member = "C_FindObjectsInit";
    LogPkcs11(3, "Pkcs11Provider::C_FindObjectsInit(0x%X, %p, %d)", static_cast<unsigned>(hSession),
              static_cast<void*>(pTemplate), static_cast<int>(ulCount));
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (hSession == 0 || (pTemplate == nullptr && ulCount > 0))
        return Result(member, CKR_ARGUMENTS_BAD);
    for (CK_ULONG i = 0; i < ulCount; ++i)
        if (pTemplate[i].pValue == nullptr && pTemplate[i].ulValueLen > 0)
            return Result(member, CKR_ARGUMENTS_BAD);
    Pkcs11Template::LogTemplate(pTemplate, ulCount, "hledaci sablona", 3);
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = LockSessionAndGroup(hSession, true, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    if (group.GetSearchState() != SessionGroup::SearchIdle)
        return Result(member, CKR_OPERATION_ACTIVE);
    rv = LoadObjectsOnce(*this, group);
    if (rv != CKR_OK)
        return Result(member, rv);
    group.StartSearch(pTemplate, ulCount);
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_FindObjects(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject,
                                    CK_ULONG ulMaxObjectCount, CK_ULONG_PTR pulObjectCount)
{
    static const char* const member = "C_FindObjects";
    LogPkcs11(3, "Pkcs11Provider::C_FindObjects(0x%X, %p, %d, %p)", static_cast<unsigned>(hSession),
              static_cast<void*>(phObject), static_cast<int>(ulMaxObjectCount), static_cast<void*>(pulObjectCount));
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked =
        EnterSessionCall(hSession, hSession == 0 || phObject == nullptr || pulObjectCount == nullptr, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    if (group.GetSearchState() == SessionGroup::SearchIdle)
        return Result(member, CKR_OPERATION_NOT_INITIALIZED);
    EntryLock<Core::ReaderCardPair> pair(LockPairOf(group));
    if (!pair)
        return Result(member, CKR_FUNCTION_FAILED);
    *pulObjectCount = 0;
    CK_OBJECT_HANDLE position = group.SearchPosition();
    if (group.GetSearchState() == SessionGroup::SearchInitialised || position != 0) {
        const bool privateSession = IsPrivateSession(group);
        LogPkcs11(3, "    %s", privateSession ? "private_session" : "public_session");
        while (*pulObjectCount < ulMaxObjectCount) {
            position = group.Objects().FindNextMatchingObject(position, group.SearchTemplate(), privateSession, *pair);
            if (position == 0)
                break;
            phObject[(*pulObjectCount)++] = position;
        }
        group.ContinueSearch(position);
    }
    LogPkcs11(3, "    ulObjectsCount: %d", static_cast<int>(*pulObjectCount));
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_FindObjectsFinal(CK_SESSION_HANDLE hSession)
{
    static const char* const member = "C_FindObjectsFinal";
    LogPkcs11(3, "Pkcs11Provider::C_FindObjectsFinal(0x%X)", static_cast<unsigned>(hSession));
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterSessionCall(hSession, hSession == 0, rv, false);
    if (rv != CKR_OK)
        return Result(member, rv);
    if (locked.group->GetSearchState() == SessionGroup::SearchIdle)
        return Result(member, CKR_OPERATION_NOT_INITIALIZED);
    locked.group->EndSearch();
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_GetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject,
                                          CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount)
{
    static const char* const member = "C_GetAttributeValue";
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterTemplateCall(member, hSession, hObject, pTemplate, ulCount, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    EntryLock<Core::ReaderCardPair> pair(LockPairOf(group));
    if (!pair)
        return Result(member, CKR_FUNCTION_FAILED);
    const EntryLock<Core::CoreObject> object(group.Objects().FindObject(hObject, true));
    if (!object)
        return Result(member, CKR_OBJECT_HANDLE_INVALID);
    const bool isPrivate = Core::AttributeBlock::Of(*object).isPrivate;
    // Every attribute is answered; the result names the first that failed.
    rv = CKR_OK;
    for (CK_ULONG i = 0; i < ulCount; ++i) {
        CK_RV one;
        if (isPrivate && !IsPrivateSession(group)) {
            pTemplate[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
            one = CKR_ATTRIBUTE_SENSITIVE;
        } else {
            one = group.Objects().GetPkcs11AttributeValue(*object, pTemplate[i], *pair);
        }
        if (rv == CKR_OK)
            rv = one;
    }
    return Result(member, rv);
}

CK_RV Pkcs11Provider::C_GetObjectSize(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize)
{
    static const char* const member = "C_GetObjectSize";
    LogPkcs11(3, "Pkcs11Provider::C_GetObjectSize(0x%X, 0x%X, %p)", static_cast<unsigned>(hSession),
              static_cast<unsigned>(hObject), static_cast<void*>(pulSize));
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterSessionCall(hSession, hSession == 0 || hObject == 0 || pulSize == nullptr, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    const Core::CoreObject* object = locked.group->Objects().FindObject(hObject);
    if (object == nullptr)
        return Result(member, CKR_OBJECT_HANDLE_INVALID);
    const auto* certificate = dynamic_cast<const Core::Certificate*>(object);
    *pulSize = certificate == nullptr ? 0 : certificate->GetDerLength();
    return Result(member, CKR_OK);
}

} // namespace Pkcs11
} // namespace Tarnel
