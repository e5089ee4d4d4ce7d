#include "TestSeam.h"
#include "carddialogs/GUIThread.h"

#include "DialogLog.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/gdicmn.h>
#include <wx/init.h>
#include <wx/log.h>

#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>

namespace QelCardDialogs {

// Hung on the one application object by the copy that started the toolkit,
// so that copies in other modules find its thread. Its layout is the same in
// every copy of this library that shares its magic.
struct ToolkitRendezvous {
    static constexpr uint64_t Magic = 0x51454c4755493032ull; // "QELGUI02"
    uint64_t magic = Magic;
    std::atomic<int> users{1};
    std::thread::id guiThread;
    void (*endThread)(void* owner) = nullptr;
    void* owner = nullptr;
    // The process is ending (asked by any copy), and the thread has then
    // stopped: cleaned up in its own loop, or held in a window's modal run.
    std::atomic<bool> ending{false};
    std::atomic<bool> stopped{false};
    // The thread's own loop, which a window's modal run is not.
    std::atomic<const void*> topLoop{nullptr};
};

namespace {

ToolkitRendezvous* RunningToolkit()
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (app == nullptr)
        return nullptr;
    auto* record = static_cast<ToolkitRendezvous*>(app->GetClientData());
    return record != nullptr && record->magic == ToolkitRendezvous::Magic ? record : nullptr;
}

// One more user of a running toolkit, unless it is already ending.
bool AddUser(ToolkitRendezvous& record)
{
    int users = record.users.load();
    do {
        if (users <= 0)
            return false;
    } while (!record.users.compare_exchange_weak(users, users + 1));
    return true;
}

std::mutex& StartStopMutex()
{
    static std::mutex startStop;
    return startStop;
}

// How long the end of the process waits for the GUI thread to stop, in
// steps of 1 ms: it stops at its next turn of any event loop, in far less; a
// thread busy elsewhere does not hold the end.
constexpr int kHoldWaitSteps = 2000;

std::atomic<bool> g_unloading{false};

// A library's own destructor functions run before its exit handlers when it
// is unloaded, and only after every exit handler when the process ends.
__attribute__((destructor)) void NoteUnload()
{
    g_unloading.store(true);
}

// The toolkit's debug checks must never open a window of their own or abort
// the host: they become log lines.
void LogToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                      const wxString& msg)
{
    Detail::Log(Detail::LevelWarning, "Toolkit assertion " + std::string(cond.utf8_str()) + " in " +
                                          std::string(func.utf8_str()) + " (" + std::string(file.utf8_str()) +
                                          ":" + std::to_string(line) + "): " + std::string(msg.utf8_str()));
}

// Toolkit messages go to our log, never into a window of their own.
class ToolkitLog : public wxLog {
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override
    {
        const int ours = level <= wxLOG_Error ? Detail::LevelError
                         : level == wxLOG_Warning ? Detail::LevelWarning
                                                  : Detail::LevelDebug;
        Detail::Log(ours, "Toolkit: " + std::string(msg.utf8_str()));
    }
};

} // namespace

GuiThreadReentryError::GuiThreadReentryError()
    : std::logic_error("Card dialog call made on the GUI thread itself")
{
}

GUIThread::~GUIThread()
{
    // The owner is expected to call Stop; a thread still running at unload
    // is detached rather than letting std::thread end the process.
    if (thread.joinable())
        thread.detach();
}

std::thread::id GUIThread::ThreadId()
{
    return threadId.load();
}

bool GUIThread::IsGuiThread() const
{
    return threadId.load() == std::this_thread::get_id();
}

void GUIThread::RefuseOnGuiThread() const
{
    if (IsGuiThread())
        throw GuiThreadReentryError();
}

