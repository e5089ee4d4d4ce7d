// The content of one registry root file: a tree of keys with typed values,
// names compared without regard to case, and its JSON form.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qelwin {

struct RegistryValue {
    std::string name; // UTF-8, as written
    uint32_t type = 0;
    std::string data; // the value's bytes (strings as UTF-16LE)
};

struct RegistryNode {
    std::string name; // UTF-8, as created
    std::map<std::string, RegistryValue> values; // by folded name
    std::map<std::string, RegistryNode> keys;    // by folded name, so in case-insensitive order
};

// Limits that keep every root file readable.
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxRootFileBytes = 64u << 20;

// The upper-case form under which a UTF-8 name is compared and ordered.
std::string FoldName(const std::string& utf8);
// Number of characters of valid UTF-8 text; -1 when it is not valid UTF-8.
long Utf8Chars(const std::string& text);
// A key name: 1 to 255 characters, no backslash.
bool IsValidKeyName(const std::string& name);

// Reads a root file's text. False (with the reason) for anything that is not
// exactly the form WriteRegistryJson writes: other JSON, unknown or
// mistyped members, names that differ only in case, names out of limits.
bool ReadRegistryJson(const std::string& text, RegistryNode& root, std::string& reason);
std::string WriteRegistryJson(const RegistryNode& root);

// The node at `path` below `root` (path components compared by folded name);
// null when missing.
const RegistryNode* FindNode(const RegistryNode& root, const std::vector<std::string>& path);
RegistryNode* FindNode(RegistryNode& root, const std::vector<std::string>& path);

} // namespace qelwin
