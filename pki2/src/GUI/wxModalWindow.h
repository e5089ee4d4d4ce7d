// The modal base of the library's dialogs: a nested event loop of its own,
// the other top-level windows disabled while it is modal.
#pragma once

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <memory>

namespace QelPKI2Lib {

class wxModalWindow : public wxDialog {
public:
    wxModalWindow(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                  long style, const wxString& name);
    ~wxModalWindow() override;

    bool Show(bool show = true) override;
    int ShowModal() override;
    void EndModal(int returnCode) override;
    bool IsModal() const override { return m_isModal; }
    // Lets the dialog's loop handle what is pending, during long work.
    virtual void YieldEventLoop();

protected:
    std::unique_ptr<wxWindowDisabler> m_windowDisabler;
    std::unique_ptr<wxGUIEventLoop> m_eventLoop;
    bool m_isModal = false;
    int m_returnCode = 0;
};

} // namespace QelPKI2Lib