bool GUIThread::Start()
{
    // The toolkit's libraries register the clean-up of their objects as they
    // load and start, and so do the modules loaded since; exit handlers run
    // newest first. One registered at each start holds the thread before all
    // of these.
    const auto started = [] {
        std::atexit(&GUIThread::HoldAtProcessEnd);
        return true;
    };
    std::lock_guard<std::mutex> startStop(StartStopMutex());
    if (joined != nullptr || ending.load())
        return false;
    if (ThreadId() != std::thread::id()) {
        if (!ownerLeft || !AddUser(*shared))
            return false;
        ownerLeft = false;
        return started();
    }
    if (ToolkitRendezvous* other = RunningToolkit()) {
        if (!AddUser(*other))
            return false;
        joined = other;
        threadId = other->guiThread;
        return started();
    }
    // A toolkit started by someone else cannot be shared.
    if (wxAppConsole::GetInstance() != nullptr)
        return false;
    startPromise = std::promise<bool>();
    startResult = startPromise.get_future();
    thread = std::thread(&GUIThread::Run, this);
    threadId = thread.get_id();
    if (!startResult.get()) {
        thread.join();
        threadId = std::thread::id();
        return false;
    }
    return started();
}

bool GUIThread::IsRunning()
{
    std::lock_guard<std::mutex> startStop(StartStopMutex());
    return ThreadId() != std::thread::id() && !ownerLeft;
}

void GUIThread::Stop()
{
    ToolkitRendezvous* left = nullptr;
    {
        std::lock_guard<std::mutex> startStop(StartStopMutex());
        // At the process's end the thread has stopped, or is held where it is.
        if (ThreadId() == std::thread::id() || ownerLeft || Ending())
            return;
        // The thread cannot join itself.
        RefuseOnGuiThread();
        if (joined != nullptr) {
            left = joined;
            joined = nullptr;
            threadId = std::thread::id();
        } else if (shared->users.fetch_sub(1) > 1) {
            ownerLeft = true;
            return;
        }
    }
    if (left == nullptr)
        EndThread();
    else if (left->users.fetch_sub(1) == 1)
        left->endThread(left->owner);
}

void GUIThread::EndThreadOf(void* owner)
{
    static_cast<GUIThread*>(owner)->EndThread();
}

void GUIThread::EndThread()
{
    PostTask(nullptr);
    thread.join();
    // The marker goes and the thread counts as stopped in one step under the
    // queue lock: a task posted meanwhile is either refused as "being
    // disposed" or as "not initialized", never accepted with no thread to
    // run it.
    {
        std::lock_guard<std::mutex> queue(queueMutex);
        tasks.clear();
        threadId = std::thread::id();
    }
    {
        std::lock_guard<std::mutex> startStop(StartStopMutex());
        shared.reset();
        ownerLeft = false;
    }
    Testing::NotifyStopped();
}

void GUIThread::PostTask(std::function<void()>* task)
{
    if (ending.load())
        throw std::runtime_error("GUI library not initialized: the process is ending");
    if (ToolkitRendezvous* other = joined; other != nullptr && task != nullptr) {
        // Another copy's thread: its loop runs the application's deferred calls.
        wxTheApp->CallAfter([task]() {
            try {
                (*task)();
            } catch (...) {
                Detail::Log(Detail::LevelError, "Caught exception in GUI thread");
            }
        });
        return;
    }
    std::lock_guard<std::mutex> queue(queueMutex);
    if (ownerLeft && task != nullptr)
        throw std::runtime_error("GUI library not initialized");
    if (ThreadId() == std::thread::id())
        throw std::runtime_error("GUI library not initialized");
    if (!tasks.empty() && tasks.back() == nullptr)
        throw std::runtime_error("GUI library is being disposed, cannot add new tasks");
    tasks.push_back(task);
}

