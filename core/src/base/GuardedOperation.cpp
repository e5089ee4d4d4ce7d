/*
 * Runs an operation behind a barrier that logs exceptions and turns them into result codes, so
 * that none thrown by the operation passes on to the caller. A normal return value goes through
 * unchanged.
 */
#include "base/GuardedOperation.h"

#include <new>
#include <string>

#include "common/CoreResult.h"
#include "core/CoreLog.h"

namespace Tarnel {
namespace Core {

void LogCoreException(const char* where, const TarnelCoreException& e)
{
    const std::wstring description = e.GetErrorDescription();
    CoreLogError(GetCoreLogTarget(),
                 "%s : TarnelCoreException caught (Error number: %d, Error description: %ls, Error message: %ls)",
                 where, e.GetErrorNumber(), description.c_str(), e.GetErrorMessage().c_str());
}

int32_t GuardedOperation(const char* where, const std::function<int32_t()>& operation)
{
    try {
        return operation();
    } catch (const TarnelCoreException& e) {
        LogCoreException(where, e);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so this handler must stay ahead of the
        // general one, or running out of memory would be reported as ERR_OPERATION_FAILED.
        CoreLogError(GetCoreLogTarget(), "%s : out of memory.", where);
        return ERR_NO_MEMORY;
    } catch (const std::exception& e) {
        CoreLogError(GetCoreLogTarget(), "%s : exception caught: %s", where, e.what());
    } catch (...) {
        CoreLogError(GetCoreLogTarget(), "%s : Unknown exception occured.", where);
    }
    // Reached from the handlers that just log; the exception's own number appears in the log but
    // not in the result.
    return ERR_OPERATION_FAILED;
}

} // namespace Core
} // namespace Tarnel
