// The system's certificate dialogs as the library reaches them: choosing one
// certificate of a store and showing the details of one certificate. The
// library's own implementation opens toolkit windows on the GUI thread;
// callers' tests install a scripted one in the application object instead.
#pragma once

#include "pki2/Export.h"

#include <platform/CryptoApiCertContext.h>

#include <memory>

namespace QelPKI2Lib {

class QELPKI2_EXPORT CertSysDialogs {
public:
    // A toolkit window (wxWindow*) to put the dialog above; null for the
    // active window.
    using Window = void*;

    virtual ~CertSysDialogs();

    // The chosen certificate of the store as a new context that the caller
    // frees, null when none was chosen.
    virtual qelwin::PCCERT_CONTEXT SelectCertificateFromStore(qelwin::HCERTSTORE store, Window parent) = 0;
    // True when the details could be shown.
    virtual bool ViewCertificate(qelwin::PCCERT_CONTEXT context, Window parent) = 0;
};

// The dialogs as toolkit windows on the card dialogs' GUI thread.
QELPKI2_EXPORT std::unique_ptr<CertSysDialogs> MakeToolkitCertSysDialogs();

} // namespace QelPKI2Lib
