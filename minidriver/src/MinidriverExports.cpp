// The two exports of the minidriver interface.
#include <mutex>

#include "MinidriverPinPadDialog.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "carddialogs/CardDialogs.h"
#include "common/QelLog.h"
#include "minidriver/QelTarnelMinidriver.h"
#include "platform/WinError.h"

using namespace TarnelMinidriver;

namespace {

// Keeps two threads that acquire their first contexts together from both initializing the dialogs.
std::mutex g_dialogStartMutex;

// A failure isn't remembered here, so the next CardAcquireContext checks and tries again.
bool StartCardDialogs()
{
    std::lock_guard<std::mutex> lock(g_dialogStartMutex);
    if (QelCardDialogs::IsInitialized())
        return true;
    if (!QelCardDialogs::Initialize()) {
        QelLog::LogFatal() << "Failed to initialize QelCardDialogs";
        return false;
    }
    // Reached only after a successful initialization, so the core gets the prompt once the dialogs
    // can serve it. The detach code uninstalls this same object.
    Tarnel::Core::SetSPEDlgImpl(&QelTarnelMinidriver::ThePinPadDialog());
    return true;
}

} // namespace

extern "C" qelwin::DWORD CardAcquireContext(qelwin::PCARD_DATA pCardData, qelwin::DWORD dwFlags)
{
    if (!StartCardDialogs())
        return static_cast<qelwin::DWORD>(qelwin::SCARD_E_UNEXPECTED);
    try {
        MinidriverContext::CardAcquireContext(pCardData, dwFlags);
    } catch (...) {
        // Must stay inside the handler, because the function rethrows the current exception to
        // find its type.
        return ResultOfCurrentException();
    }
    QelLog::LogInfo() << "Function succeeded";
    return 0;
}

extern "C" qelwin::DWORD CardDeleteContext(qelwin::PCARD_DATA pCardData)
{
    try {
        MinidriverContext::CardDeleteContext(pCardData);
    } catch (...) {
        return ResultOfCurrentException();
    }
    QelLog::LogInfo() << "Function succeeded";
    return 0;
}
