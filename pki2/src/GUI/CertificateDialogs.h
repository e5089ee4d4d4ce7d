// The system certificate dialogs as toolkit windows: the selection list of a
// store's certificates and the details of one certificate. Their texts are
// the system's own, not the translation dictionary's.
#pragma once

#include "GUI/ListBox.h"
#include "GUI/wxModalWindow.h"
#include "pki2/CSPApi.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <vector>

namespace QelPKI2Lib {

class CertificateSelectDialog : public wxModalWindow {
public:
    CertificateSelectDialog(wxWindow* parent, qelwin::HCERTSTORE store);
    // A new context of the certificate chosen with OK (the caller frees it),
    // null otherwise.
    qelwin::PCCERT_CONTEXT TakeChosen();

private:
    void OnButton(wxCommandEvent& event);
    void OnView(wxCommandEvent& event);

    std::vector<CSPApi::CertHandle> m_certificates;
    ListBox* m_list = nullptr;
    wxBoxSizer* m_mainSizer = nullptr;
    wxBoxSizer* m_buttonSizer = nullptr;
    wxButton* m_view = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_cancel = nullptr;
    int m_chosen = -1;

    wxDECLARE_EVENT_TABLE();
};

class CertificateDetailsDialog : public wxModalWindow {
public:
    CertificateDetailsDialog(wxWindow* parent, qelwin::PCCERT_CONTEXT context);

private:
    void OnButton(wxCommandEvent& event);

    ListBox* m_fields = nullptr;
    wxBoxSizer* m_mainSizer = nullptr;
    wxButton* m_ok = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace QelPKI2Lib
