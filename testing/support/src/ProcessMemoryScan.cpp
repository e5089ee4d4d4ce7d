#include "testsupport/ProcessMemoryScan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TestSupport {
namespace {

constexpr size_t kChunk = 1 << 20;
// Larger regions are reservations, never filled (a sanitizer's shadow
// memory): they are not read.
constexpr uintptr_t kLargestRegion = uintptr_t(16) << 30;

struct Region {
    uintptr_t begin, end;
};

// The readable regions of the process, read before any is searched.
std::vector<Region> ReadableRegions()
{
    std::vector<Region> regions;
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        return regions;
    char line[4096];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        uintptr_t begin = 0, end = 0;
        char permissions[5] = {};
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s", &begin, &end, permissions) == 3 &&
            permissions[0] == 'r' && std::strstr(line, "[vvar]") == nullptr && end - begin <= kLargestRegion)
            regions.push_back({begin, end});
    }
    std::fclose(maps);
    return regions;
}

bool Within(uintptr_t address, const std::vector<MemoryRange>& own)
{
    for (const MemoryRange& range : own) {
        const auto begin = reinterpret_cast<uintptr_t>(range.begin);
        if (address >= begin && address < begin + range.size)
            return true;
    }
    return false;
}

// QEL_FREED_WATCH_TRACE set: where each copy lies and what surrounds it, on
// standard error.
void Trace(size_t form, uintptr_t address, const Region& region, const uint8_t* chunk, size_t length, size_t offset)
{
    std::fprintf(stderr, "copy of form %zu at 0x%" PRIxPTR " in 0x%" PRIxPTR "-0x%" PRIxPTR "\n", form, address,
                 region.begin, region.end);
    for (size_t i = offset > 64 ? offset - 64 : 0; i < std::min(length, offset + 64); ++i)
        std::fputc(chunk[i] >= 0x20 && chunk[i] < 0x7F ? chunk[i] : '.', stderr);
    std::fputc('\n', stderr);
}

} // namespace

int CountInProcessMemory(const std::vector<std::vector<uint8_t>>& forms, const std::vector<MemoryRange>& own)
{
    size_t longest = 0;
    for (const std::vector<uint8_t>& form : forms)
        longest = std::max(longest, form.size());
    if (longest == 0)
        return 0;
    const size_t capacity = kChunk + longest;
    void* mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return -1;
    const auto* buffer = static_cast<uint8_t*>(mapped);
    const auto bufferBegin = reinterpret_cast<uintptr_t>(buffer);
    const std::vector<Region> regions = ReadableRegions();
    const int memory = open("/proc/self/mem", O_RDONLY);
    const bool trace = std::getenv("QEL_FREED_WATCH_TRACE") != nullptr;
    int found = 0;
    for (const Region& region : regions) {
        if (memory < 0 || (region.begin < bufferBegin + capacity && bufferBegin < region.end))
            continue; // the scan's own buffer
        // Chunks overlap by one byte less than the longest form, so that a
        // copy across two of them is seen, and seen once.
        for (uintptr_t at = region.begin; at < region.end;) {
            const size_t wanted = std::min<uintptr_t>(capacity, region.end - at);
            const ssize_t got = pread(memory, mapped, wanted, static_cast<off_t>(at));
            if (got <= 0)
                break;
            const size_t length = static_cast<size_t>(got);
            const size_t searched = at + length >= region.end || length < longest ? length : length - (longest - 1);
            for (size_t f = 0; f < forms.size(); ++f) {
                const std::vector<uint8_t>& form = forms[f];
                const uint8_t* const end = buffer + length;
                for (const uint8_t* hit = buffer; !form.empty() &&
                                                  (hit = std::search(hit, end, form.begin(), form.end())) != end;
                     ++hit) {
                    const size_t offset = static_cast<size_t>(hit - buffer);
                    if (offset >= searched || Within(at + offset, own))
                        continue;
                    ++found;
                    if (trace)
                        Trace(f, at + offset, region, buffer, length, offset);
                }
            }
            at += searched;
        }
    }
    if (memory >= 0)
        close(memory);
    std::memset(mapped, 0, capacity);
    munmap(mapped, capacity);
    return found;
}

} // namespace TestSupport
