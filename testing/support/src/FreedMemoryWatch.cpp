#include "testsupport/FreedMemoryWatch.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace TestSupport {
namespace {

std::atomic<const std::vector<std::vector<uint8_t>>*> g_watched{nullptr};
std::atomic<int> g_leftBehind{0};

void Inspect(void* block)
{
    const std::vector<std::vector<uint8_t>>* forms = g_watched.load();
    if (block == nullptr || forms == nullptr)
        return;
    const auto* begin = static_cast<const uint8_t*>(block);
    const auto* end = begin + malloc_usable_size(block);
    for (const std::vector<uint8_t>& form : *forms) {
        if (!form.empty() && std::search(begin, end, form.begin(), form.end()) != end) {
            ++g_leftBehind;
            return;
        }
    }
}

} // namespace

FreedMemoryWatch::FreedMemoryWatch(const std::vector<uint8_t>& secret)
    : FreedMemoryWatch(std::vector<std::vector<uint8_t>>(1, secret))
{
}

FreedMemoryWatch::FreedMemoryWatch(std::vector<std::vector<uint8_t>> forms)
{
    g_leftBehind = 0;
    g_watched = new std::vector<std::vector<uint8_t>>(std::move(forms));
}

FreedMemoryWatch::~FreedMemoryWatch()
{
    delete g_watched.exchange(nullptr);
}

int FreedMemoryWatch::LeftBehind() const { return g_leftBehind; }

std::vector<uint8_t> FreedMemoryWatch::Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> FreedMemoryWatch::Bytes(const std::wstring& text)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    return std::vector<uint8_t>(begin, begin + text.size() * sizeof(wchar_t));
}

} // namespace TestSupport

void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    TestSupport::Inspect(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    TestSupport::Inspect(block);
    std::free(block);
}
