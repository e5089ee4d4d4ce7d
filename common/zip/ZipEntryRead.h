// Reading one entry of an open libzip archive whole into memory, never
// more than the size its header announces.
#pragma once

#include <cstddef>
#include <zip.h>

namespace qelzip {

enum class EntryRead {
    Ok,
    Larger,     // the entry holds more than it announces (nothing is kept)
    NoMemory,   // (nothing is kept)
    ReadFailed, // the entry cannot be opened, its data are damaged or shorter than announced;
                // what arrived is kept
};

// `data` receives a malloc'd buffer of `length` bytes (null when nothing
// is kept); the caller frees it. The buffer grows
// by doubling, never beyond `announced`.
EntryRead ReadEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t announced, unsigned char*& data,
                    size_t& length);

} // namespace qelzip
