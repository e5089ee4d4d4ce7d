#include "platform/Registry.h"

#include <cstring>
#include <mutex>
#include <pwd.h>
#include <set>
#include <string>
#include <unistd.h>
#include <utf8cpp/utf8.h>
#include <vector>

#include "RegistryFile.h"
#include "platform/Folders.h"
#include "platform/PlatformLog.h"
#include "platform/UserSid.h"
#include "platform/WinErrorStorage.h"

namespace qelwin {

struct RegistryKeyHandle {
    uint32_t root = 0; // index of the predefined key
    std::vector<std::string> path; // below the root, as the caller named it
    REGSAM access = 0;
    bool view64 = false;
    // Reads only what root alone could have written (settings that decide
    // security); never changes anything.
    bool rootWrittenOnly = false;
};

namespace {

constexpr uint32_t kClassesRoot = 0;
constexpr uint32_t kCurrentUser = 1;
constexpr uint32_t kLocalMachine = 2;
constexpr uint32_t kUsers = 3;
constexpr uintptr_t kPredefinedBase = 0x80000000;

const char* const kRootFileNames[] = {"HKEY_CLASSES_ROOT.json", "HKEY_CURRENT_USER.json",
                                      "HKEY_LOCAL_MACHINE.json", "HKEY_USERS.json"};

std::mutex& HandleMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<RegistryKeyHandle*>& LiveHandles()
{
    static std::set<RegistryKeyHandle*> handles;
    return handles;
}

bool Lookup(HKEY key, RegistryKeyHandle& out)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    if (value >= kPredefinedBase && value <= kPredefinedBase + kUsers) {
        out = RegistryKeyHandle{static_cast<uint32_t>(value - kPredefinedBase), {}, KEY_ALL_ACCESS, false};
        return true;
    }
    std::lock_guard<std::mutex> lock(HandleMutex());
    if (LiveHandles().count(key) == 0)
        return false;
    out = *key;
    return true;
}

HKEY NewHandle(RegistryKeyHandle state)
{
    HKEY handle = new RegistryKeyHandle(std::move(state));
    std::lock_guard<std::mutex> lock(HandleMutex());
    LiveHandles().insert(handle);
    return handle;
}

bool Allows(const RegistryKeyHandle& handle, REGSAM rights)
{
    return (handle.access & rights) == rights;
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// --- text ---

LONG NarrowName(const char* text, std::string& out)
{
    out = text ? std::string(text) : std::string();
    return Utf8Chars(out) < 0 ? ERROR_NO_UNICODE_TRANSLATION : ERROR_SUCCESS;
}

LONG WideName(const wchar_t* text, std::string& out)
{
    out.clear();
    if (!text)
        return ERROR_SUCCESS;
    try {
        for (; *text; ++text)
            utf8::append(static_cast<uint32_t>(*text), std::back_inserter(out));
    } catch (const std::exception&) {
        return ERROR_NO_UNICODE_TRANSLATION;
    }
    return ERROR_SUCCESS;
}

std::wstring WideOf(const std::string& utf8)
{
    std::u32string code;
    utf8::utf8to32(utf8.begin(), utf8.end(), std::back_inserter(code));
    return std::wstring(code.begin(), code.end());
}

size_t Chars(const std::string& utf8, bool narrow)
{
    return narrow ? utf8.size() : static_cast<size_t>(Utf8Chars(utf8));
}

std::string Utf16LeToUtf8(const std::string& bytes)
{
    std::string out;
    size_t units = bytes.size() / 2;
    auto unit = [&bytes](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t code = unit(i);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        utf8::append(code, std::back_inserter(out));
    }
    return out;
}

bool Utf8ToUtf16Le(const std::string& utf8, std::string& out)
{
    if (!utf8::is_valid(utf8.begin(), utf8.end()))
        return false;
    std::u16string units;
    utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(units));
    out.clear();
    for (char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return true;
}

// The bytes a call sees of a value.
std::string DataSeen(const RegistryValue& value, bool narrow)
{
    return narrow && IsStringType(value.type) ? Utf16LeToUtf8(value.data) : value.data;
}

// --- paths and files ---

LONG SplitPath(const std::string& subKey, std::vector<std::string>& out)
{
    out.clear();
    if (subKey.empty())
        return ERROR_SUCCESS;
    std::string text = subKey;
    if (text.back() == '\\')
        text.pop_back();
    size_t start = 0;
    while (true) {
        size_t end = text.find('\\', start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        if (!IsValidKeyName(part))
            return ERROR_INVALID_PARAMETER;
        out.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// The user's configuration folder; files made there for another user (by
// an elevated process) become that user's, and below that user's home
// (`base`) no link of the user's is followed.
std::string ConfigFolderOfUser(uint32_t uid, FileOwner& owner, std::string& base)
{
    owner = FileOwner{};
    base.clear();
    if (uid == static_cast<uint32_t>(getuid())) {
        base = ForeignHomeFolder();
        return UserConfigFolder();
    }
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || !*found->pw_dir)
        return std::string();
    if (geteuid() == 0) {
        owner = FileOwner{true, found->pw_uid, found->pw_gid};
        base = found->pw_dir;
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
    }
    return std::string(found->pw_dir) + "/.config";
}

const RegistryNode& UsersNode()
{
    static const RegistryNode node = [] {
        RegistryNode users;
        RegistryNode& self = users.keys[FoldName(CurrentUserSid())];
        self.name = CurrentUserSid();
        return users;
    }();
    return node;
}

// Where a key lives: its root file and its path there. No file: the key is
// HKEY_USERS itself.
struct Location {
    RegistryFile* file = nullptr;
    std::vector<std::string> path;
};

LONG Locate(uint32_t root, const std::vector<std::string>& logical, bool view64, Location& out)
{
    out = Location{};
    out.path = logical;
    std::string folder;
    bool privateToUser = false;
    FileOwner owner;
    std::string base;
    switch (root) {
    case kClassesRoot:
    case kLocalMachine:
        folder = ProgramDataFolder() + "/qel-registry";
        break;
    case kCurrentUser:
        folder = UserConfigFolder() + "/qel-registry";
        privateToUser = true;
        base = ForeignHomeFolder();
        break;
    case kUsers: {
        if (logical.empty())
            return ERROR_SUCCESS;
        std::optional<uint32_t> uid = UserOfSid(FoldName(logical[0]));
        std::string config = uid ? ConfigFolderOfUser(*uid, owner, base) : std::string();
        if (config.empty())
            return ERROR_FILE_NOT_FOUND;
        folder = config + "/qel-registry";
        privateToUser = true;
        out.path.erase(out.path.begin());
        root = kCurrentUser;
        break;
    }
    default:
        return ERROR_INVALID_HANDLE;
    }
    if (root == kLocalMachine && !view64 && !out.path.empty() && FoldName(out.path[0]) == "SOFTWARE" &&
        (out.path.size() < 2 || FoldName(out.path[1]) != "WOW6432NODE"))
        out.path.insert(out.path.begin() + 1, "WOW6432Node");
    out.file = &RegistryFileAt(folder + "/" + kRootFileNames[root], privateToUser, owner, base);
    return ERROR_SUCCESS;
}

bool ViewOf(const RegistryKeyHandle& parent, REGSAM access)
{
    if (access & KEY_WOW64_64KEY)
        return true;
    if (access & KEY_WOW64_32KEY)
        return false;
    return parent.view64;
}

// The file's current content for a handle: ERROR_ACCESS_DENIED (logged)
// when the handle reads only what root alone could have written and the
// file does not qualify.
LONG ReadFileFor(const RegistryKeyHandle& handle, RegistryFile& file, std::shared_ptr<const RegistryNode>& tree)
{
    bool foreignWritable = false;
    if (LONG rc = file.Read(tree, &foreignWritable); rc != ERROR_SUCCESS)
        return rc;
    if (handle.rootWrittenOnly && foreignWritable) {
        PlatformLog("Registry file " + file.Path() +
                    " is not owned by root or may be written by its group or others; settings that decide "
                    "security are not read from it");
        tree.reset();
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

// The key's node in the current content of its file (kept alive by `tree`).
LONG ReadKey(const RegistryKeyHandle& handle, std::shared_ptr<const RegistryNode>& tree, const RegistryNode*& node)
{
    Location location;
    if (LONG rc = Locate(handle.root, handle.path, handle.view64, location); rc != ERROR_SUCCESS)
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : rc;
    if (!location.file) {
        node = &UsersNode();
        return ERROR_SUCCESS;
    }
    if (LONG rc = ReadFileFor(handle, *location.file, tree); rc != ERROR_SUCCESS)
        return rc;
    node = FindNode(*tree, location.path);
    return node ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

using NodeChange = std::function<LONG(RegistryNode& node, bool& changed)>;

LONG ModifyKey(const RegistryKeyHandle& handle, const NodeChange& change)
{
    Location location;
    if (LONG rc = Locate(handle.root, handle.path, handle.view64, location); rc != ERROR_SUCCESS)
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : rc;
    if (!location.file)
        return ERROR_ACCESS_DENIED;
    return location.file->Modify([&](RegistryNode& root, bool& changed) -> int32_t {
        RegistryNode* node = FindNode(root, location.path);
        return node ? change(*node, changed) : ERROR_KEY_DELETED;
    });
}

// --- operations ---

// The key `subKey` names below `key`, in the view `access` asks for, and
// where it lives.
LONG Resolve(HKEY key, const std::string& subKey, REGSAM access, RegistryKeyHandle& parent,
             RegistryKeyHandle& target, Location& location)
{
    if (!Lookup(key, parent))
        return ERROR_INVALID_HANDLE;
    std::vector<std::string> components;
    if (LONG rc = SplitPath(subKey, components); rc != ERROR_SUCCESS)
        return rc;
    target = RegistryKeyHandle{parent.root, parent.path, access & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY),
                               ViewOf(parent, access), parent.rootWrittenOnly};
    target.path.insert(target.path.end(), components.begin(), components.end());
    if (target.path.size() > kMaxKeyDepth)
        return ERROR_INVALID_PARAMETER;
    return Locate(target.root, target.path, target.view64, location);
}

LONG OpenOrCreate(HKEY key, const std::string& subKey, REGSAM access, HKEY* result, bool create,
                  DWORD* disposition, bool rootWrittenOnly = false)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    RegistryKeyHandle parent, target;
    Location location;
    if (LONG rc = Resolve(key, subKey, access, parent, target, location); rc != ERROR_SUCCESS)
        return rc;
    target.rootWrittenOnly |= rootWrittenOnly;
    if (target.rootWrittenOnly && (create || (target.access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY))))
        return ERROR_ACCESS_DENIED;
    DWORD outcome = REG_OPENED_EXISTING_KEY;
    if (location.file) {
        std::shared_ptr<const RegistryNode> tree;
        if (LONG rc = ReadFileFor(target, *location.file, tree); rc != ERROR_SUCCESS)
            return rc;
        bool exists = FindNode(*tree, location.path) != nullptr;
        if (!exists && !create)
            return ERROR_FILE_NOT_FOUND;
        // As for a user without administrator rights on Windows: a key that
        // cannot be changed is not opened for changing.
        if ((target.access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) && !location.file->MayWrite())
            return ERROR_ACCESS_DENIED;
        if (!exists) {
            if (!Allows(parent, KEY_CREATE_SUB_KEY))
                return ERROR_ACCESS_DENIED;
            LONG rc = location.file->Modify([&](RegistryNode& root, bool& changed) -> int32_t {
                RegistryNode* node = &root;
                for (const std::string& name : location.path) {
                    auto it = node->keys.find(FoldName(name));
                    if (it == node->keys.end()) {
                        it = node->keys.emplace(FoldName(name), RegistryNode{}).first;
                        it->second.name = name;
                        changed = true;
                    }
                    node = &it->second;
                }
                outcome = changed ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
                return ERROR_SUCCESS;
            });
            if (rc != ERROR_SUCCESS)
                return rc;
        }
    }
    if (disposition)
        *disposition = outcome;
    *result = NewHandle(std::move(target));
    return ERROR_SUCCESS;
}

LONG QueryValue(HKEY key, const std::string& name, DWORD* type, BYTE* data, DWORD* size, bool narrow)
{
    RegistryKeyHandle handle;
    if (!Lookup(key, handle))
        return ERROR_INVALID_HANDLE;
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (!Allows(handle, KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    std::shared_ptr<const RegistryNode> tree;
    const RegistryNode* node = nullptr;
    if (LONG rc = ReadKey(handle, tree, node); rc != ERROR_SUCCESS)
        return rc;
    auto it = node->values.find(FoldName(name));
    if (it == node->values.end())
        return ERROR_FILE_NOT_FOUND;
    std::string bytes = DataSeen(it->second, narrow);
    if (type)
        *type = it->second.type;
    if (!size)
        return ERROR_SUCCESS;
    DWORD room = *size;
    *size = static_cast<DWORD>(bytes.size());
    if (!data)
        return ERROR_SUCCESS;
    if (room < bytes.size())
        return ERROR_MORE_DATA;
    std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

LONG SetValue(HKEY key, const std::string& name, DWORD type, const BYTE* data, DWORD size, bool narrow)
{
    RegistryKeyHandle handle;
    if (!Lookup(key, handle))
        return ERROR_INVALID_HANDLE;
    if ((!data && size) || Utf8Chars(name) > static_cast<long>(kMaxValueNameChars))
        return ERROR_INVALID_PARAMETER;
    if (!Allows(handle, KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    if (narrow && IsStringType(type)) {
        std::string converted;
        if (!Utf8ToUtf16Le(bytes, converted))
            return ERROR_NO_UNICODE_TRANSLATION;
        bytes.swap(converted);
    }
    return ModifyKey(handle, [&](RegistryNode& node, bool& changed) -> LONG {
        RegistryValue& value = node.values[FoldName(name)];
        if (value.name.empty())
            value.name = name;
        changed = value.type != type || value.data != bytes || value.name != name;
        value.type = type;
        value.data = bytes;
        return ERROR_SUCCESS;
    });
}

LONG DeleteValue(HKEY key, const std::string& name)
{
    RegistryKeyHandle handle;
    if (!Lookup(key, handle))
        return ERROR_INVALID_HANDLE;
    if (!Allows(handle, KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return ModifyKey(handle, [&](RegistryNode& node, bool& changed) -> LONG {
        changed = node.values.erase(FoldName(name)) > 0;
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

// Deletes the subkey (with everything below it when `wholeTree`).
LONG DeleteKey(HKEY key, const std::string& subKey, REGSAM access, bool wholeTree)
{
    RegistryKeyHandle parent, target;
    Location location;
    if (LONG rc = Resolve(key, subKey, access, parent, target, location); rc != ERROR_SUCCESS)
        return rc;
    if (!location.file || location.path.empty() || target.rootWrittenOnly)
        return ERROR_ACCESS_DENIED; // a root, a user's hive, or below a key that only reads
    return location.file->Modify([&](RegistryNode& root, bool& changed) -> int32_t {
        std::vector<std::string> above(location.path.begin(), location.path.end() - 1);
        RegistryNode* node = FindNode(root, above);
        auto it = node ? node->keys.find(FoldName(location.path.back())) : decltype(node->keys.end()){};
        if (!node || it == node->keys.end())
            return ERROR_FILE_NOT_FOUND;
        if (!wholeTree && !it->second.keys.empty())
            return ERROR_ACCESS_DENIED;
        node->keys.erase(it);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG ClearKey(HKEY key)
{
    RegistryKeyHandle handle;
    if (!Lookup(key, handle))
        return ERROR_INVALID_HANDLE;
    if (!Allows(handle, KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return ModifyKey(handle, [](RegistryNode& node, bool& changed) -> LONG {
        changed = !node.values.empty() || !node.keys.empty();
        node.values.clear();
        node.keys.clear();
        return ERROR_SUCCESS;
    });
}

LONG ReadableKey(HKEY key, REGSAM rights, std::shared_ptr<const RegistryNode>& tree, const RegistryNode*& node)
{
    RegistryKeyHandle handle;
    if (!Lookup(key, handle))
        return ERROR_INVALID_HANDLE;
    if (!Allows(handle, rights))
        return ERROR_ACCESS_DENIED;
    return ReadKey(handle, tree, node);
}

template <typename CharT>
LONG CopyName(const std::string& utf8, CharT* buffer, DWORD* chars)
{
    std::basic_string<CharT> text;
    if constexpr (sizeof(CharT) == 1)
        text = utf8;
    else
        text = WideOf(utf8);
    if (!buffer || !chars)
        return ERROR_INVALID_PARAMETER;
    if (*chars < text.size() + 1)
        return ERROR_MORE_DATA;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = CharT();
    *chars = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

template <typename CharT>
LONG EnumKey(HKEY key, DWORD index, CharT* name, DWORD* nameChars)
{
    std::shared_ptr<const RegistryNode> tree;
    const RegistryNode* node = nullptr;
    if (LONG rc = ReadableKey(key, KEY_ENUMERATE_SUB_KEYS, tree, node); rc != ERROR_SUCCESS)
        return rc;
    if (index >= node->keys.size())
        return ERROR_NO_MORE_ITEMS;
    return CopyName(std::next(node->keys.begin(), index)->second.name, name, nameChars);
}

template <typename CharT>
LONG EnumValue(HKEY key, DWORD index, CharT* name, DWORD* nameChars, DWORD* type, BYTE* data, DWORD* size)
{
    std::shared_ptr<const RegistryNode> tree;
    const RegistryNode* node = nullptr;
    if (LONG rc = ReadableKey(key, KEY_QUERY_VALUE, tree, node); rc != ERROR_SUCCESS)
        return rc;
    if (index >= node->values.size())
        return ERROR_NO_MORE_ITEMS;
    const RegistryValue& value = std::next(node->values.begin(), index)->second;
    if (LONG rc = CopyName(value.name, name, nameChars); rc != ERROR_SUCCESS)
        return rc;
    std::string bytes = DataSeen(value, sizeof(CharT) == 1);
    if (type)
        *type = value.type;
    if (size) {
        DWORD room = *size;
        *size = static_cast<DWORD>(bytes.size());
        if (data && room < bytes.size())
            return ERROR_MORE_DATA;
        if (data)
            std::memcpy(data, bytes.data(), bytes.size());
    }
    return ERROR_SUCCESS;
}

template <typename CharT>
LONG QueryInfo(HKEY key, CharT* className, DWORD* classChars, DWORD* subKeys, DWORD* maxSubKeyChars,
               DWORD* maxClassChars, DWORD* values, DWORD* maxValueNameChars, DWORD* maxValueBytes,
               DWORD* securityDescriptorBytes)
{
    std::shared_ptr<const RegistryNode> tree;
    const RegistryNode* node = nullptr;
    if (LONG rc = ReadableKey(key, KEY_QUERY_VALUE, tree, node); rc != ERROR_SUCCESS)
        return rc;
    bool narrow = sizeof(CharT) == 1;
    size_t longestKey = 0, longestName = 0, longestData = 0;
    for (const auto& entry : node->keys)
        longestKey = std::max(longestKey, Chars(entry.second.name, narrow));
    for (const auto& entry : node->values) {
        longestName = std::max(longestName, Chars(entry.second.name, narrow));
        longestData = std::max(longestData, DataSeen(entry.second, narrow).size());
    }
    if (className && classChars && *classChars > 0)
        className[0] = CharT();
    if (classChars)
        *classChars = 0;
    auto put = [](DWORD* out, size_t value) {
        if (out)
            *out = static_cast<DWORD>(value);
    };
    put(subKeys, node->keys.size());
    put(maxSubKeyChars, longestKey);
    put(maxClassChars, 0);
    put(values, node->values.size());
    put(maxValueNameChars, longestName);
    put(maxValueBytes, longestData);
    put(securityDescriptorBytes, 0);
    return ERROR_SUCCESS;
}

// The call's name text as UTF-8 for `call`, or why it is no text.
LONG Utf8Name(const char* text, std::string& out)
{
    return NarrowName(text, out);
}

LONG Utf8Name(const wchar_t* text, std::string& out)
{
    return WideName(text, out);
}

template <typename CharT, typename Call>
LONG WithUtf8(const CharT* text, Call call)
{
    std::string name;
    if (LONG rc = Utf8Name(text, name); rc != ERROR_SUCCESS)
        return rc;
    return call(name);
}

template <typename CharT>
constexpr bool kNarrow = sizeof(CharT) == 1;

template <typename CharT>
LONG Open(HKEY key, const CharT* subKey, REGSAM access, HKEY* result, bool create, DWORD* disposition)
{
    return WithUtf8(subKey, [&](const std::string& path) {
        return OpenOrCreate(key, path, access, result, create, disposition);
    });
}

template <typename CharT>
LONG Query(HKEY key, const CharT* valueName, DWORD* type, BYTE* data, DWORD* size)
{
    return WithUtf8(valueName, [&](const std::string& name) {
        return QueryValue(key, name, type, data, size, kNarrow<CharT>);
    });
}

template <typename CharT>
LONG Set(HKEY key, const CharT* valueName, DWORD type, const BYTE* data, DWORD size)
{
    return WithUtf8(valueName, [&](const std::string& name) {
        return SetValue(key, name, type, data, size, kNarrow<CharT>);
    });
}

template <typename CharT>
LONG Delete(HKEY key, const CharT* subKey, REGSAM access, bool wholeTree)
{
    if (!subKey)
        return wholeTree ? ClearKey(key) : ERROR_INVALID_PARAMETER;
    return WithUtf8(subKey, [&](const std::string& path) { return DeleteKey(key, path, access, wholeTree); });
}

} // namespace

// --- the Windows-shaped calls ---

LONG RegOpenRootWrittenMachineKeyA(const char* subKey, REGSAM access, HKEY* result)
{
    return WithUtf8(subKey, [&](const std::string& path) {
        return OpenOrCreate(HKEY_LOCAL_MACHINE, path, access, result, false, nullptr, true);
    });
}

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM access, HKEY* result)
{
    return Open(key, subKey, access, result, false, nullptr);
}

LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD, REGSAM access, HKEY* result)
{
    return Open(key, subKey, access, result, false, nullptr);
}

LONG RegOpenCurrentUser(REGSAM access, HKEY* result)
{
    return OpenOrCreate(HKEY_CURRENT_USER, std::string(), access, result, false, nullptr);
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM access, const void*, HKEY* result,
                     DWORD* disposition)
{
    return Open(key, subKey, access, result, true, disposition);
}

LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD, wchar_t*, DWORD, REGSAM access, const void*,
                     HKEY* result, DWORD* disposition)
{
    return Open(key, subKey, access, result, true, disposition);
}

LONG RegCloseKey(HKEY key)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    if (value >= kPredefinedBase && value <= kPredefinedBase + kUsers)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(HandleMutex());
    if (LiveHandles().erase(key) == 0)
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    return Query(key, valueName, type, data, size);
}

LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    return Query(key, valueName, type, data, size);
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    return Set(key, valueName, type, data, size);
}

LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    return Set(key, valueName, type, data, size);
}

LONG RegDeleteValueA(HKEY key, const char* valueName)
{
    return WithUtf8(valueName, [&](const std::string& name) { return DeleteValue(key, name); });
}

LONG RegDeleteValueW(HKEY key, const wchar_t* valueName)
{
    return WithUtf8(valueName, [&](const std::string& name) { return DeleteValue(key, name); });
}

LONG RegDeleteKeyA(HKEY key, const char* subKey)
{
    return Delete(key, subKey, 0, false);
}

LONG RegDeleteKeyW(HKEY key, const wchar_t* subKey)
{
    return Delete(key, subKey, 0, false);
}

LONG RegDeleteKeyExA(HKEY key, const char* subKey, REGSAM access, DWORD)
{
    return Delete(key, subKey, access, false);
}

LONG RegDeleteKeyExW(HKEY key, const wchar_t* subKey, REGSAM access, DWORD)
{
    return Delete(key, subKey, access, false);
}

LONG RegDeleteTreeA(HKEY key, const char* subKey)
{
    return Delete(key, subKey, 0, true);
}

LONG RegDeleteTreeW(HKEY key, const wchar_t* subKey)
{
    return Delete(key, subKey, 0, true);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD*, char*, DWORD*, void*)
{
    return EnumKey(key, index, name, nameChars);
}

LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD*, wchar_t*, DWORD*, void*)
{
    return EnumKey(key, index, name, nameChars);
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD*, DWORD* type, BYTE* data,
                   DWORD* size)
{
    return EnumValue(key, index, name, nameChars, type, data, size);
}

LONG RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD*, DWORD* type, BYTE* data,
                   DWORD* size)
{
    return EnumValue(key, index, name, nameChars, type, data, size);
}

LONG RegQueryInfoKeyA(HKEY key, char* className, DWORD* classChars, DWORD*, DWORD* subKeys, DWORD* maxSubKeyChars,
                      DWORD* maxClassChars, DWORD* values, DWORD* maxValueNameChars, DWORD* maxValueBytes,
                      DWORD* securityDescriptorBytes, void*)
{
    return QueryInfo(key, className, classChars, subKeys, maxSubKeyChars, maxClassChars, values, maxValueNameChars,
                     maxValueBytes, securityDescriptorBytes);
}

LONG RegQueryInfoKeyW(HKEY key, wchar_t* className, DWORD* classChars, DWORD*, DWORD* subKeys,
                      DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values, DWORD* maxValueNameChars,
                      DWORD* maxValueBytes, DWORD* securityDescriptorBytes, void*)
{
    return QueryInfo(key, className, classChars, subKeys, maxSubKeyChars, maxClassChars, values, maxValueNameChars,
                     maxValueBytes, securityDescriptorBytes);
}

} // namespace qelwin
