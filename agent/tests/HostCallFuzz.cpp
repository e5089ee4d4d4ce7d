// A call of the agent's own functions with whatever types, values, sizes
// and output descriptions the input holds, made through the function
// caller: whatever the call states, nothing may be written or read outside
// the memory the agent allocated for it.
#include "agent/FunctionCaller.h"
#include "agent/HostException.h"
#include "agent/NativeFrame.h"

#include <cstdint>
#include <exception>
#include <fcntl.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelREVOduroruVodu;
    static FunctionCaller* caller = [] {
        // InitHost writes a directive frame.
        SetFrameOutput(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        return new FunctionCaller;
    }();
    Json call = Json::parse(data, data + size, nullptr, false);
    if (call.is_discarded() || !call.is_object())
        return 0;
    call["library"] = std::string(kHostLibraryName);
    try {
        caller->Perform(call.dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (const HostException&) {
    } catch (const std::exception&) {
    }
    return 0;
}
