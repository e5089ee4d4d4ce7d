/*
 * Keeps two hooks under one mutex and calls copies of them outside it, so that a hook may set
 * hooks itself without a deadlock. NotifyShowing passes its window to the show hook through a
 * one-shot timer 300 ms later, while NotifyStopped calls its hook at once.
 */
#include "TestSeam.h"

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/window.h>
#include <wx/weakref.h>

#include <mutex>

namespace QelCardDialogs::Testing {

namespace {

std::mutex hookMutex;
ShowHook showHook;
std::function<void()> stoppedHook;

// Deletes itself (later: the toolkit still uses it after Notify) once fired.
class OneShot : public wxTimer {
public:
    explicit OneShot(std::function<void()> action)
        : action(std::move(action))
    {
    }
    void Notify() override
    {
        // Moved into a local, the action no longer depends on the timer object about to be
        // deleted.
        std::function<void()> run = std::move(action);
        wxTheApp->CallAfter([this]() { delete this; });
        run();
    }

private:
    std::function<void()> action;
};

} // namespace

void SetShowHook(ShowHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    showHook = std::move(hook);
}

void NotifyShowing(wxTopLevelWindow& window)
{
    ShowHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = showHook;
    }
    if (!hook)
        return;
    // The weak reference turns null if the window is destroyed within the 300 ms.
    wxWeakRef<wxTopLevelWindow> target(&window);
    RunLater(300, [hook, target]() {
        if (target)
            hook(*target);
    });
}

void RunLater(int milliseconds, std::function<void()> action)
{
    (new OneShot(std::move(action)))->StartOnce(milliseconds);
}

void SetStoppedHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    stoppedHook = std::move(hook);
}

void NotifyStopped()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = stoppedHook;
    }
    if (hook)
        hook();
}

} // namespace QelCardDialogs::Testing
