// File and product versions of our programs and libraries: an ELF note of
// owner "Qel", type 1, whose description holds eight little-endian 16-bit
// numbers (file version major, minor, build, revision, then the product
// version alike). CMake writes it with qel_add_version_note().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelwin {

struct FileVersionInfo {
    uint16_t file[4] = {0, 0, 0, 0};
    uint16_t product[4] = {0, 0, 0, 0};
};

constexpr uint32_t kVersionNoteType = 1;

// The note from the bytes of an ELF file (32 or 64 bits, little-endian);
// false when there is none or the file is not such an ELF file.
bool ParseFileVersionNote(const uint8_t* data, size_t size, FileVersionInfo& out);
bool ReadFileVersionNote(const std::string& path, FileVersionInfo& out);

} // namespace qelwin
