/*
 * Shows an error text above a field and fades it out by a timer. ShowError in the validators asks
 * for a change through ScheduleShow, which runs Show after the current event; Show sizes and
 * places the tip and starts the timer. Each tick derives the opacity from the time since shownAt,
 * and the last one hides the tip, which stops the timer.
 */
#include "ToolTipWin.h"

#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace QelCardDialogs::Implementation {

namespace {

constexpr int FadeTickMilliseconds = 15;
constexpr double FadeMilliseconds = 2000.0;

} // namespace

ToolTipWin::ToolTipWin(wxWindow* field, const wxString& message)
    : wxPopupWindow(field, wxBORDER_SIMPLE)
    , field(field)
    , timer(this)
{
    // Red must stay readable whatever the theme's popup colour.
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    text = new wxStaticText(this, wxID_ANY, message, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    text->SetForegroundColour(wxColour(255, 0, 0));
    sizer->Add(text, 0, wxALL, 5);
    SetSizer(sizer);
    Bind(wxEVT_TIMER, &ToolTipWin::OnTimer, this);
    if (wxWindow* top = wxGetTopLevelParent(field))
        top->Bind(wxEVT_MOVE, &ToolTipWin::OnOwnerMove, this);
    shownAt = std::chrono::steady_clock::now();
}

ToolTipWin::~ToolTipWin()
{
    timer.Stop();
    if (wxWindow* top = wxGetTopLevelParent(field))
        top->Unbind(wxEVT_MOVE, &ToolTipWin::OnOwnerMove, this);
}

bool ToolTipWin::Show(bool show)
{
    if (show) {
        // The size comes first, because Place() uses the tip's height to put it above the field.
        SetClientSize(GetSizer()->GetMinSize());
        Layout();
        Place();
        RestartFade();
        timer.Start(FadeTickMilliseconds);
    } else {
        timer.Stop();
    }
    return wxPopupWindow::Show(show);
}

void ToolTipWin::ScheduleShow(bool show)
{
    // The latest request wins: a hide followed by a show within one event queues a single call,
    // which shows the tip.
    pendingShown = show;
    if (changePending)
        return;
    changePending = true;
    CallAfter([this]() {
        // Reset before Show(), so that a request made from then on queues a new call.
        changePending = false;
        Show(pendingShown);
    });
}

bool ToolTipWin::WillBeShown() const
{
    return changePending ? pendingShown : IsShown();
}

void ToolTipWin::SetMessage(const wxString& message)
{
    text->SetLabel(message);
    if (IsShown()) {
        SetClientSize(GetSizer()->GetMinSize());
        Layout();
        Place();
    }
}

wxString ToolTipWin::GetMessage() const
{
    return text->GetLabel();
}

void ToolTipWin::RestartFade()
{
    shownAt = std::chrono::steady_clock::now();
}

void ToolTipWin::Place()
{
    const wxPoint fieldTop = field->GetScreenPosition();
    const wxSize own = GetSize();
    // With the field's top at y = 300 and a tip 24 pixels high, the tip goes to y = 271, leaving a
    // gap of 5.
    Move(fieldTop.x, fieldTop.y - own.GetHeight() - 5);
}

void ToolTipWin::OnTimer(wxTimerEvent&)
{
    if (!IsShown())
        return;
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - shownAt).count();
    const double t = elapsed / FadeMilliseconds;
    if (t >= 1.0) {
        Show(false);
        return;
    }
    // Opaque up to t = 0.5, then linear: after 1500 ms t is 0.75 and the opacity 127 of 255. The
    // clamp keeps the first half, where the product exceeds 1, within a byte.
    SetTransparent(static_cast<wxByte>(255.0 * std::min(1.0, std::max(0.0, 2.0 * (1.0 - t)))));
}

void ToolTipWin::OnOwnerMove(wxMoveEvent& event)
{
    // The move is only observed here; other handlers still get it.
    event.Skip();
    if (IsShown())
        Place();
}

} // namespace QelCardDialogs::Implementation
