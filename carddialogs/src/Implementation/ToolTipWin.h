#pragma once
// The small red error tip shown above a field: opaque for a second, then
// fading out during the next.

#include <wx/popupwin.h>
#include <wx/timer.h>

#include <chrono>

class wxStaticText;

namespace QelCardDialogs::Implementation {

class ToolTipWin : public wxPopupWindow {
public:
    ToolTipWin(wxWindow* field, const wxString& message);
    ~ToolTipWin() override;

    bool Show(bool show = true) override;
    // Shows or hides after the current event; WillBeShown tells the state
    // that the window has or is about to get.
    void ScheduleShow(bool show);
    bool WillBeShown() const;
    void SetMessage(const wxString& message);
    wxString GetMessage() const;
    void RestartFade();

private:
    void Place();
    void OnTimer(wxTimerEvent& event);
    void OnOwnerMove(wxMoveEvent& event);

    wxWindow* field;
    wxStaticText* text = nullptr;
    wxTimer timer;
    bool changePending = false;
    bool pendingShown = false;
    std::chrono::steady_clock::time_point shownAt;
};

} // namespace QelCardDialogs::Implementation
