/*
 * Collects a library's log calls in process-wide lists that a test reads back. The constructor
 * empties the lists and installs the table; the library then calls Create, Enabled, Write and
 * Release through it. Because the lists and the level threshold are static, a second LogCapture
 * also wipes what the first one recorded.
 */
#include "logcapture/LogCapture.h"

#include <platform/TextConv.h>

namespace QelTesting {
namespace {

// Allocated by Create and deleted by Release; its name ties each written line to its logger.
struct Handle {
    std::wstring name;
};

int g_enabledUpTo = 5;

// Null gives an empty string, and text that doesn't convert gives a visible marker instead of an
// error.
std::wstring Wide(const char16_t* text)
{
    return qelwin::Utf16ToWide(text ? std::u16string(text) : std::u16string()).value_or(L"<bad UTF-16>");
}

int Create(const char16_t* name, void** handle)
{
    LogCapture::Created().push_back(Wide(name));
    *handle = new Handle{Wide(name)};
    return 1;
}

void Release(void* handle)
{
    ++LogCapture::Releases();
    delete static_cast<Handle*>(handle);
}

template <int Level>
int Enabled(void*)
{
    return Level <= g_enabledUpTo ? 1 : 0;
}

// Does not look at g_enabledUpTo: a line written without asking Enabled first is recorded too.
template <int Level>
void Write(void* handle, const char16_t* text)
{
    // The empty entry 0 lets Level index directly, so Write<3> records WARN.
    static const wchar_t* const names[] = {L"", L"FATAL", L"ERROR", L"WARN", L"INFO", L"DEBUG"};
    LogCapture::Lines().push_back({static_cast<Handle*>(handle)->name, names[Level], Wide(text)});
}

} // namespace

QelCrypt2Lib::LogCallbacks LogCapture::Table(int enabledUpTo)
{
    g_enabledUpTo = enabledUpTo;
    return {Create,   Release,  Enabled<1>, Enabled<2>, Enabled<3>, Enabled<4>,
            Enabled<5>, Write<1>, Write<2>,   Write<3>,   Write<4>,   Write<5>};
}

LogCapture::LogCapture(QelCrypt2Lib::LogDomain& domain, int enabledUpTo) : m_domain(domain)
{
    Lines().clear();
    Created().clear();
    Releases() = 0;
    const QelCrypt2Lib::LogCallbacks table = Table(enabledUpTo);
    m_domain.SetLogCallbacks(&table);
}

LogCapture::~LogCapture()
{
    m_domain.SetLogCallbacks(nullptr);
}

std::vector<LogLine>& LogCapture::Lines()
{
    static std::vector<LogLine> lines;
    return lines;
}

std::vector<std::wstring>& LogCapture::Created()
{
    static std::vector<std::wstring> names;
    return names;
}

int& LogCapture::Releases()
{
    static int releases = 0;
    return releases;
}

std::vector<LogLine> LogCapture::LinesOf(const std::wstring& logger) const
{
    std::vector<LogLine> result;
    for (const auto& line : Lines())
        if (line.logger == logger)
            result.push_back(line);
    return result;
}

} // namespace QelTesting
