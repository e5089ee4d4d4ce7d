// Work for the dialogs' GUI thread: handed to it and awaited from any other
// thread, run at once on that thread itself (a dialog's handler that asks
// the user once more, as the old-certificate cleanup's deletions do).
#pragma once

#include <carddialogs/GUIThread.h>

namespace QelPKI2Lib {

template <typename F>
auto CallOnGuiThread(F fn) -> decltype(fn())
{
    QelCardDialogs::GUIThread& gui = QelCardDialogs::TheGUIThread();
    if (gui.IsGuiThread())
        return fn();
    return gui.Call(fn);
}

} // namespace QelPKI2Lib
