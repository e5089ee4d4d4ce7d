#include "certmgr/extensions/starcos/TarnelModule.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

template <class F>
F Checked(F function, const wchar_t* member)
{
    if (!function)
        throw TarnelModule::VersionMismatchException(100, std::wstring(L"missing function ") + member);
    return function;
}

} // namespace

TarnelModule::TarnelModule(PKCS11Module* module) : Extension<PKCS11Module>(module)
{
    if (!module->IsTarnelModule())
        throw Exceptions::InvalidArgument(0, L"Module is not Tarnel PKCS#11", 0, L"module");
    DynamicLibrary& library = module->GetLibrary();
    m_fnGetSlotListExPtr = reinterpret_cast<GetSlotListExFn>(library.GetFunction("C_GetSlotListEx"));
    m_fnPINPadPseudoLoginPtr = reinterpret_cast<PINPadPseudoLoginFn>(library.GetFunction("C_PINPadPseudoLogin"));
    m_fnSetCorePINPadDialog =
        reinterpret_cast<SetCorePINPadDialogFn>(library.FindFunction("C_SetCorePINPadDialog"));
}

TarnelModule::~TarnelModule() = default;

bool TarnelModule::SupportsPINPadDialog() { return true; }

void TarnelModule::SetPINPadDialog(PINPadDialog* dialog)
{
    adapter_.SetDialog(dialog);
    try {
        SetCorePINPadDialog(dialog ? &adapter_ : nullptr);
    } catch (const VersionMismatchException&) {
        // The module keeps its own prompt.
    }
}

void TarnelModule::WithdrawFromModule()
{
    if (!adapter_.GetDialog() || !m_fnSetCorePINPadDialog)
        return;
    m_fnSetCorePINPadDialog(nullptr);
}

CK_RV TarnelModule::GetSlotListEx(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR slotList, CK_ULONG_PTR count,
                                  CK_BBOOL invalidateCache)
{
    return Checked(m_fnGetSlotListExPtr, L"m_fnGetSlotListExPtr")(tokenPresent, slotList, count, invalidateCache);
}

CK_RV TarnelModule::PINPadPseudoLogin(CK_SESSION_HANDLE session)
{
    return Checked(m_fnPINPadPseudoLoginPtr, L"m_fnPINPadPseudoLoginPtr")(session);
}

void TarnelModule::SetCorePINPadDialog(Tarnel::Core::SPEDlgImpl* dialog)
{
    Checked(m_fnSetCorePINPadDialog, L"m_fnSetCorePINPadDialog")(dialog);
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
