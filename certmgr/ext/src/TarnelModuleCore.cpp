/*
 * Keeps the linked-in core's prompt in step with the dialog that the base class holds.
 */
#include "certmgr/ext/TarnelModuleCore.h"

#include "core/SPEDlgImpl.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

TarnelModuleCore::TarnelModuleCore(PKCS11Module* module) : TarnelModule(module) {}

// Runs before the base class is destroyed, while GetAdapter can still be called.
TarnelModuleCore::~TarnelModuleCore() { Tarnel::Core::UninstallSPEDlgImpl(&GetAdapter()); }

bool TarnelModuleCore::SupportsPINPadDialog() { return true; }

void TarnelModuleCore::SetPINPadDialog(PINPadDialog* dialog)
{
    // The base call comes first, since the next line asks the adapter whether it now has a dialog;
    // without one, null is installed.
    TarnelModule::SetPINPadDialog(dialog);
    Tarnel::Core::SetSPEDlgImpl(GetAdapter().GetDialog() ? &GetAdapter() : nullptr);
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
