// The Windows registry calls the product uses, over files:
// HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE in "<ProgramData>/qel-registry/",
// HKEY_CURRENT_USER in "$XDG_CONFIG_HOME/qel-registry/", and below
// HKEY_USERS each user's own HKEY_CURRENT_USER under the SID "S-1-22-1-<uid>".
// One JSON file per root ("HKEY_LOCAL_MACHINE.json", ...), each key an object
// {"values": {"<name>": {"type": <REG_ type>, "data": "<hex bytes>"}, ...},
//  "keys": {"<name>": <key>, ...}}; keys an elevated process writes below
// HKEY_USERS belong to that user.
//
// Key and value names compare without regard to case; keys enumerate in
// that order. Values keep their bytes as written (strings as UTF-16LE), so
// the wide calls see Windows' data and sizes. The narrow calls take and
// give names and string data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) as UTF-8,
// with UTF-8 sizes. Wide names are wchar_t text.
//
// HKEY_LOCAL_MACHINE\SOFTWARE has a 32-bit and a 64-bit view: without a view
// flag (or with KEY_WOW64_32KEY) its keys are those below
// SOFTWARE\WOW6432Node, with KEY_WOW64_64KEY those of SOFTWARE itself.
//
// Results are Windows error codes: ERROR_FILE_NOT_FOUND for a missing key or
// value; ERROR_ACCESS_DENIED for a call the handle's access does not allow, a
// key with subkeys to delete, or opening for changes a key whose file this
// process may not change (HKEY_LOCAL_MACHINE for most users); ERROR_MORE_DATA
// for a short buffer (with the size needed); ERROR_BADDB for any call on a
// root whose file is damaged (the file is logged and never rewritten);
// ERROR_KEY_DELETED for a handle whose key is gone.
#pragma once

#include <cstdint>

#include "platform/WinErrorStorage.h"
#include "platform/WinTypes.h"

namespace qelwin {

struct RegistryKeyHandle;
using HKEY = RegistryKeyHandle*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t{0x80000003});

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM access, HKEY* result);
// Opens a key of HKEY_LOCAL_MACHINE, for reading only, to read settings that
// decide security: the key, its values and the keys opened below it are
// read only while the machine's file is owned by root and neither its group
// nor others may write it; otherwise the calls answer ERROR_ACCESS_DENIED
// (logged). A missing file or key answers ERROR_FILE_NOT_FOUND as usual.
// Access with KEY_SET_VALUE or KEY_CREATE_SUB_KEY is ERROR_ACCESS_DENIED.
LONG RegOpenRootWrittenMachineKeyA(const char* subKey, REGSAM access, HKEY* result);
// The current user's HKEY_CURRENT_USER as an ordinary handle.
LONG RegOpenCurrentUser(REGSAM access, HKEY* result);
// Creates the key and any missing keys above it, or opens it; `disposition`
// (may be null) tells which. `className` and `security` are not kept.
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className, DWORD options, REGSAM access,
                     const void* security, HKEY* result, DWORD* disposition);
LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD reserved, wchar_t* className, DWORD options,
                     REGSAM access, const void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);

// `data` null with `size` given: the size only. A null or empty name is the
// key's default value.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueA(HKEY key, const char* valueName);
LONG RegDeleteValueW(HKEY key, const wchar_t* valueName);

// Deletes a key that has no subkeys (else ERROR_ACCESS_DENIED). The view
// flags of `access` choose the view as for opening.
LONG RegDeleteKeyA(HKEY key, const char* subKey);
LONG RegDeleteKeyW(HKEY key, const wchar_t* subKey);
LONG RegDeleteKeyExA(HKEY key, const char* subKey, REGSAM access, DWORD reserved);
LONG RegDeleteKeyExW(HKEY key, const wchar_t* subKey, REGSAM access, DWORD reserved);
// Deletes the subkey with everything below it; a null subkey deletes the
// key's values and subkeys and keeps the key.
LONG RegDeleteTreeA(HKEY key, const char* subKey);
LONG RegDeleteTreeW(HKEY key, const wchar_t* subKey);

// Name sizes are in characters of the call's text (UTF-8 bytes for the
// narrow calls), on input with room for the terminator, on output without.
// `className` and `lastWriteTime` (may be null) are left untouched.
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* reserved, char* className,
                   DWORD* classChars, void* lastWriteTime);
LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* reserved, wchar_t* className,
                   DWORD* classChars, void* lastWriteTime);
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* size);
LONG RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* size);
// Counts and longest lengths (names in characters without the terminator,
// data in bytes); every pointer may be null.
LONG RegQueryInfoKeyA(HKEY key, char* className, DWORD* classChars, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values, DWORD* maxValueNameChars,
                      DWORD* maxValueBytes, DWORD* securityDescriptorBytes, void* lastWriteTime);
LONG RegQueryInfoKeyW(HKEY key, wchar_t* className, DWORD* classChars, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values, DWORD* maxValueNameChars,
                      DWORD* maxValueBytes, DWORD* securityDescriptorBytes, void* lastWriteTime);

} // namespace qelwin
