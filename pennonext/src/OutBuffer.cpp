#include "OutBuffer.h"

#include "ExtText.h"

#include <cstring>
#include <new>

namespace QelPennonExt {

int32_t AllocOutBuffer(size_t size, char** out)
{
    char* buffer = new (std::nothrow) char[size];
    if (buffer == nullptr)
        return static_cast<int32_t>(0x87820005);
    *out = buffer;
    return 0;
}

int32_t CopyOut(const char* text, char** out)
{
    if (text == nullptr || out == nullptr)
        return static_cast<int32_t>(0x87820011);
    return CopyOut(std::string(text), out);
}

int32_t CopyOut(const std::string& text, char** out)
{
    if (out == nullptr)
        return static_cast<int32_t>(0x87820011);
    char* buffer = nullptr;
    const int32_t status = AllocOutBuffer(text.size() + 1, &buffer);
    if (status != 0)
        return status;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *out = buffer;
    return 0;
}

int32_t CopyOutUtf8(const wchar_t* text, char** out)
{
    if (text == nullptr)
        return static_cast<int32_t>(0x87820011);
    return CopyOut(ToUtf8(text), out);
}

void FreeOutBuffer(void* buffer)
{
    delete[] static_cast<char*>(buffer);
}

} // namespace QelPennonExt
