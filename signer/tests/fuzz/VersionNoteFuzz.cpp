/*
 * Parses any bytes, even none, as a file version note, ignoring the result.
 */
#include <cstddef>
#include <cstdint>

#include "platform/FileVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qelwin::FileVersionInfo info;
    qelwin::ParseFileVersionNote(data, size, info);
    return 0;
}
