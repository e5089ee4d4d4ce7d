/*
 * Formats the provider's log lines and passes them to the core logger. A line first has to get
 * past Admits, which weighs its level, the channel's level and file, and a per-thread depth of
 * errors-only scopes; a refused line is never formatted. Dump lines take the same path, with rows
 * from FormatDump added under the text. The log target is shared by the whole process, while the
 * depth belongs to one thread.
 */
#include "logging/Pkcs11Log.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Tarnel {
namespace Pkcs11 {

Core::CoreLogTarget& GetPkcs11LogTarget()
{
    static Core::CoreLogTarget target;
    return target;
}

void SetUpLogChannels(const char* logFile, int levelPkcs11, int levelCore)
{
    if (logFile == nullptr || *logFile == '\0')
        return;
    Core::CoreLogTarget& core = Core::GetCoreLogTarget();
    core.SetName("Pkcs11-core");
    core.SetFile(logFile);
    core.SetLevel(levelCore);
    Core::CoreLogTarget& own = GetPkcs11LogTarget();
    own.SetName("Pkcs11");
    own.SetFile(logFile);
    own.SetLevel(levelPkcs11);
}

namespace {

// The calling thread's depth of Pkcs11LogErrorsOnly scopes, in a thread key
// (the module is loaded at run time, where the sanitizers' leak check
// does not cope with thread-local variables).
pthread_key_t ErrorsOnlyKey()
{
    static const pthread_key_t key = [] {
        pthread_key_t made = 0;
        pthread_key_create(&made, nullptr);
        return made;
    }();
    return key;
}

intptr_t ErrorsOnlyDepth()
{
    // A thread that never set the key reads null, which is depth 0. The number itself is stored as
    // the pointer, so there is nothing to free.
    return reinterpret_cast<intptr_t>(pthread_getspecific(ErrorsOnlyKey()));
}

void SetErrorsOnlyDepth(intptr_t depth)
{
    pthread_setspecific(ErrorsOnlyKey(), reinterpret_cast<void*>(depth));
}

bool Admits(int level)
{
    // With the channel at level 2, lines of level 1 and 2 pass and 3 does not; inside an
    // errors-only scope level 2 is refused too.
    if (level > 1 && ErrorsOnlyDepth() > 0)
        return false;
    return level >= 1 && level <= 3 && GetPkcs11LogTarget().Level() >= level && GetPkcs11LogTarget().File()[0] != '\0';
}

std::string Format(const char* format, va_list arguments)
{
    // The measuring pass uses up its argument list, so it runs on a copy and leaves the original
    // for the pass that writes.
    va_list copy;
    va_copy(copy, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    return std::string(buffer.data(), static_cast<size_t>(size));
}

} // namespace

void LogPkcs11(int level, const char* format, ...)
{
    if (!Admits(level))
        return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = Format(format, arguments);
    va_end(arguments);
    Core::CoreLogAtLevel(GetPkcs11LogTarget(), level, "%s", text.c_str());
}

std::string FormatDump(const uint8_t* data, size_t length)
{
    std::string out;
    char cell[8];
    for (size_t offset = 0; offset < length; offset += 16) {
        out.append(19, ' ');
        std::snprintf(cell, sizeof(cell), "%04X", static_cast<unsigned>(offset & 0xFFFF));
        out += cell;
        out.append(3, ' ');
        std::string text;
        for (size_t i = 0; i < 16; ++i) {
            const bool eighth = i == 7;
            if (offset + i < length) {
                const uint8_t byte = data[offset + i];
                std::snprintf(cell, sizeof(cell), eighth ? "%02X  " : "%02X ", byte);
                out += cell;
                text += (byte >= 32 && byte <= 126) || byte >= 153 ? static_cast<char>(byte) : '.';
            } else {
                // Blanks as wide as the missing cells keep the text column aligned: for 20 bytes
                // the second row gets 4 + 11 * 3 = 37 of them.
                out.append(eighth ? 4 : 3, ' ');
            }
        }
        out.append(2, ' ');
        out += text;
        out += '\n';
    }
    return out;
}

void LogPkcs11Dump(int level, const void* data, size_t length, const char* format, ...)
{
    if (!Admits(level))
        return;
    va_list arguments;
    va_start(arguments, format);
    std::string text = Format(format, arguments);
    va_end(arguments);
    const size_t shown = length & 0xFFFF;
    if (data != nullptr && shown != 0) {
        std::string dump = FormatDump(static_cast<const uint8_t*>(data), shown);
        // Drops the last row's newline, since the dump ends the log line.
        dump.pop_back();
        text += "\n" + dump;
    }
    Core::CoreLogAtLevel(GetPkcs11LogTarget(), level, "%s", text.c_str());
}

Pkcs11LogErrorsOnly::Pkcs11LogErrorsOnly()
{
    // A count instead of a flag lets scopes nest: ending the inner one takes 2 to 1 and the thread
    // stays limited.
    SetErrorsOnlyDepth(ErrorsOnlyDepth() + 1);
}

Pkcs11LogErrorsOnly::~Pkcs11LogErrorsOnly()
{
    SetErrorsOnlyDepth(ErrorsOnlyDepth() - 1);
}

} // namespace Pkcs11
} // namespace Tarnel
