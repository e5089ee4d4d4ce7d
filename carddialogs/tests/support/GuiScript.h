#pragma once
// Test support: scripts that drive a dialog on the GUI thread while it is
// shown, through the library's test seam, and helpers to find its windows,
// type into fields and click buttons the way the toolkit delivers them.

#include "Implementation/ToolTipWin.h"
#include "TestSeam.h"
#include "testsupport/Xvfb.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/popupwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace QelCardDialogsTest {

using namespace TestSupport;

// Every window below `root` (breadth first), optionally only those of a name.
inline std::vector<wxWindow*> Descendants(wxWindow* root, const wxString& name = wxString())
{
    std::vector<wxWindow*> found;
    std::deque<wxWindow*> pending(root->GetChildren().begin(), root->GetChildren().end());
    while (!pending.empty()) {
        wxWindow* window = pending.front();
        pending.pop_front();
        if (name.empty() || window->GetName() == name)
            found.push_back(window);
        for (wxWindow* child : window->GetChildren())
            pending.push_back(child);
    }
    return found;
}

template <typename T>
std::vector<T*> DescendantsOf(wxWindow* root, const wxString& name = wxString())
{
    std::vector<T*> typed;
    for (wxWindow* window : Descendants(root, name))
        if (auto* each = dynamic_cast<T*>(window))
            typed.push_back(each);
    return typed;
}

inline wxButton* ButtonLabelled(wxWindow* root, const wxString& label)
{
    for (wxButton* button : DescendantsOf<wxButton>(root, "button"))
        if (button->GetLabel() == label)
            return button;
    return nullptr;
}

// One character as the toolkit delivers a key press: the validator sees it
// first; a character it lets through goes into the field.
inline void Type(wxTextCtrl* field, const wxString& characters)
{
    for (wxUniChar c : characters) {
        wxKeyEvent typed(wxEVT_CHAR);
        typed.m_keyCode = static_cast<int>(c.GetValue());
        typed.m_uniChar = static_cast<wxChar>(c.GetValue());
        typed.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(typed);
        if (typed.GetSkipped())
            field->AppendText(wxString(c));
    }
}

inline void Click(wxButton* button)
{
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

inline void Focus(wxWindow* window)
{
    window->SetFocus();
    wxFocusEvent focus(wxEVT_SET_FOCUS, window->GetId());
    focus.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(focus);
}

// The text of a field's error tip when it is shown or about to be; empty
// otherwise.
inline std::string ShownTip(wxWindow* field)
{
    for (wxWindow* child : field->GetChildren())
        if (auto* tip = dynamic_cast<QelCardDialogs::Implementation::ToolTipWin*>(child))
            if (tip->WillBeShown())
                return tip->GetMessage().utf8_string();
    return std::string();
}

// Steps run one after another on the GUI thread, `pause` apart, starting
// when the next window of the library is shown. A dialog still modal after
// the last step is cancelled (and the script marked as failed).
class GuiScript {
public:
    using Step = std::function<void(wxTopLevelWindow&)>;

    explicit GuiScript(std::vector<Step> steps, int pauseMilliseconds = 200)
        : steps(std::move(steps))
        , pause(pauseMilliseconds)
    {
        current = this;
        QelCardDialogs::Testing::SetShowHook([this](wxTopLevelWindow& window) { RunStep(&window, 0); });
    }
    ~GuiScript()
    {
        QelCardDialogs::Testing::SetShowHook(nullptr);
        current = nullptr;
    }

    // The script being built or run (one at a time).
    static GuiScript* Current() { return current; }

    // From a step: the next step waits until `ready` answers true (within
    // `waitLimit`; a wait that never ends fails the script and cancels the
    // dialog rather than holding the test).
    void WaitFor(std::function<bool()> ready)
    {
        if (waits.empty())
            waitSince = std::chrono::steady_clock::now();
        waits.push_back(std::move(ready));
    }

    bool WaitDone(std::chrono::seconds limit = std::chrono::seconds(20))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done;
    }

private:
    void RunStep(wxTopLevelWindow* window, std::size_t index)
    {
        if (index == 0)
            QelCardDialogs::Testing::SetShowHook(nullptr);
        if (!waits.empty() && std::chrono::steady_clock::now() - waitSince > waitLimit) {
            ADD_FAILURE() << "step " << index << " waited longer than " << waitLimit.count() << " s";
            waits.clear();
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
            done = true;
            return;
        }
        for (const auto& ready : waits)
            if (!ready()) {
                wxWeakRef<wxTopLevelWindow> target(window);
                QelCardDialogs::Testing::RunLater(pause, [this, target, index]() {
                    if (target)
                        RunStep(target.get(), index);
                    else
                        done = true;
                });
                return;
            }
        waits.clear();
        if (index < steps.size()) {
            steps[index](*window);
            wxWeakRef<wxTopLevelWindow> target(window);
            QelCardDialogs::Testing::RunLater(pause, [this, target, index]() {
                if (target)
                    RunStep(target.get(), index + 1);
                else
                    done = true;
            });
            return;
        }
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal()) {
            ADD_FAILURE() << "dialog still open after the script";
            dialog->EndModal(wxID_CANCEL);
        }
        done = true;
    }

    std::vector<Step> steps;
    int pause;
    std::atomic<bool> done{false};
    std::vector<std::function<bool()>> waits;
    std::chrono::steady_clock::time_point waitSince;
    static constexpr std::chrono::seconds waitLimit{30};
    static inline GuiScript* current = nullptr;
};

// Screenshots taken off the GUI thread, which goes on drawing meanwhile: the
// screen is captured again until every given rectangle shows drawn (light)
// content, then checked. The running script waits for it before its next step.
class ScreenshotTaker {
public:
    ~ScreenshotTaker() { JoinAll(); }

    // `onRoot`: the screen's corner must show the root window.
    void Take(const std::string& path, std::vector<wxRect> drawn, bool onRoot = true)
    {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        workers.emplace_back([path, drawn, finished, onRoot] {
            bool ok = false;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!ok && std::chrono::steady_clock::now() < end) {
                ok = SaveScreenshot(path);
                for (const wxRect& r : drawn)
                    ok = ok && MeanBrightness(path, r.x + 2, r.y + 2, r.width - 4, r.height - 4) > 0.6;
                if (!ok)
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            EXPECT_TRUE(ok) << "not drawn in time: " << path;
            EXPECT_EQ(ImageSize(path), std::make_pair(1024, 768));
            if (onRoot) {
                EXPECT_LT(MeanBrightness(path, 0, 0, 20, 20), 0.2) << "screen corner not the root window";
            }
            *finished = true;
        });
        if (GuiScript* script = GuiScript::Current())
            script->WaitFor([finished] { return finished->load(); });
    }

    void JoinAll()
    {
        for (std::thread& worker : workers)
            if (worker.joinable())
                worker.join();
    }

private:
    std::vector<std::thread> workers;
};

} // namespace QelCardDialogsTest
