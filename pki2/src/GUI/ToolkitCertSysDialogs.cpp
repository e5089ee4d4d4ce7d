// The system certificate dialogs as windows on the card dialogs' GUI thread;
// the caller waits for the user's answer.

#include "GUI/CertificateDialogs.h"
#include "pki2/CertSysDialogs.h"

#include <carddialogs/GUIThread.h>

#include <wx/window.h>

namespace QelPKI2Lib {

namespace {

// The caller's window, else the window the user works in (which may be none).
wxWindow* ParentOr(CertSysDialogs::Window parent)
{
    return parent != nullptr ? static_cast<wxWindow*>(parent) : wxGetActiveWindow();
}

class ToolkitCertSysDialogs : public CertSysDialogs {
public:
    qelwin::PCCERT_CONTEXT SelectCertificateFromStore(qelwin::HCERTSTORE store, Window parent) override
    {
        return QelCardDialogs::TheGUIThread().Call([&]() {
            CertificateSelectDialog dialog(ParentOr(parent), store);
            dialog.ShowModal();
            return dialog.TakeChosen();
        });
    }

    bool ViewCertificate(qelwin::PCCERT_CONTEXT context, Window parent) override
    {
        return QelCardDialogs::TheGUIThread().Call([&]() {
            CertificateDetailsDialog dialog(ParentOr(parent), context);
            dialog.ShowModal();
            return true;
        });
    }
};

} // namespace

std::unique_ptr<CertSysDialogs> MakeToolkitCertSysDialogs()
{
    return std::make_unique<ToolkitCertSysDialogs>();
}

} // namespace QelPKI2Lib
