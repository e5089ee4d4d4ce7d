/*
 * Gets the Tarnel core's object behind a PKCS#11 object by reading a vendor-defined attribute
 * whose value is a pointer. The pointer only means something within this process and for a card
 * managed by Tarnel, so the card is checked before the module is asked.
 */
#include "certmgr/extensions/starcos/CoreObjectAttribute.h"

#include "certmgr/Card.h"
#include "certmgr/Object.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/extensions/starcos/TarnelBase.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

// The top bit is set, which puts the type in the range PKCS#11 leaves to vendors.
constexpr CK_ATTRIBUTE_TYPE kCoreObject = 0x80000100UL;

} // namespace

Tarnel::Core::CoreObject* GetCoreObject(Card* card, const Object& object)
{
    if (!TarnelBase::Of(card))
        throw Exceptions::InvalidArgument(0, L"Card not managed by Tarnel libraries", 0, L"card");
    Tarnel::Core::CoreObject* core = nullptr;
    CK_ATTRIBUTE attribute{kCoreObject, &core, sizeof core};
    CK_RV rv = card->GetReader()->GetModule()->GetFunctionList()->C_GetAttributeValue(
        card->GetSession().GetHandle(), object.GetHandle(), &attribute, 1);
    Exceptions::CheckResult(rv, true, "C_GetAttributeValue");
    // The module's answer is an address of the whole pointer's size or none.
    if (attribute.ulValueLen != sizeof core || !core)
        throw Exceptions::InternalError(0, L"CoreObject is null");
    return core;
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
