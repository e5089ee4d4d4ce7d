/*
 * Runs a dialog modally on an event loop owned by the window itself. ShowModal shows the dialog,
 * disables the other windows and blocks in the loop; EndModal stores the return code, stops the
 * loop and hides the dialog, which lets ShowModal return that code. Hiding a modal dialog through
 * Show(false) also ends it, as wxID_CANCEL, so m_isModal decides which of the two calls the other.
 */
#include "GUI/wxModalWindow.h"

#include <wx/app.h>

namespace QelPKI2Lib {

wxModalWindow::wxModalWindow(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name)
{
}

wxModalWindow::~wxModalWindow() = default;

int wxModalWindow::ShowModal()
{
    if (m_isModal) {
        wxFAIL_MSG("wxModalWindow:ShowModal called twice");
        return m_returnCode;
    }
    Raise();
    Show(true);
    for (wxWindow* child : GetChildren()) {
        if (child->IsShown() && child->IsEnabled() && child->AcceptsFocus()) {
            child->SetFocus();
            break;
        }
    }
    m_isModal = true;
    wxASSERT_MSG(!m_windowDisabler, "disabling windows twice?");
    m_windowDisabler = std::make_unique<wxWindowDisabler>(this);
    if (!m_eventLoop)
        m_eventLoop = std::make_unique<wxGUIEventLoop>();
    m_eventLoop->Run();
    return m_returnCode;
}

void wxModalWindow::EndModal(int returnCode)
{
    wxASSERT_MSG(m_eventLoop, "wxModalWindow is not modal");
    m_returnCode = returnCode;
    if (!m_isModal) {
        wxFAIL_MSG("wxModalWindow:EndModal called twice");
        return;
    }
    // Cleared before Show(false) below, which would otherwise see a modal dialog and call EndModal
    // again.
    m_isModal = false;
    if (m_eventLoop && m_eventLoop->IsRunning())
        m_eventLoop->Exit(returnCode);
    Show(false);
}

bool wxModalWindow::Show(bool show)
{
    if (!show) {
        // The other windows are enabled before this one hides, so that one of them can become
        // active.
        m_windowDisabler.reset();
        if (m_isModal)
            EndModal(wxID_CANCEL);
    }
    const bool result = wxDialog::Show(show);
    if (show)
        InitDialog();
    return result;
}

void wxModalWindow::YieldEventLoop()
{
    if (m_eventLoop)
        m_eventLoop->YieldFor(wxEVT_CATEGORY_ALL);
}

} // namespace QelPKI2Lib
