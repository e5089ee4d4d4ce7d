// The agent's own functions, reached by call objects under the library
// name "QelREVOduroruVodu" and invoked like library functions.
#pragma once

#include <cstdint>
#include <string>

namespace QelREVOduroruVodu {

extern const char kHostVersion[];

// Text functions: on entry *size is the buffer's capacity; on return the
// text's length plus 1. The text is copied only when it fits (0), else 10002.
int32_t InitHost();
int32_t GetHostErrorString(int32_t code, char* buffer, int32_t* size);
int32_t GetOsVersion(char* buffer, int32_t* size);
int32_t GetSpVersion(char* buffer, int32_t* size);
int32_t GetNativeHostVersion(char* buffer, int32_t* size);
int32_t GetUsbSupport(int32_t* result);

// The entry address of the named function, or null. The address is a
// trampoline that catches whatever the function raises; the caller takes
// it up with RethrowPendingHostFailure once the dynamic call has returned.
// Through it the function writes only into the memory of the call in
// progress (HostCallScope), by that memory's real size whatever size the
// call states, and an address outside that memory fails the call with
// 10009.
void* HostFunctionEntry(const std::string& name);
void RethrowPendingHostFailure();

class CInvDataTypeAlloc;

// The memory of the dynamic call this thread makes while the scope lives.
class HostCallScope {
public:
    explicit HostCallScope(const CInvDataTypeAlloc& memory);
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

private:
    const CInvDataTypeAlloc* m_outer;
};

} // namespace QelREVOduroruVodu
