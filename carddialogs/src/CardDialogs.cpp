/*
 * Forwards start, state and stop to the one GUI-thread object, which holds all the state.
 */
#include "carddialogs/CardDialogs.h"

#include "carddialogs/GUIThread.h"

namespace QelCardDialogs {

bool Initialize()
{
    return TheGUIThread().Start();
}

bool IsInitialized()
{
    return TheGUIThread().IsRunning();
}

void Shutdown()
{
    TheGUIThread().Stop();
}

} // namespace QelCardDialogs
