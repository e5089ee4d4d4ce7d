#include "TestSeam.h"
#include "carddialogs/GUIThread.h"

#include "DialogLog.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <exception>

namespace QelCardDialogs {

namespace {

std::mutex& StartStopMutex()
{
    static std::mutex startStop;
    return startStop;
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
    std::lock_guard<std::mutex> startStop(StartStopMutex());
    if (ThreadId() != std::thread::id())
        return false;
    startPromise = std::promise<bool>();
    startResult = startPromise.get_future();
    thread = std::thread(&GUIThread::Run, this);
    threadId = thread.get_id();
    const bool started = startResult.get();
    if (!started) {
        thread.join();
        threadId = std::thread::id();
    }
    return started;
}

bool GUIThread::IsRunning()
{
    std::lock_guard<std::mutex> startStop(StartStopMutex());
    return ThreadId() != std::thread::id();
}

void GUIThread::Stop()
{
    {
        std::lock_guard<std::mutex> startStop(StartStopMutex());
        if (ThreadId() == std::thread::id())
            return;
    }
    // The thread cannot join itself.
    RefuseOnGuiThread();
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
    Testing::NotifyStopped();
}

void GUIThread::PostTask(std::function<void()>* task)
{
    std::lock_guard<std::mutex> queue(queueMutex);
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
        // A failed start has already deleted the application object.
        delete wxLog::SetActiveTarget(nullptr);
        Detail::Log(Detail::LevelError, "Cannot initialize the GUI toolkit: no usable display");
        startPromise.set_value(false);
        return;
    }
    startPromise.set_value(true);

    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    bool running = true;
    while (running) {
        loop->DispatchTimeout(5);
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
    loop.reset();
    wxEntryCleanup();
    delete wxLog::SetActiveTarget(nullptr);
}

GUIThread& TheGUIThread()
{
    // Never destroyed: a GUI thread that its owner failed to stop may still
    // use it while the process exits.
    static GUIThread* const guiThread = new GUIThread();
    return *guiThread;
}

} // namespace QelCardDialogs
