// The progress window in the toolkit: its own application object on the
// dialog's thread, the resource's layout in dialog units, and changes from
// other threads queued to the window.
#include "DialogView.h"

#include "maintenance/Dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/stattext.h>

#include <functional>
#include <mutex>

namespace QelMaintenance {
namespace {

class ProgressWindow : public wxDialog {
public:
    explicit ProgressWindow(std::atomic<bool>* shown)
        : wxDialog(nullptr, wxID_ANY, wxString::FromUTF8("Aktualizace"), wxDefaultPosition, wxDefaultSize, wxCAPTION),
          m_shown(shown)
    {
        SetClientSize(ConvertDialogToPixels(wxSize(290, 70)));
        const auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
        const auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
        m_ok = new wxButton(this, Dialog::kOkButton, "OK", at(119, 49), size(50, 14));
        m_ok->Disable();
        m_ok->SetDefault();
        new wxStaticText(this, Dialog::kHeading, wxString::FromUTF8("Aktualizace probíhá..."), at(7, 7),
                         size(276, 8), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
        new wxStaticText(this, Dialog::kStatus, wxString(), at(7, 20), size(276, 8),
                         wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
        new wxStaticText(this, Dialog::kErrorDetail, wxString(), at(7, 34), size(276, 8),
                         wxALIGN_LEFT | wxST_NO_AUTORESIZE);
        // No close box, and Escape closes nothing: only OK ends it.
        SetEscapeId(wxID_NONE);
        SetAffirmativeId(Dialog::kOkButton);
        m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(Dialog::kOkButton); });
        Centre();
        CallAfter([this] { OnShown(); });
    }

private:
    void OnShown()
    {
        Raise();
        m_ok->SetFocus();
        if (m_shown != nullptr)
            *m_shown = true;
    }

    std::atomic<bool>* m_shown;
    wxButton* m_ok = nullptr;
};

class DialogWindow : public DialogView {
public:
    bool Start()
    {
        // The toolkit's messages and debug checks never open windows of
        // their own.
        wxLog::EnableLogging(false);
        wxSetAssertHandler(nullptr);
        wxApp::SetInstance(new wxApp());
        int argc = 0;
        // A failed start has already deleted the application object.
        return wxEntryStart(argc, static_cast<wxChar**>(nullptr));
    }

    int Run(std::atomic<bool>* shown) override
    {
        // The toolkit belongs to the thread that runs the window.
        if (!Start()) {
            if (shown != nullptr)
                *shown = true;
            return 0;
        }
        int result = 0;
        {
            auto* window = new ProgressWindow(shown);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_window = window;
                if (m_endedEarly)
                    window->CallAfter([window, code = m_result] { window->EndModal(code); });
            }
            result = window->ShowModal();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_window = nullptr;
            }
            window->Destroy();
            if (wxTheApp != nullptr)
                wxTheApp->ProcessIdle();
        }
        wxEntryCleanup();
        return result;
    }
    void SetTitle(const std::wstring& text) override
    {
        Post([text](wxDialog& window) { window.SetTitle(wxString(text)); });
    }
    void SetText(int control, const std::wstring& text) override
    {
        Post([control, text](wxDialog& window) {
            if (wxWindow* label = window.FindWindow(control))
                label->SetLabel(wxString(text));
        });
    }
    void EnableOk() override
    {
        Post([](wxDialog& window) {
            if (wxWindow* ok = window.FindWindow(Dialog::kOkButton))
                ok->Enable();
        });
    }
    void End(int result) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_window == nullptr) {
            m_endedEarly = true;
            m_result = result;
            return;
        }
        wxDialog* window = m_window;
        window->CallAfter([window, result] { window->EndModal(result); });
    }

private:
    void Post(std::function<void(wxDialog&)> change)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_window == nullptr)
            return;
        wxDialog* window = m_window;
        window->CallAfter([window, change] { change(*window); });
    }

    std::mutex m_mutex;
    wxDialog* m_window = nullptr;
    bool m_endedEarly = false;
    int m_result = 0;
};

} // namespace

std::unique_ptr<DialogView> MakeWindowView()
{
    return std::make_unique<DialogWindow>();
}

} // namespace QelMaintenance
