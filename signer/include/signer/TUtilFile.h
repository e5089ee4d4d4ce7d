// The engine's file routines: existence, module path, version numbers and
// whole-file read and write (files below 4 GiB). Paths are UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TUtilFile {
public:
    virtual ~TUtilFile() = default;

    static bool FileExists(const std::u16string& path);
    static std::u16string GetModulePath(const void* addressInModule);
    // File (flag set) or product version; the outs are written only on success.
    static bool GetFileVersion(const std::u16string& path, uint32_t* first, uint32_t* second, uint32_t* third,
                               uint32_t* fourth, bool fileVersion);
    static bool ReadFile(const std::u16string& path, std::vector<uint8_t>& out);
    static bool ReadFileToString(const std::u16string& path, std::string& out);
    // Not appending: the data become the file's whole content, written to a
    // new file beside it that replaces it only once whole (a failed write,
    // or a file the caller may not write, leaves the earlier file as it
    // was). Appending adds at the end (the file is made when missing).
    // Symbolic links are followed, so a link sees the new content.
    static bool WriteFile(const std::u16string& path, const uint8_t* data, uint64_t size, bool append);
    // The whole content (an empty content gives an empty file), replacing
    // the file as WriteFile does.
    static bool WriteContent(const std::u16string& path, const std::vector<uint8_t>& content);
    // The n-th content into the n-th file: every file is written whole
    // before any of them replaces what stood under its name, so a failure
    // while writing leaves all of them as they were.
    static bool WriteContents(const std::vector<std::u16string>& paths,
                              const std::vector<std::vector<uint8_t>>& contents);
    static bool WriteFileFromString(const std::u16string& path, const std::string& data, bool append);

    static constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;
};
