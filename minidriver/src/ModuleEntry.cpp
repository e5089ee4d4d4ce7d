// Process attach and detach of the module: configuration, log channels and
// dialog texts at load; dialogs, watcher and core stopped at unload or at
// the process's exit, which are told apart.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "CardFsRemovalWatcher.h"
#include "ConfigMd.h"
#include "MinidriverPinPadDialog.h"
#include "MinidriverLog.h"
#include "ReaderPicture.h"
#include "carddialogs/CardDialogs.h"
#include "carddialogs/Texts.h"
#include "common/QelLog.h"
#include "core/ConfigGlobal.h"
#include "core/CoreStartup.h"
#include "core/ReaderWatcher.h"
#include "core/StarcosCard.h"
#include "platform/ModulePath.h"

namespace TarnelMinidriver {
namespace {

#if defined(__x86_64__) || defined(__aarch64__)
constexpr const char* kPlatform = "x64";
#else
constexpr const char* kPlatform = "x86";
#endif

// Plain storage: set by the load notification, before the dynamic
// initialisers of this file would run.
char g_executablePath[261] = "unknown";
// Set by whichever detach runs first: the exit handler registered at attach
// (the process is ending: it runs before the static objects of this module
// and of the libraries it uses are destroyed) or the unload notification
// (which runs before this module's exit handlers).
bool g_detached = false;

std::string ExecutablePath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return "unknown";
    return std::string(path, static_cast<size_t>(length)).substr(0, 260);
}

void ProcessDetach(bool exiting);

void DetachAtExit()
{
    try {
        ProcessDetach(true);
    } catch (...) {
    }
}

void ProcessAttach()
{
    const std::string path = ExecutablePath();
    std::snprintf(g_executablePath, sizeof(g_executablePath), "%s", path.c_str());
    const Tarnel::Core::ModuleHandle module = reinterpret_cast<const void*>(&ProcessAttach);
    Tarnel::Core::LoadConfig(module);
    Tarnel::Core::StarcosCard::InstallCardFactory();
    GetConfigMd().Load(module);
    SetUpLogChannels();
    const std::string iniPath = GetConfigMd().GetIniPath();
    const size_t slash = iniPath.find_last_of('/');
    QelCardDialogs::LoadTexts(slash == std::string::npos ? std::string(".") : iniPath.substr(0, slash));
    switch (Tarnel::Core::GetConfigGlobal().GetLanguage()) {
    case 0:
        QelCardDialogs::SetLanguage("English");
        break;
    case 1:
        QelCardDialogs::SetLanguage("Czech");
        break;
    case 2:
        QelCardDialogs::SetLanguage("Slovak");
        break;
    default:
        break;
    }
    Tarnel::Core::CoreLogTarget& log = MinidriverLogTarget();
    Tarnel::Core::CoreLogInfo(log, "--------------------------------------------------");
    Tarnel::Core::CoreLogInfo(log, "Version: %li.%li (%s %s, %s)", 0L, 1L, __DATE__, __TIME__, kPlatform);
    Tarnel::Core::CoreLogInfo(log, "Tarnel: %s (%li)", Tarnel::Core::GetConfigGlobal().GetVersion(),
                              static_cast<long>(Tarnel::Core::GetConfigGlobal().GetCustomerCode()));
    Tarnel::Core::CoreLogInfo(log, "Process: %s, reason for call: %s", g_executablePath, "Attach Process");
    QelTarnelMinidriver::ReaderPicture();
    // The watcher is made at load with its own PC/SC context.
    TheCardFsRemovalWatcher();
    // The process's libcrypto now holds pointers into this module (its
    // allocator and certificate-extension methods) and would call them after
    // an unload: the module stays loaded until the process ends.
    const std::string self = qelwin::ModulePathOf(reinterpret_cast<const void*>(&ProcessAttach));
    if (!self.empty())
        dlopen(self.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    std::atexit(&DetachAtExit);
}

void ProcessDetach(bool exiting)
{
    if (g_detached)
        return;
    g_detached = true;
    QelLog::LogInfo() << "Detaching from process" << g_executablePath << " due to "
                      << (exiting ? "process exit" : "minidriver unload");
    Tarnel::Core::UninstallSPEDlgImpl(&QelTarnelMinidriver::ThePinPadDialog());
    QelCardDialogs::Shutdown();
    TheCardFsRemovalWatcher().Stop(exiting);
    if (exiting) {
        // The core's lazily made objects are already gone at this point of
        // the exit; its reader watcher lives on the heap.
        Tarnel::Core::StopReaderWatcher();
        return;
    }
    Tarnel::Core::ShutdownCore();
    DestroyCardFsRemovalWatcher();
}

} // namespace
} // namespace TarnelMinidriver

__attribute__((constructor)) static void QelTarnelMinidriverAttach()
{
    try {
        TarnelMinidriver::ProcessAttach();
    } catch (...) {
        // Loading never fails.
    }
}

__attribute__((destructor)) static void QelTarnelMinidriverDetach()
{
    try {
        TarnelMinidriver::ProcessDetach(false);
    } catch (...) {
    }
}
