// Driving the library's dialogs on the toolkit's thread from a test.
#pragma once

#include "GUI/CardDialogs.h"
#include "GUI/ListBox.h"

#include <testsupport/Xvfb.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

namespace PKI2Test {

using QelPKI2Lib::wxModalWindow;
namespace fs = std::filesystem;


// Runs on the toolkit's thread through its application object, also while a
// modal dialog runs its own loop there.
template <typename F>
auto OnGui(F fn) -> decltype(fn())
{
    using Result = decltype(fn());
    std::promise<Result> promise;
    auto result = promise.get_future();
    wxTheApp->CallAfter([&]() {
        if constexpr (std::is_void_v<Result>) {
            fn();
            promise.set_value();
        } else {
            promise.set_value(fn());
        }
    });
    return result.get();
}

inline std::vector<wxWindow*> Descendants(wxWindow* root, const wxString& name)
{
    std::vector<wxWindow*> found;
    std::deque<wxWindow*> pending(root->GetChildren().begin(), root->GetChildren().end());
    while (!pending.empty()) {
        wxWindow* window = pending.front();
        pending.pop_front();
        if (window->GetName() == name)
            found.push_back(window);
        pending.insert(pending.end(), window->GetChildren().begin(), window->GetChildren().end());
    }
    return found;
}

inline wxModalWindow* ShownDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxModalWindow*>(window); dialog != nullptr && dialog->IsShown() &&
                                                                 dialog->IsModal())
            return dialog;
    return nullptr;
}

inline wxModalWindow* WaitForDialog()
{
    for (int i = 0; i < 1000; ++i) {
        if (wxModalWindow* dialog = OnGui(ShownDialog))
            return dialog;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

inline bool WaitUntil(const std::function<bool()>& ready)
{
    for (int i = 0; i < 500; ++i) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

inline wxWindow* Labelled(wxWindow* dialog, const wxString& name, const wxString& label)
{
    for (wxWindow* window : Descendants(dialog, name))
        if (window->GetLabel() == label && window->IsShown())
            return window;
    return nullptr;
}

// A real click in the middle of the window, through the X server.
inline void ClickOn(wxWindow* window)
{
    OnGui([window]() {
        wxUIActionSimulator input;
        input.MouseMove(window->GetScreenRect().GetPosition() + window->GetScreenRect().GetSize() / 2);
        input.MouseClick();
    });
}

inline void Key(wxWindow* over, int key)
{
    OnGui([over, key]() {
        wxUIActionSimulator input;
        input.MouseMove(over->GetScreenRect().GetPosition() + over->GetScreenRect().GetSize() / 2);
        input.Char(key);
    });
}

inline wxString FieldValue(wxWindow* dialog)
{
    return OnGui([dialog]() { return static_cast<wxTextCtrl*>(Descendants(dialog, "text").at(0))->GetValue(); });
}

inline fs::path Screenshots()
{
    const fs::path folder = fs::path(QEL_BINARY_DIR) / "pki2" / "screenshots";
    fs::create_directories(folder);
    return folder;
}

} // namespace PKI2Test
