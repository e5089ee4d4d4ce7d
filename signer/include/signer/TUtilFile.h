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
    // Not appending: the file is emptied (made when missing) and written;
    // a failed write leaves it with what was written. Appending adds at the
    // end (the file is made when missing). Links are followed, so a
    // symbolic or hard link to the file sees the new content.
    static bool WriteFile(const std::u16string& path, const uint8_t* data, uint64_t size, bool append);
    // The whole content, the file created or truncated (an empty content
    // gives an empty file); a file that cannot be written whole is removed.
    static bool WriteContent(const std::u16string& path, const std::vector<uint8_t>& content);
    static bool WriteFileFromString(const std::u16string& path, const std::string& data, bool append);

    static constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;
};
