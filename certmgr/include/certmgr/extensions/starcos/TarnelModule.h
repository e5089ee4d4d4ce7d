// The Tarnel PKCS#11 module's vendor entry points, bound to a module that
// identifies itself as the Tarnel module.
#pragma once

#include <string>

#include "certmgr/Pkcs11.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/extensions/ExtensionBase.h"
#include "certmgr/extensions/starcos/SPEDlgAdapter.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class TarnelModule : public Extension<PKCS11Module> {
public:
    // A module that lacks a vendor entry point it is asked to use.
    class VersionMismatchException
        : public Exceptions::ExceptionImpl<VersionMismatchException, Exceptions::PlainException> {
    public:
        using ExceptionImpl::ExceptionImpl;
        std::wstring GetErrorDescription() const override { return GetErrorMessage(); }
    };

    using GetSlotListExFn = CK_RV (*)(CK_BBOOL, CK_SLOT_ID_PTR, CK_ULONG_PTR, CK_BBOOL);
    using PINPadPseudoLoginFn = CK_RV (*)(CK_SESSION_HANDLE);
    using SetCorePINPadDialogFn = CK_RV (*)(Tarnel::Core::SPEDlgImpl*);

    // InvalidArgument "Module is not Tarnel PKCS#11" for another module,
    // FuncLoadFailed when C_GetSlotListEx or C_PINPadPseudoLogin is missing.
    explicit TarnelModule(PKCS11Module* module);
    ~TarnelModule() override;

    virtual bool SupportsPINPadDialog();
    // Keeps the dialog and installs it (null: the module's own dialog) in
    // the module; a module without C_SetCorePINPadDialog keeps its own.
    virtual void SetPINPadDialog(PINPadDialog* dialog);

    CK_RV GetSlotListEx(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR slotList, CK_ULONG_PTR count,
                        CK_BBOOL invalidateCache);
    CK_RV PINPadPseudoLogin(CK_SESSION_HANDLE session);
    // The result of the module is not examined.
    void SetCorePINPadDialog(Tarnel::Core::SPEDlgImpl* dialog);
    // Takes this binding's prompt out of the module (called while the module
    // is still loaded, before it is released); never throws.
    void WithdrawFromModule();

protected:
    SPEDlgAdapter& GetAdapter() { return adapter_; }

private:
    SPEDlgAdapter adapter_;
    GetSlotListExFn m_fnGetSlotListExPtr = nullptr;
    PINPadPseudoLoginFn m_fnPINPadPseudoLoginPtr = nullptr;
    SetCorePINPadDialogFn m_fnSetCorePINPadDialog = nullptr;
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
