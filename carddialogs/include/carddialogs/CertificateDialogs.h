#pragma once
// The system's certificate dialogs as toolkit windows on the library's GUI
// thread: the chooser of one certificate of a list or a store, and the
// details of one certificate. Callable from any thread but the GUI thread;
// the caller waits for the user. Their texts are the system's own.

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiStore.h"

#include <string>
#include <vector>

namespace QelCardDialogs {

struct CertificateRow {
    std::vector<unsigned char> der;
    // Shown in place of the subject's common name when not empty.
    std::wstring friendlyName;
};

// A toolkit window (wxWindow*) to put a dialog above; null for the active
// window.
using ParentWindow = void*;

// The row chosen with OK, -1 otherwise. An empty title is the system's
// "Select Certificate"; `preselected` (-1: none) is selected first.
int ChooseCertificate(const std::vector<CertificateRow>& rows, const std::wstring& title,
                      const std::wstring& displayText, int preselected, ParentWindow parent);
// The chosen certificate of the store as a new context (the caller frees
// it), null when none was chosen.
qelwin::PCCERT_CONTEXT SelectCertificateFromStore(qelwin::HCERTSTORE store, ParentWindow parent);
// True once the details were shown and closed.
bool ViewCertificate(qelwin::PCCERT_CONTEXT context, ParentWindow parent);

} // namespace QelCardDialogs