void GUIThread::Run()
{
    wxSetAssertHandler(LogToolkitAssert);
    delete wxLog::SetActiveTarget(new ToolkitLog());
    wxApp::SetInstance(new wxApp());
    int argc = 0;
    const bool started = wxEntryStart(argc, static_cast<wxChar**>(nullptr));
    if (!started) {
        // A failed start has already deleted the application object, but
        // not the stock lists it made before the display failed, nor the
        // colour database beside them (an application's exit deletes it).
        wxDeleteStockLists();
        wxDELETE(wxTheColourDatabase);
        delete wxLog::SetActiveTarget(nullptr);
        Detail::Log(Detail::LevelError, "Cannot initialize the GUI toolkit: no usable display");
        startPromise.set_value(false);
        return;
    }
    shared = std::make_unique<ToolkitRendezvous>();
    shared->guiThread = std::this_thread::get_id();
    shared->endThread = &GUIThread::EndThreadOf;
    shared->owner = this;
    wxTheApp->SetClientData(shared.get());
    startPromise.set_value(true);

    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    bool running = true;
    GMainContext* const context = g_main_context_default();
    shared->topLoop.store(loop.get());
    while (running) {
        // The process is ending: the thread is in its own loop, so the
        // toolkit cleans up here, as at a last Stop.
        if (Ending())
            break;
        // The toolkit's windows are served from GLib's default main context.
        // A host that runs that context itself (a Qt or GTK program) holds it
        // on its own thread, often while it calls us from one of its
        // callbacks; waiting for it there would never end, so this thread
        // dispatches only while it holds the context and otherwise just
        // waits for its next poll of the queue.
        if (g_main_context_acquire(context)) {
            loop->DispatchTimeout(5);
            g_main_context_release(context);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Deferred calls and idle work are normally done by a running loop.
        wxTheApp->ProcessPendingEvents();
        for (;;) {
            std::function<void()>* task = nullptr;
            {
                std::lock_guard<std::mutex> queue(queueMutex);
                if (tasks.empty())
                    break;
                if (tasks.front() == nullptr) {
                    running = false;
                    break;
                }
                task = tasks.front();
                tasks.pop_front();
            }
            try {
                (*task)();
            } catch (const std::exception& e) {
                Detail::Log(Detail::LevelError, std::string("Caught std::exception in GUI thread: ") + e.what());
            } catch (...) {
                Detail::Log(Detail::LevelError, "Caught exception in GUI thread");
            }
        }
    }
    shared->topLoop.store(nullptr);
    loop.reset();
    wxTheApp->SetClientData(nullptr);
    wxEntryCleanup();
    delete wxLog::SetActiveTarget(nullptr);
    if (shared->ending.load())
        shared->stopped.store(true);
}

ToolkitRendezvous* GUIThread::Record() const
{
    return joined != nullptr ? joined : shared.get();
}

bool GUIThread::Ending() const
{
    const ToolkitRendezvous* record = Record();
    return ending.load() || (record != nullptr && record->ending.load());
}

void GUIThread::HoldAtProcessEnd()
{
    // Only this copy's module is being unloaded: the process goes on.
    if (!g_unloading.load())
        TheGUIThread().HoldThread();
}

void GUIThread::HoldThread()
{
    ToolkitRendezvous* record = nullptr;
    {
        std::lock_guard<std::mutex> startStop(StartStopMutex());
        if (ending.exchange(true))
            return;
        // On the GUI thread itself (exit() from a window's handler) nothing
        // else runs the toolkit.
        if (ThreadId() == std::thread::id() || IsGuiThread())
            return;
        record = Record();
        if (record == nullptr || record->ending.exchange(true))
            return;
    }
    // The thread may wait in a window's modal run rather than in its own
    // loop: a source of GLib's default context reaches it in either; in its
    // own loop it sees the end at its next turn.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_callback(source, &GUIThread::ParkFromLoop, this, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    for (int step = 0; step < kHoldWaitSteps && !record->stopped.load(); ++step)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int GUIThread::ParkFromLoop(void* self)
{
    // A host thread that runs the default context itself may dispatch it.
    auto* gui = static_cast<GUIThread*>(self);
    if (!gui->IsGuiThread())
        return G_SOURCE_REMOVE;
    // Inside a window's modal run, which would not return: held there.
    // Reached from the thread's own loop, which ends at this turn.
    const ToolkitRendezvous* record = gui->Record();
    const wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (active != nullptr && (record == nullptr || active != record->topLoop.load()))
        gui->Park();
    return G_SOURCE_REMOVE;
}

void GUIThread::Park()
{
    if (ToolkitRendezvous* record = Record())
        record->stopped.store(true);
    // What the thread holds stays as it is; the process goes without it.
    for (;;)
        pause();
}

GUIThread& TheGUIThread()
{
    // Never destroyed: a GUI thread that its owner failed to stop may still
    // use it while the process exits.
    static GUIThread* const guiThread = new GUIThread();
    return *guiThread;
}

} // namespace QelCardDialogs
