// The SHA-1 digest of a file as 40 upper-case hexadecimal characters, or
// empty when there is no value yet.
#pragma once

#include <cstdint>
#include <string>

#include "upgrade/Config.h"

class QELUPGR_EXPORT Sha1Hash {
public:
    Sha1Hash() = default;
    Sha1Hash(const Sha1Hash& other) = default;
    ~Sha1Hash();
    Sha1Hash operator=(const Sha1Hash& other);
    bool operator==(const Sha1Hash& other) const { return value == other.value; }
    bool operator!=(const Sha1Hash& other) const { return value != other.value; }

    std::string print() const { return value; }

    // The digest implementation shared by every instance: 0, or 8001 when it
    // cannot be had. Hashing fails with 8004 between close and the next init.
    static int32_t init();
    static int32_t close();

    // 0 or a code; the value changes only on success.
    int32_t calcFromFile(const wchar_t* path);
    int32_t calcFromFile(const std::wstring& path);
    int32_t loadFromString(const std::string& text);
    int32_t loadFromWString(const std::wstring& text);

private:
    template <typename Text>
    int32_t loadFrom(const Text& text);

    std::string value;
};
