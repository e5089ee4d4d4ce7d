/*
 * Finds a program's version numbers in a note section of its ELF file. ReadFileVersionNote loads
 * the file, ParseFileVersionNote checks its identification bytes and picks the 32- or 64-bit
 * layout, ParseElf goes through the section headers, and FindInNotes searches a note section. The
 * caller's `out` changes only when a note was found.
 */
#include "platform/FileVersion.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace qelwin {

namespace {

template <class T>
bool ReadAt(const uint8_t* data, size_t size, uint64_t offset, T& out) {
    // Comparing what is left after `offset` avoids a sum that could wrap; memcpy allows offsets
    // that are not aligned.
    if (offset > size || size - offset < sizeof(T))
        return false;
    std::memcpy(&out, data + offset, sizeof(T));
    return true;
}

bool FindInNotes(const uint8_t* data, size_t size, uint64_t offset, uint64_t length, FileVersionInfo& out) {
    if (offset > size || length > size - offset)
        return false;
    uint64_t at = offset;
    const uint64_t end = offset + length;
    while (end - at >= sizeof(Elf64_Nhdr)) {
        // Note headers have the same layout in both ELF classes, so the 64-bit type serves for
        // 32-bit files too.
        Elf64_Nhdr header{};
        ReadAt(data, size, at, header);
        // Name and descriptor are padded to 4 bytes, so 18 becomes 20. Widening first keeps a size
        // near the 32-bit limit from wrapping to 0.
        const uint64_t nameSize = (uint64_t{header.n_namesz} + 3) & ~uint64_t{3};
        const uint64_t descSize = (uint64_t{header.n_descsz} + 3) & ~uint64_t{3};
        const uint64_t name = at + sizeof header;
        if (nameSize > end - name || descSize > end - name - nameSize)
            return false;
        const uint64_t desc = name + nameSize;
        // The four bytes compared are the three letters and their closing zero.
        if (header.n_type == kVersionNoteType && header.n_namesz == 4 && std::memcmp(data + name, "Qel", 4) == 0 &&
            header.n_descsz >= 16) {
            // The first four 16-bit numbers are the file version and the next four the product
            // version; further descriptor bytes are ignored.
            uint16_t numbers[8];
            std::memcpy(numbers, data + desc, sizeof numbers);
            std::memcpy(out.file, numbers, sizeof out.file);
            std::memcpy(out.product, numbers + 4, sizeof out.product);
            return true;
        }
        at = desc + descSize;
    }
    return false;
}

template <class Ehdr, class Shdr>
bool ParseElf(const uint8_t* data, size_t size, FileVersionInfo& out) {
    Ehdr header{};
    if (!ReadAt(data, size, 0, header) || header.e_shentsize != sizeof(Shdr))
        return false;
    for (uint32_t i = 0; i < header.e_shnum; ++i) {
        Shdr section{};
        // A section table that runs past the data ends the search as not found.
        if (!ReadAt(data, size, header.e_shoff + uint64_t{i} * sizeof(Shdr), section))
            return false;
        if (section.sh_type == SHT_NOTE && FindInNotes(data, size, section.sh_offset, section.sh_size, out))
            return true;
    }
    return false;
}

} // namespace

bool ParseFileVersionNote(const uint8_t* data, size_t size, FileVersionInfo& out) {
    if (data == nullptr || size < EI_NIDENT || std::memcmp(data, ELFMAG, SELFMAG) != 0 ||
        data[EI_DATA] != ELFDATA2LSB)
        return false;
    FileVersionInfo found;
    bool ok = data[EI_CLASS] == ELFCLASS64   ? ParseElf<Elf64_Ehdr, Elf64_Shdr>(data, size, found)
              : data[EI_CLASS] == ELFCLASS32 ? ParseElf<Elf32_Ehdr, Elf32_Shdr>(data, size, found)
                                             : false;
    if (ok)
        out = found;
    return ok;
}

bool ReadFileVersionNote(const std::string& path, FileVersionInfo& out) {
    // Opening at the end lets tellg give the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    // In one read: programs with their debug data run to tens of megabytes.
    const std::streamoff size = in.tellg();
    if (size <= 0)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return false;
    return ParseFileVersionNote(bytes.data(), bytes.size(), out);
}

} // namespace qelwin
