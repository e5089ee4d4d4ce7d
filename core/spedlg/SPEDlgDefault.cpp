#include "core/SPEDlgDefault.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <functional>
#include <string>

#include "carddialogs/GUIThread.h"

#include "core/ConfigGlobal.h"
#include "core/CoreLog.h"

namespace Tarnel {
namespace Core {
namespace {

constexpr auto kSettle = std::chrono::milliseconds(100);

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
    // Whether this prompt started the card dialogs' GUI thread (and so
    // stops it at shutdown); the card dialogs may have started it already.
    bool startedThread = false;
    // GUI thread only: the window, which dies with the toolkit when the
    // thread is stopped by someone else.
    wxWeakRef<wxDialog> dialog;
    // Mirrors of what is shown, for any thread.
    mutable std::mutex stateMutex;
    std::string text;
    int shown = 0;
    bool mark = false;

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

    // GUI thread only.
    void CloseDialog()
    {
        // Deleted at once: the GUI thread's loop runs no idle time in which
        // a deferred destruction would happen.
        if (wxDialog* window = dialog.get()) {
            window->Hide();
            delete window;
        }
        dialog = nullptr;
        Forget();
    }

    void Forget()
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        text.clear();
        shown = 0;
        mark = false;
    }

    // Runs `work` on the card dialogs' GUI thread, starting it when it does
    // not run; false when there is no GUI thread (no display).
    bool OnGuiThread(const std::function<void()>& work)
    {
        QelCardDialogs::GUIThread& thread = QelCardDialogs::TheGUIThread();
        if (thread.IsGuiThread()) {
            work();
            return true;
        }
        if (!thread.IsRunning()) {
            if (!thread.Start()) {
                if (!thread.IsRunning()) {
                    CoreLogWarning(GetCoreLogTarget(), "SPEDlg: no display for the PIN-pad prompt");
                    return false;
                }
            } else {
                startedThread = true;
            }
        }
        try {
            thread.Call(work);
            return true;
        } catch (const std::exception& e) {
            CoreLogWarning(GetCoreLogTarget(), "SPEDlg: the GUI thread did not take the prompt: %s", e.what());
        }
        return false;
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
    if (!m_gui)
        m_gui = new Gui;
    Gui* gui = m_gui;
    const bool qualified = promptType == 2;
    gui->OnGuiThread([gui, promptType, qualified] { gui->OpenDialog(promptType, qualified); });
    std::this_thread::sleep_for(kSettle);
}

void SPEDlgDefault::Hide()
{
    if (m_gui) {
        Gui* gui = m_gui;
        if (QelCardDialogs::TheGUIThread().IsRunning() || QelCardDialogs::TheGUIThread().IsGuiThread())
            gui->OnGuiThread([gui] { gui->CloseDialog(); });
        else
            gui->Forget();
    }
    std::this_thread::sleep_for(kSettle);
}

void SPEDlgDefault::Shutdown()
{
    if (!m_gui)
        return;
    QelCardDialogs::GUIThread& thread = QelCardDialogs::TheGUIThread();
    if (thread.IsRunning() && !thread.IsGuiThread()) {
        Gui* gui = m_gui;
        try {
            thread.Call([gui] { gui->CloseDialog(); });
        } catch (const std::exception&) {
            // The thread is being stopped: its windows go with it.
        }
        if (m_gui->startedThread)
            thread.Stop();
    }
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

namespace {
// A program that links the prompt gets it as the built-in one at load,
// without installing anything.
const bool g_registered = (InstallDefaultSPEDlg(), true);
} // namespace

} // namespace Core
} // namespace Tarnel
