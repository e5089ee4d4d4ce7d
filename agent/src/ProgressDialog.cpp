#include "agent/ProgressDialog.h"

#include <carddialogs/GUIThread.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace QelREVOduroruVodu {

namespace {

const wchar_t kDownloadingText[] = L"Downloading upgrade files.";

} // namespace

// A caption without a system menu or a close box; a request to close it is
// refused, so the user cannot end the download from here.
class ProgressDialog::Window : public wxFrame {
public:
    explicit Window(ProgressDialog& owner)
        : wxFrame(nullptr, wxID_ANY, wxString(L"Dialog"), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP)
    {
        wxPanel* panel = new wxPanel(this);
        // The layout in dialog units: 240 x 65, the text at 7,12 and the
        // gauge at 7,26, both 226 wide.
        const wxSize size = panel->ConvertDialogToPixels(wxSize(240, 65));
        m_text = new wxStaticText(panel, wxID_ANY, wxString(owner.m_text), panel->ConvertDialogToPixels(wxPoint(7, 12)),
                                  panel->ConvertDialogToPixels(wxSize(226, 8)), wxST_NO_AUTORESIZE);
        m_gauge = new wxGauge(panel, wxID_ANY, 100, panel->ConvertDialogToPixels(wxPoint(7, 26)),
                              panel->ConvertDialogToPixels(wxSize(226, 14)), wxGA_HORIZONTAL | wxGA_SMOOTH);
        SetClientSize(size);
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
            if (event.CanVeto())
                event.Veto();
        });
        Centre();
    }

    wxStaticText* m_text;
    wxGauge* m_gauge;
};

bool ProgressDialog::Start()
{
    using QelCardDialogs::TheGUIThread;
    if (m_started || !TheGUIThread().Start())
        return false;
    m_started = true;
    m_closing = false;
    // Queued for the GUI thread; it lives as long as the one instance.
    static std::function<void()> create;
    create = [this] {
        if (m_closing.load())
            return;
        Window* window = new Window(*this);
        window->Show();
        m_window = window;
        m_ready = true;
    };
    TheGUIThread().PostTask(&create);
    return true;
}

bool ProgressDialog::WaitReady(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!m_ready.load()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void ProgressDialog::ResetProgressRange()
{
    if (Window* window = m_window.load())
        window->CallAfter([window] { window->m_gauge->SetRange(100); });
}

void ProgressDialog::SetCaption(const std::wstring& caption)
{
    if (Window* window = m_window.load())
        window->CallAfter([window, caption] { window->SetTitle(wxString(caption)); });
}

void ProgressDialog::SetDownloadingText()
{
    if (m_text == kDownloadingText)
        return;
    m_text = kDownloadingText;
    if (Window* window = m_window.load())
        window->CallAfter([window] { window->m_text->SetLabel(wxString(kDownloadingText)); });
}

void ProgressDialog::SetPosition(int position)
{
    if (!m_ready.load())
        return;
    position = std::clamp(position, 0, 100);
    if (Window* window = m_window.load())
        window->CallAfter([window, position] { window->m_gauge->SetValue(position); });
}

void ProgressDialog::Close()
{
    m_ready = false;
    m_closing = true;
    // Gone from the screen before this returns, so that no window stays
    // behind once the toolkit has ended.
    if (Window* window = m_window.exchange(nullptr))
        QelCardDialogs::TheGUIThread().Call([window] {
            window->Hide();
            delete window;
            wxTheApp->Yield(true);
        });
}

void ProgressDialog::WaitEnd()
{
    if (!m_started)
        return;
    QelCardDialogs::TheGUIThread().Stop();
    m_started = false;
    m_text.clear();
}

void ProgressDialog::GaugeArea(int area[4]) const
{
    std::fill(area, area + 4, 0);
    Window* window = m_window.load();
    if (window == nullptr)
        return;
    QelCardDialogs::TheGUIThread().Call([window, area] {
        const wxRect rect = window->m_gauge->GetScreenRect();
        area[0] = rect.x;
        area[1] = rect.y;
        area[2] = rect.width;
        area[3] = rect.height;
    });
}

ProgressDialog& TheProgressDialog()
{
    // Never destroyed: the GUI thread may still hold it while the process
    // exits.
    static ProgressDialog* const dialog = new ProgressDialog();
    return *dialog;
}

} // namespace QelREVOduroruVodu
