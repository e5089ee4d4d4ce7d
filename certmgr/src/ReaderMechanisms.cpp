// The mechanisms a slot offers.
#include <vector>

#include "certmgr/Exceptions.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "ModuleBounds.h"

namespace QelCertMgrc {

qelstd::QelVector<CK_MECHANISM_TYPE> Reader::GetMechanismList() const
{
    CK_FUNCTION_LIST_PTR functions = module_->GetFunctionList();
    // The first call, with a null list, only asks for the number of mechanisms; the second fills
    // the list.
    CK_ULONG count = 0;
    Exceptions::CheckResult(functions->C_GetMechanismList(slotId_, nullptr, &count), true, "C_GetMechanismList");
    ModuleBounds::Checked(count, ModuleBounds::kMaxCount, "C_GetMechanismList");
    // At least one element, so that data() is not null: a null pointer would make the second call
    // another count query.
    std::vector<CK_MECHANISM_TYPE> types(count ? count : 1);
    const CK_ULONG room = count;
    Exceptions::CheckResult(functions->C_GetMechanismList(slotId_, types.data(), &count), true,
                            "C_GetMechanismList");
    // The module may not name more mechanisms than it was given room for.
    if (count > room)
        Exceptions::ThrowUnhandled(0, "C_GetMechanismList");
    // The second count is the valid one: if 12 were announced and 10 delivered, the first 10 are
    // returned.
    return qelstd::QelVector<CK_MECHANISM_TYPE>(types.begin(), types.begin() + count);
}

MechanismInfo Reader::GetMechanismInfo(CK_MECHANISM_TYPE type) const
{
    CK_MECHANISM_INFO info{};
    Exceptions::CheckResult(module_->GetFunctionList()->C_GetMechanismInfo(slotId_, type, &info), true,
                            "C_GetMechanismInfo");
    MechanismInfo result;
    // CK_MECHANISM_INFO does not name its mechanism, so the type is added here. Whether the key
    // sizes are in bits or bytes depends on the mechanism.
    result.type = type;
    result.minKeySize = info.ulMinKeySize;
    result.maxKeySize = info.ulMaxKeySize;
    result.flags = info.flags;
    return result;
}

} // namespace QelCertMgrc
