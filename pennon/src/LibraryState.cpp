/*
 * Holds the process-wide state in one instance; the started flag is a file-level atomic, which
 * threads can read without a lock, while the paths and stores are plain members.
 */
#include "LibraryState.h"

#include "OvkStatus.h"

#include <atomic>

namespace QelPennon {
namespace {

std::atomic<bool> g_started{false};

} // namespace

LibraryState& LibraryState::Instance()
{
    static LibraryState state;
    return state;
}

bool LibraryState::IsStarted() const
{
    return g_started.load();
}

void LibraryState::SetStarted(bool started)
{
    g_started.store(started);
}

void LibraryState::SetHomePath(const char16_t* path)
{
    if (path != nullptr && *path != u'\0')
        m_homePath = path;
}

bool IsLibraryStarted()
{
    return LibraryState::Instance().IsStarted();
}

} // namespace QelPennon
