#include "core/SPEDlgDefault.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "core/ConfigGlobal.h"
#include "core/CoreLog.h"

namespace Tarnel {
namespace Core {
namespace {

constexpr auto kSettle = std::chrono::milliseconds(100);

class PromptApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

std::string ExecutablePath()
{
    char path[260];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path - 1)
        return "???";
    return std::string(path, static_cast<size_t>(n));
}

} // namespace

struct SPEDlgDefault::Gui {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable started;
    bool ready = false;
    bool failed = false;
    // Owned by the GUI thread.
    wxDialog* dialog = nullptr;
    // Mirrors of what is shown, for any thread.
    mutable std::mutex stateMutex;
    std::string text;
    int shown = 0;
    bool mark = false;

    void Run()
    {
        wxApp::SetInstance(new PromptApp);
        int argc = 0;
        char* argv[] = {nullptr};
        const bool ok = wxEntryStart(argc, argv) && wxTheApp && wxTheApp->CallOnInit();
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready = true;
            failed = !ok;
        }
        started.notify_all();
        if (!ok) {
            CoreLogWarning(GetCoreLogTarget(), "SPEDlg: no display for the PIN-pad prompt");
            wxEntryCleanup();
            return;
        }
        wxTheApp->SetExitOnFrameDelete(false);
        wxTheApp->OnRun();
        CloseDialog();
        wxTheApp->OnExit();
        wxEntryCleanup();
    }

    // GUI thread only.
    void OpenDialog(int promptType, bool qualified)
    {
        CloseDialog();
        const std::string title = "TarnelCSP - SPE [" + ExecutablePath() + "]";
        auto* dlg = new wxDialog(nullptr, wxID_ANY, wxString::FromUTF8(title.c_str()), wxDefaultPosition,
                                 wxDefaultSize, wxCAPTION | wxSTAY_ON_TOP);
        dlg->SetClientSize(dlg->ConvertDialogToPixels(wxSize(294, 138)));
        // The reader image (item 1) and the qualified-signature mark (item
        // 3): their pictures live in a module this system does not ship, so
        // the controls stay empty.
        new wxPanel(dlg, 1, wxPoint(0, 0), dlg->ConvertDialogToPixels(wxSize(113, 138)));
        const char* text = SPEDlgPromptText(promptType, GetConfigGlobal().GetLanguage());
        auto* label = new wxStaticText(dlg, wxID_CANCEL, wxString::FromUTF8(text),
                                       dlg->ConvertDialogToPixels(wxPoint(126, 11)),
                                       dlg->ConvertDialogToPixels(wxSize(156, 73)));
        label->Wrap(dlg->ConvertDialogToPixels(wxSize(156, 73)).GetWidth());
        auto* markPanel = new wxPanel(dlg, 3, dlg->ConvertDialogToPixels(wxPoint(184, 84)),
                                      dlg->ConvertDialogToPixels(wxSize(38, 39)));
        markPanel->Show(qualified);
        dlg->CentreOnScreen();
        dlg->Show();
        dlg->Raise();
        dialog = dlg;
        std::lock_guard<std::mutex> lock(stateMutex);
        this->text = text;
        shown = 1;
        mark = qualified;
    }

    void CloseDialog()
    {
        if (dialog) {
            dialog->Destroy();
            dialog = nullptr;
        }
        std::lock_guard<std::mutex> lock(stateMutex);
        text.clear();
        shown = 0;
        mark = false;
    }
};

SPEDlgDefault& SPEDlgDefault::Instance()
{
    static SPEDlgDefault instance;
    return instance;
}

SPEDlgDefault::~SPEDlgDefault() { Shutdown(); }

void SPEDlgDefault::Show(int promptType, int imageId, HWND /*parent*/)
{
    if (imageId & 0xFFFF)
        m_imageId = static_cast<uint16_t>(imageId & 0xFFFF);
    m_promptType = promptType;
    if (!m_gui) {
        m_gui = new Gui;
        m_gui->thread = std::thread(&Gui::Run, m_gui);
        std::unique_lock<std::mutex> lock(m_gui->mutex);
        m_gui->started.wait(lock, [this] { return m_gui->ready; });
    }
    if (!m_gui->failed) {
        Gui* gui = m_gui;
        const bool qualified = promptType == 2;
        wxTheApp->CallAfter([gui, promptType, qualified] { gui->OpenDialog(promptType, qualified); });
    }
    std::this_thread::sleep_for(kSettle);
}

void SPEDlgDefault::Hide()
{
    if (m_gui && !m_gui->failed) {
        Gui* gui = m_gui;
        wxTheApp->CallAfter([gui] { gui->CloseDialog(); });
    }
    std::this_thread::sleep_for(kSettle);
}

void SPEDlgDefault::Shutdown()
{
    if (!m_gui)
        return;
    if (!m_gui->failed && wxTheApp)
        wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
    if (m_gui->thread.joinable())
        m_gui->thread.join();
    delete m_gui;
    m_gui = nullptr;
}

std::string SPEDlgDefault::ShownText() const
{
    if (!m_gui)
        return std::string();
    std::lock_guard<std::mutex> lock(m_gui->stateMutex);
    return m_gui->text;
}

int SPEDlgDefault::ShownCount() const
{
    if (!m_gui)
        return 0;
    std::lock_guard<std::mutex> lock(m_gui->stateMutex);
    return m_gui->shown;
}

bool SPEDlgDefault::QualifiedMarkShown() const
{
    if (!m_gui)
        return false;
    std::lock_guard<std::mutex> lock(m_gui->stateMutex);
    return m_gui->mark;
}

uint16_t SPEDlgDefault::ImageId() const { return m_imageId; }

void InstallDefaultSPEDlg() { SetSPEDlgDefault(&SPEDlgDefault::Instance()); }

} // namespace Core
} // namespace Tarnel
