#include "signer/HyperlinkStatic.h"

#include <wx/clntdata.h>
#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <atomic>

namespace {

// 0xC00000 as the system's colour value: blue 0xC0, no red or green.
const unsigned char kLinkBlue = 0xC0;

std::atomic<int> g_alive{0};

// What a link keeps: its font before, and the underlined copy made here.
class LinkState : public wxClientData {
public:
    explicit LinkState(const wxFont& original) : original(original), underlined(original) {
        underlined.MakeUnderlined();
        ++g_alive;
    }
    ~LinkState() override { --g_alive; }
    LinkState(const LinkState&) = delete;
    LinkState& operator=(const LinkState&) = delete;

    const wxFont original;
    wxFont underlined;
};

LinkState* StateOf(wxWindow* control) { return dynamic_cast<LinkState*>(control->GetClientObject()); }

wxWindow* ControlOf(wxEvent& event) { return dynamic_cast<wxWindow*>(event.GetEventObject()); }

bool PointerInside(wxWindow* control, const wxMouseEvent& event) {
    return control->GetScreenRect().Contains(control->ClientToScreen(event.GetPosition()));
}

void OnMotion(wxMouseEvent& event) {
    wxWindow* control = ControlOf(event);
    LinkState* state = control ? StateOf(control) : nullptr;
    if (state && !control->HasCapture()) {
        control->SetFont(state->underlined);
        control->Refresh();
        control->CaptureMouse();
    } else if (state && !PointerInside(control, event)) {
        control->SetFont(state->original);
        control->Refresh();
        control->ReleaseMouse();
    }
    event.Skip();
}

void OnCaptureGone(wxEvent& event) {
    ::wxSetCursor(*wxSTANDARD_CURSOR);
    event.Skip();
}

void OnLeftUp(wxMouseEvent& event) {
    wxWindow* control = ControlOf(event);
    if (control && StateOf(control) && PointerInside(control, event)) {
        wxHyperlinkEvent click(control, control->GetId(), wxString());
        control->GetEventHandler()->ProcessEvent(click);
    }
    event.Skip();
}

void OnDestroy(wxWindowDestroyEvent& event) {
    wxWindow* control = ControlOf(event);
    if (control && control == event.GetWindow() && StateOf(control)) {
        if (control->HasCapture())
            control->ReleaseMouse();
        control->Unbind(wxEVT_MOTION, OnMotion);
        control->Unbind(wxEVT_MOUSE_CAPTURE_CHANGED, OnCaptureGone);
        control->Unbind(wxEVT_MOUSE_CAPTURE_LOST, OnCaptureGone);
        control->Unbind(wxEVT_LEFT_UP, OnLeftUp);
        control->Unbind(wxEVT_DESTROY, OnDestroy);
        control->SetClientObject(nullptr); // the underlined font goes with it
    }
    event.Skip();
}

} // namespace

bool ConvertStaticToHyperlink(wxStaticText* control) {
    if (control == nullptr)
        return false;
    if (StateOf(control))
        return true;
    control->SetClientObject(new LinkState(control->GetFont()));
    control->SetForegroundColour(wxColour(0, 0, kLinkBlue));
    control->SetCursor(wxCursor(wxCURSOR_HAND));
    control->Bind(wxEVT_MOTION, OnMotion);
    control->Bind(wxEVT_MOUSE_CAPTURE_CHANGED, OnCaptureGone);
    control->Bind(wxEVT_MOUSE_CAPTURE_LOST, OnCaptureGone);
    control->Bind(wxEVT_LEFT_UP, OnLeftUp);
    control->Bind(wxEVT_DESTROY, OnDestroy);
    return true;
}

bool ConvertDlgItemToHyperlink(wxWindow* dialog, int id) {
    if (dialog == nullptr)
        return false;
    return ConvertStaticToHyperlink(dynamic_cast<wxStaticText*>(dialog->FindWindow(id)));
}

int HyperlinkControlsAlive() { return g_alive.load(); }
