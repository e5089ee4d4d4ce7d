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

// The readable regions of the process, read before any is searched, less
// the bytes of `skipped` (the scan's own buffer: the kernel may have joined
// it with the mapping beside it, whose bytes are searched all the same).
std::vector<Region> ReadableRegions(const Region& skipped)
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
            permissions[0] == 'r' && std::strstr(line, "[vvar]") == nullptr && end - begin <= kLargestRegion) {
            if (begin < skipped.begin)
                regions.push_back({begin, std::min(end, skipped.begin)});
            if (end > skipped.end)
                regions.push_back({std::max(begin, skipped.end), end});
        }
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
    const int memory = open("/proc/self/mem", O_RDONLY);
    if (memory < 0)
        return -1;
    const size_t capacity = kChunk + longest;
    void* mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        close(memory);
        return -1;
    }
    const auto* buffer = static_cast<uint8_t*>(mapped);
    const auto bufferBegin = reinterpret_cast<uintptr_t>(buffer);
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t bufferEnd = (bufferBegin + capacity + page - 1) / page * page;
    const std::vector<Region> regions = ReadableRegions({bufferBegin, bufferEnd});
    const bool trace = std::getenv("QEL_FREED_WATCH_TRACE") != nullptr;
    int found = regions.empty() ? -1 : 0; // no maps to read
    for (const Region& region : regions) {
        // Chunks overlap by one byte less than the longest form, so that a
        // copy across two of them is seen, and seen once.
        for (uintptr_t at = region.begin; at < region.end;) {
            const size_t wanted = std::min<uintptr_t>(capacity, region.end - at);
            const ssize_t got = pread(memory, mapped, wanted, static_cast<off_t>(at));
            if (got <= 0) {
                // A page that cannot be read (a file mapping past the file's
                // end): the rest of the region is read all the same.
                at = (at / page + 1) * page;
                continue;
            }
            const size_t length = static_cast<size_t>(got);
            const size_t searched = at + length >= region.end || length < longest ? length : length - (longest - 1);
            for (size_t f = 0; f < forms.size(); ++f) {
                const std::vector<uint8_t>& form = forms[f];
                for (size_t from = 0; !form.empty() && from < length;) {
                    const void* hit = memmem(buffer + from, length - from, form.data(), form.size());
                    if (hit == nullptr)
                        break;
                    const size_t offset = static_cast<size_t>(static_cast<const uint8_t*>(hit) - buffer);
                    from = offset + 1;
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
    close(memory);
    std::memset(mapped, 0, capacity);
    munmap(mapped, capacity);
    return found;
}

} // namespace TestSupport
