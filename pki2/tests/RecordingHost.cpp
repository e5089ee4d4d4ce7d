/*
 * Provides a table of logging callbacks that keeps each written line in memory for the tests to
 * read. The callbacks are plain functions without an object of their own, so the record lives in
 * file-wide variables that the recorders share, and making a new recorder clears it.
 * InstalledRecorder places a logger over such a table for as long as it exists.
 */
#include "RecordingHost.h"

#include "pki2/Log.h"
#include "pki2/LoggerImplQelInterface.h"

#include <mutex>

namespace PKI2Test {

namespace {

std::mutex g_mutex;
std::vector<Line> g_lines;
int g_creates = 0;
int g_releases = 0;
bool g_refuse = false;
int g_handle = 0;

std::wstring Wide(const char16_t* text)
{
    std::wstring out;
    for (; *text != 0; ++text)
        out += static_cast<wchar_t>(*text);
    return out;
}

// The level is a template argument because the callback is not told it: Write<9> marks its lines
// as errors.
template <int N>
void Write(void*, const char16_t* text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back({N, Wide(text)});
}

} // namespace

RecordingHost::RecordingHost(bool refuseCreate)
{
    Clear();
    // Set separately, as Clear leaves the refusal setting alone.
    g_refuse = refuseCreate;
    m_table.Create = [](const char16_t*, void** handle) -> int {
        ++g_creates;
        if (g_refuse)
            return 0;
        *handle = &g_handle;
        return 1;
    };
    m_table.Release = [](void*) { ++g_releases; };
    m_table.WriteFatal = Write<8>;
    m_table.WriteError = Write<9>;
    m_table.WriteWarning = Write<10>;
    m_table.WriteInfo = Write<11>;
    m_table.WriteDebug = Write<12>;
}

RecordingHost::~RecordingHost() = default;

const std::vector<Line>& RecordingHost::Lines() const { return g_lines; }

std::vector<std::wstring> RecordingHost::Texts() const
{
    std::vector<std::wstring> texts;
    for (const Line& line : g_lines)
        texts.push_back(line.text);
    return texts;
}

int RecordingHost::Creates() const { return g_creates; }
int RecordingHost::Releases() const { return g_releases; }

void RecordingHost::Clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.clear();
    g_creates = 0;
    g_releases = 0;
}

InstalledRecorder::InstalledRecorder(bool refuseCreate) : host(refuseCreate)
{
    QelPKI2Lib::Log::SetLevel(5);
    QelPKI2Lib::Log::InstallLogger(new QelPKI2Lib::LoggerImplQelInterface(host.Table()));
}

InstalledRecorder::~InstalledRecorder()
{
    // Runs before the member host is destroyed, so the logger is gone before its table.
    QelPKI2Lib::Log::InstallLogger(nullptr);
    QelPKI2Lib::Log::SetLevel(0);
}

} // namespace PKI2Test
