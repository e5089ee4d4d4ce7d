/*
 * Reads one zip entry in 64 KiB blocks into a malloc'd buffer that grows as data arrive, so a
 * large announced size costs no memory until the bytes really come. Each block is checked against
 * the announced size before it is copied. A failed read still hands over what arrived; the other
 * two failures free the buffer and leave the outputs null and 0.
 */
#include "ZipEntryRead.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qelzip {

namespace {

constexpr size_t kReadBlock = 65536;
constexpr size_t kGrowthStep = 1024;

} // namespace

EntryRead ReadEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t announced, unsigned char*& data,
                    size_t& length)
{
    data = nullptr;
    length = 0;
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(kGrowthStep));
    if (!buffer)
        return EntryRead::NoMemory;
    size_t capacity = kGrowthStep;
    size_t used = 0;
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    std::unique_ptr<unsigned char[]> block(new unsigned char[kReadBlock]);
    EntryRead result = entry ? EntryRead::Ok : EntryRead::ReadFailed;
    while (entry) {
        const zip_int64_t got = zip_fread(entry, block.get(), kReadBlock);
        // Fewer bytes than announced is damaged data too.
        if (got < 0 || (got == 0 && used != announced))
            result = EntryRead::ReadFailed;
        if (got <= 0)
            break;
        // Checked before the buffer grows, so an entry that unpacks to more than it announced
        // never causes an allocation for the excess.
        if (used + static_cast<size_t>(got) > announced) {
            result = EntryRead::Larger;
            break;
        }
        if (used + static_cast<size_t>(got) > capacity) {
            size_t wanted = std::max(used + static_cast<size_t>(got),
                                     static_cast<size_t>(std::min<zip_uint64_t>(capacity * 2, announced)));
            // Rounds up to whole 1024-byte steps: with 100000 announced, a first block of 65536
            // gives 65536, and the remaining 34464 bytes ask for 100000 and get 100352.
            wanted = (wanted + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
            auto* grown = static_cast<unsigned char*>(std::realloc(buffer, wanted));
            if (!grown) {
                result = EntryRead::NoMemory;
                break;
            }
            // Replaced only after success, because a failed realloc leaves the old block allocated
            // and the code below still has to free it.
            buffer = grown;
            capacity = wanted;
        }
        std::memcpy(buffer + used, block.get(), static_cast<size_t>(got));
        used += static_cast<size_t>(got);
    }
    if (entry)
        zip_fclose(entry);
    if (result == EntryRead::Larger || result == EntryRead::NoMemory) {
        std::free(buffer);
        return result;
    }
    data = buffer;
    length = used;
    return result;
}

} // namespace qelzip
