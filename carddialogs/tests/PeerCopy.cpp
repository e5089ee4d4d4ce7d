/*
 * Forwards each exported function to the copy of the library linked into this module, whose thread
 * a test can then compare with its own by hash.
 */
#include "PeerCopy.h"

#include "carddialogs/CardDialogs.h"
#include "carddialogs/GUIThread.h"

#include <functional>
#include <thread>

bool qel_peer_start()
{
    return QelCardDialogs::Initialize();
}

void qel_peer_stop()
{
    QelCardDialogs::Shutdown();
}

bool qel_peer_is_running()
{
    return QelCardDialogs::IsInitialized();
}

std::size_t qel_peer_call_thread()
{
    return QelCardDialogs::TheGUIThread().Call(
        [] { return std::hash<std::thread::id>()(std::this_thread::get_id()); });
}
