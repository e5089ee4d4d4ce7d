// The system certificate dialogs as the card dialogs' windows on their GUI
// thread; the caller waits for the user's answer.

#include "pki2/CertSysDialogs.h"

#include <carddialogs/CertificateDialogs.h>

namespace QelPKI2Lib {

namespace {

class ToolkitCertSysDialogs : public CertSysDialogs {
public:
    qelwin::PCCERT_CONTEXT SelectCertificateFromStore(qelwin::HCERTSTORE store, Window parent) override
    {
        return QelCardDialogs::SelectCertificateFromStore(store, parent);
    }

    bool ViewCertificate(qelwin::PCCERT_CONTEXT context, Window parent) override
    {
        return QelCardDialogs::ViewCertificate(context, parent);
    }
};

} // namespace

std::unique_ptr<CertSysDialogs> MakeToolkitCertSysDialogs()
{
    return std::make_unique<ToolkitCertSysDialogs>();
}

} // namespace QelPKI2Lib
