#pragma once
// A seam for driving the dialogs in tests: a hook that the GUI thread calls
// shortly after one of the library's windows is shown (inside its modal run
// for modal ones), and delayed calls on the GUI thread. Unused in production.

#include <functional>

class wxTopLevelWindow;

namespace QelCardDialogs::Testing {

using ShowHook = std::function<void(wxTopLevelWindow& window)>;

// Any thread. An empty hook removes it.
void SetShowHook(ShowHook hook);

// GUI thread: schedules the hook (when set) for the window being shown.
void NotifyShowing(wxTopLevelWindow& window);

// GUI thread: runs `action` on the GUI thread after `milliseconds`, also
// inside a modal run.
void RunLater(int milliseconds, std::function<void()> action);

// Any thread: `hook` runs in GUIThread::Stop once the thread has ended and
// its queue was emptied, before Stop returns. An empty hook removes it.
void SetStoppedHook(std::function<void()> hook);
void NotifyStopped();

} // namespace QelCardDialogs::Testing
