#include "agent/HostFunctions.h"
#include "agent/CInvDataTypeAlloc.h"
#include "agent/HostException.h"
#include "agent/LibraryManager.h"
#include "agent/Provisioning.h"
#include "agent/AgentText.h"

#include <qelhttp/HttpException.h>
#include "agent/Receiver.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fstream>
#include <map>

namespace QelREVOduroruVodu {

const char kHostVersion[] = "2.0.7.0";

namespace {

std::exception_ptr& PendingFailure()
{
    thread_local std::exception_ptr pending;
    return pending;
}

// No exception may unwind through the dynamic call's frame: it waits here
// until the call has returned.
template <auto F>
struct Trampoline;
template <typename... A, int32_t (*F)(A...)>
struct Trampoline<F> {
    static int32_t Call(A... arguments) noexcept
    {
        try {
            return F(arguments...);
        } catch (...) {
            PendingFailure() = std::current_exception();
            return 10003;
        }
    }
};

template <auto F>
void* EntryOf()
{
    return reinterpret_cast<void*>(&Trampoline<F>::Call);
}

const CInvDataTypeAlloc*& CallMemory()
{
    thread_local const CInvDataTypeAlloc* memory = nullptr;
    return memory;
}

// The bytes of the call's memory at an address the call passed, at least
// `least` of them; null gives 0.
int64_t CallBytesAt(const void* address, int64_t least, const char* function, const char* parameter)
{
    if (!address)
        return 0;
    const int64_t bytes = CallMemory() ? CallMemory()->BytesFrom(address) : -1;
    if (bytes < least)
        throw HostException(10009, std::string(function) + "(): the address given for '" + parameter +
                                       "' is not memory the agent allocated for this call" +
                                       (bytes >= 0 ? ", or too small" : ""));
    return bytes;
}

// A text function of the call's memory: the capacity it sees is the
// smaller of the stated one and the buffer's real size.
template <typename Text>
int32_t TextThroughCallMemory(const char* function, char* buffer, int32_t* size, Text text)
{
    CallBytesAt(size, sizeof(int32_t), function, "size");
    const int64_t room = CallBytesAt(buffer, 0, function, "buffer");
    if (!size)
        return text(buffer, nullptr);
    int32_t capacity;
    std::memcpy(&capacity, size, sizeof capacity);
    capacity = static_cast<int32_t>(std::min<int64_t>(capacity, room));
    const int32_t result = text(buffer, &capacity);
    std::memcpy(size, &capacity, sizeof capacity);
    return result;
}

int32_t CalledHostErrorString(int32_t code, char* buffer, int32_t* size)
{
    return TextThroughCallMemory("GetHostErrorString", buffer, size,
                                 [code](char* b, int32_t* s) { return GetHostErrorString(code, b, s); });
}

int32_t CalledOsVersion(char* buffer, int32_t* size)
{
    return TextThroughCallMemory("GetOsVersion", buffer, size, &GetOsVersion);
}

int32_t CalledSpVersion(char* buffer, int32_t* size)
{
    return TextThroughCallMemory("GetSpVersion", buffer, size, &GetSpVersion);
}

int32_t CalledNativeHostVersion(char* buffer, int32_t* size)
{
    return TextThroughCallMemory("GetNativeHostVersion", buffer, size, &GetNativeHostVersion);
}

int32_t CalledUsbSupport(int32_t* result)
{
    CallBytesAt(result, sizeof(int32_t), "GetUsbSupport", "result");
    int32_t found = 0;
    const int32_t code = GetUsbSupport(result ? &found : nullptr);
    if (result)
        std::memcpy(result, &found, sizeof found);
    return code;
}

// A NUL-terminated text of the call's memory; null gives the empty text.
std::string CallText(const char* text, const char* function, const char* parameter)
{
    const int64_t bytes = CallBytesAt(text, 1, function, parameter);
    if (!text)
        return std::string();
    const void* end = std::memchr(text, 0, static_cast<size_t>(bytes));
    if (!end)
        throw HostException(10009, std::string(function) + "(): the text given for '" + parameter +
                                       "' does not end inside the memory the agent allocated for this call");
    return std::string(text, static_cast<const char*>(end));
}

int32_t CalledLoadLibrary(const char* name, const char* configurationUrl, char* buffer, int32_t* size,
                          const char* uninitialisationCall, const char* bufferFreeingFunction)
{
    const char* f = "LoadLibrary";
    const std::string library = CallText(name, f, "library name");
    const std::string url = CallText(configurationUrl, f, "configuration URL");
    const std::string uninit = CallText(uninitialisationCall, f, "uninitialisation call");
    const std::string freeing = CallText(bufferFreeingFunction, f, "buffer-freeing function");
    if (!CallMemory())
        throw HostException(10009, "LoadLibrary(): called outside a call of the agent");
    LibraryManager& manager = CallMemory()->Manager();
    try {
        return TextThroughCallMemory(f, buffer, size, [&](char* b, int32_t* s) {
            return LoadLibrary(manager, library.c_str(), url.c_str(), b, s, uninit.c_str(), freeing.c_str());
        });
    } catch (const QelHttp::HttpException& e) {
        // A failed transfer ends the call like any failure of a function,
        // with the HTTP client's own code and text.
        throw HostException(10046, "Error when invoking function 'LoadLibrary'. Error message from the HTTP client: " +
                                       std::to_string(e.Code) + " " + WideToUtf8(e.Description ? e.Description : L"") +
                                       (e.Detail.empty() ? "" : " " + WideToUtf8(e.Detail)));
    }
}

int32_t ByTextProtocol(const std::string& text, char* buffer, int32_t* size)
{
    if (!size)
        return 10009;
    const int64_t needed = static_cast<int64_t>(text.size()) + 1;
    const int32_t capacity = *size;
    *size = static_cast<int32_t>(needed);
    if (capacity < needed || !buffer)
        return 10002;
    std::memcpy(buffer, text.c_str(), static_cast<size_t>(needed));
    return 0;
}

// PRETTY_NAME of os-release, without its quotes.
bool ReadPrettyName(std::string& name)
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (in && std::getline(in, line)) {
            if (line.compare(0, 12, "PRETTY_NAME=") != 0)
                continue;
            name = line.substr(12);
            if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
                name = name.substr(1, name.size() - 2);
            return true;
        }
    }
    return false;
}

} // namespace

