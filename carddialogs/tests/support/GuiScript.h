#pragma once
// Test support: scripts that drive a dialog on the GUI thread while it is
// shown, through the library's test seam, and helpers to find its windows,
// type into fields and click buttons the way the toolkit delivers them.

#include "TestSeam.h"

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
#include <string>
#include <thread>
#include <vector>

namespace QelCardDialogsTest {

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

// The error tip of a field: shown, and its text; empty when none is shown.
inline std::string ShownTip(wxWindow* field)
{
    for (wxWindow* child : field->GetChildren())
        if (auto* tip = dynamic_cast<wxPopupWindow*>(child))
            if (tip->IsShown())
                for (wxWindow* text : Descendants(tip, "staticText"))
                    return std::string(static_cast<wxStaticText*>(text)->GetLabel().utf8_str());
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
        QelCardDialogs::Testing::SetShowHook([this](wxTopLevelWindow& window) { RunStep(&window, 0); });
    }
    ~GuiScript() { QelCardDialogs::Testing::SetShowHook(nullptr); }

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
};

} // namespace QelCardDialogsTest
