#include "platform/ProcessEnd.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace qelwin {
namespace {

std::atomic<bool> g_ending{false};
std::atomic<bool> g_unloading{false};
std::atomic<int> g_callsUnderWay{0};
thread_local bool t_endingThread = false;

// How long the end waits for module calls under way, in steps of 10 ms: a
// module's call returns in far less; one that hangs does not hold the end.
constexpr int kCallWaitSteps = 200;

void NoteProcessEnd()
{
    // The handlers of this library run also when only it is unloaded; the
    // modules it loaded stay, and so may be used to the end.
    if (g_unloading.load())
        return;
    t_endingThread = true;
    g_ending.store(true);
    for (int step = 0; step < kCallWaitSteps && g_callsUnderWay.load() > 0; ++step)
        usleep(10000);
}

// A library's own destructor functions run before its exit handlers when it
// is unloaded, and only after every exit handler when the process ends.
__attribute__((destructor)) void NoteUnload()
{
    g_unloading.store(true);
}

} // namespace

void WatchProcessEnd()
{
    std::atexit(NoteProcessEnd);
}

bool ProcessEnding()
{
    return g_ending.load();
}

ModuleCall::ModuleCall()
{
    g_callsUnderWay.fetch_add(1);
    if (!g_ending.load())
        return;
    g_callsUnderWay.fetch_sub(1);
    m_allowed = false;
    if (t_endingThread)
        return;
    for (;;)
        pause();
}

ModuleCall::~ModuleCall()
{
    if (m_allowed)
        g_callsUnderWay.fetch_sub(1);
}

} // namespace qelwin