int32_t InitHost()
{
    RequestExtensionId();
    return 0;
}

int32_t GetHostErrorString(int32_t code, char* buffer, int32_t* size)
{
    return ByTextProtocol(GetHostErrorText(code), buffer, size);
}

int32_t GetOsVersion(char* buffer, int32_t* size)
{
    std::string name;
    if (!ReadPrettyName(name)) {
        if (size)
            *size = 0;
        return 10010;
    }
    return ByTextProtocol(name, buffer, size);
}

int32_t GetSpVersion(char* buffer, int32_t* size)
{
    return ByTextProtocol("0", buffer, size);
}

int32_t GetNativeHostVersion(char* buffer, int32_t* size)
{
    return ByTextProtocol(kHostVersion, buffer, size);
}

int32_t GetUsbSupport(int32_t* result)
{
    if (result)
        *result = 0;
    DIR* devices = ::opendir("/sys/bus/usb/devices");
    if (!devices)
        return 10010;
    bool any = false;
    while (const dirent* entry = ::readdir(devices))
        any = any || std::strncmp(entry->d_name, "usb", 3) == 0;
    ::closedir(devices);
    if (result)
        *result = any ? 1 : 0;
    return 0;
}

void* HostFunctionEntry(const std::string& name)
{
    static const std::map<std::string, void*> table = {
        {"InitHost", EntryOf<&InitHost>()},
        {"GetHostErrorString", EntryOf<&CalledHostErrorString>()},
        {"GetOsVersion", EntryOf<&CalledOsVersion>()},
        {"GetSpVersion", EntryOf<&CalledSpVersion>()},
        {"GetNativeHostVersion", EntryOf<&CalledNativeHostVersion>()},
        {"GetUsbSupport", EntryOf<&CalledUsbSupport>()},
        {"LoadLibrary", EntryOf<&CalledLoadLibrary>()},
    };
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

HostCallScope::HostCallScope(const CInvDataTypeAlloc& memory) : m_outer(CallMemory())
{
    CallMemory() = &memory;
}

HostCallScope::~HostCallScope()
{
    CallMemory() = m_outer;
}

void RethrowPendingHostFailure()
{
    std::exception_ptr pending = PendingFailure();
    PendingFailure() = nullptr;
    if (pending)
        std::rethrow_exception(pending);
}

} // namespace QelREVOduroruVodu
