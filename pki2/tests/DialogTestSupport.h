// Driving the library's dialogs on the toolkit's thread from a test.
#pragma once

#include "GUI/CardDialogs.h"
#include "GUI/ListBox.h"

#include <testsupport/Xvfb.h>
#include "testsupport/ScreenshotFolder.h"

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

// The shown dialog when it is of the given class, asked on the toolkit's
// thread: a dialog that is not may be destroyed there before another thread
// could look at its class.
template <typename Dialog>
Dialog* ShownDialogOf()
{
    return OnGui([]() { return dynamic_cast<Dialog*>(ShownDialog()); });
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

// Through xdotool: a click at a point of the screen, in the middle of a
// window, on a point of a row of a check-box list.
inline void XClickAt(const wxPoint& at)
{
    TestSupport::CaptureCommand("xdotool mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) +
                                " click 1 2>&1");
}

inline void XClick(wxWindow* window)
{
    const wxRect rect = OnGui([window]() { return window->GetScreenRect(); });
    XClickAt(rect.GetPosition() + rect.GetSize() / 2);
}

// Clicks the window that `find` gives on the toolkit's thread (none: no
// click) again while the click has not done its work: a window shown a
// moment ago may not take the first one yet.
inline bool XClickUntil(const std::function<wxWindow*()>& find, const std::function<bool()>& done)
{
    for (int i = 0; i < 10; ++i) {
        const wxRect rect = OnGui([&]() {
            wxWindow* window = find();
            return window != nullptr ? window->GetScreenRect() : wxRect();
        });
        if (!rect.IsEmpty())
            XClickAt(rect.GetPosition() + rect.GetSize() / 2);
        for (int j = 0; j < 100; ++j) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return false;
}

// The shown link of a shown dialog of the library, or null.
inline wxWindow* ShownLink()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<wxModalWindow*>(window) != nullptr && window->IsShown())
            for (wxWindow* link : Descendants(window, "hyperlink"))
                if (link->IsShown())
                    return link;
    return nullptr;
}

// A visible window of that title is on the display.
inline bool XWindowShown(const std::string& title)
{
    return !TestSupport::CaptureCommand("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").empty();
}

// A point inside a row of the rows' window, in screen coordinates; (-1, -1)
// while the row is not shown.
inline wxPoint RowPoint(QelPKI2Lib::ListBoxCheckBoxes* list, int row)
{
    return OnGui([&]() {
        wxWindow* rows = list->RowsWindow();
        for (int y = 0; y < rows->GetClientSize().GetHeight(); ++y) {
            int flags = 0;
            if (list->HitTest(wxPoint(20, y), flags) == row)
                return rows->ClientToScreen(wxPoint(20, y + 4));
        }
        return wxPoint(-1, -1);
    });
}

inline void XClickRow(QelPKI2Lib::ListBoxCheckBoxes* list, int row)
{
    XClickAt(RowPoint(list, row));
}

// Return to the first visible window of that title, once it is there.
inline bool XReturnTo(const std::string& title)
{
    std::string id;
    WaitUntil([&]() {
        id = TestSupport::CaptureCommand("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -n 1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        return !id.empty();
    });
    if (id.empty())
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TestSupport::CaptureCommand("xdotool windowfocus --sync " + id + " key Return 2>&1");
    return true;
}

// After a failed step, ends the dialogs still shown so that the call under
// test returns.
template <typename T>
class EndsDialogs {
public:
    explicit EndsDialogs(std::future<T>& call) : m_call(call) {}
    ~EndsDialogs()
    {
        while (m_call.valid() && m_call.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
            OnGui([]() {
                if (wxModalWindow* dialog = ShownDialog())
                    dialog->EndModal(0);
            });
            TestSupport::CaptureCommand("xdotool key Escape 2>&1");
        }
    }

private:
    std::future<T>& m_call;
};

inline fs::path Screenshots()
{
    return TestSupport::ScreenshotFolder(fs::path(QEL_BINARY_DIR) / "pki2" / "screenshots");
}

} // namespace PKI2Test
