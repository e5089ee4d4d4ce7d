// Changing attributes of the token's objects: labels and identifiers into
// the card records, a data object's value by replacing its file. Every
// attribute of the template is processed; the result names the first that
// failed.
#include "core/ReaderCardPair.h"
#include "entry/CardWork.h"
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/CkNames.h"
#include "logging/Pkcs11Log.h"
#include "logging/Pkcs11Template.h"
#include "objects/AttributeBlock.h"
#include "objects/ObjectKinds.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

// Who may change what: without user login only objects that are not
// private, and never a data object's value; read-only (and SO) sessions
// only session objects.
CK_RV CheckWriteRules(const Core::CoreObject& object, const CK_ATTRIBUTE& attribute, CK_STATE state)
{
    const Core::AttributeBlock block = Core::AttributeBlock::Of(object);
    const bool user = state == CKS_RO_USER_FUNCTIONS || state == CKS_RW_USER_FUNCTIONS;
    if (!user && (block.isPrivate || (IsFileStorage(object) && attribute.type == CKA_VALUE)))
        return CKR_USER_NOT_LOGGED_IN;
    const bool readWrite = state == CKS_RW_PUBLIC_SESSION || state == CKS_RW_USER_FUNCTIONS;
    if (!readWrite && block.token)
        return CKR_SESSION_READ_ONLY;
    return CKR_OK;
}

} // namespace

CK_RV Pkcs11Provider::C_SetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject,
                                          CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount)
{
    static const char* const member = "C_SetAttributeValue";
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterTemplateCall(member, hSession, hObject, pTemplate, ulCount, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    TokenObject target(*this, group, hObject);
    if (target.Status() != CKR_OK)
        return Result(member, target.Status());
    Core::ReaderCardPair* pair = &target.Pair();
    Core::CoreObject* object = &target.Object();
    const CK_STATE state = locked.State();
    OpenCardScope card(*pair);
    if (!card.IsOpen())
        return Result(member, CKR_FUNCTION_FAILED);
    Core::ReaderCardPair& cardPair = *pair;
    const auto login = [&cardPair] { return LoginFromPinCache(cardPair, 1); };
    for (CK_ULONG i = 0; i < ulCount; ++i) {
        const CK_ATTRIBUTE& attribute = pTemplate[i];
        LogPkcs11(3, "    attribute 0x%p:", static_cast<const void*>(&attribute));
        LogPkcs11(3, "        attr->type: %s (0x%x)", CkaName(attribute.type),
                  static_cast<unsigned>(attribute.type));
        Pkcs11Template::LogAttribute(attribute, "        attr->value: ", 3);
        CK_RV one = CheckWriteRules(*object, attribute, state);
        if (one == CKR_OK)
            one = group.Objects().SetPkcs11AttributeValue(*object, attribute, *pair, login);
        if (rv == CKR_OK)
            rv = one;
    }
    return Result(member, rv);
}

} // namespace Pkcs11
} // namespace Tarnel
