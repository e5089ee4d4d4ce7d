// The signing library's machine settings for tests (the registry stand-in
// below the test's own ProgramData folder).
#pragma once

#include <platform/Registry.h>

#include <gtest/gtest.h>

#include <string>

inline void SetPennonSetting(const char* name, const std::string& path)
{
    qelwin::HKEY key = nullptr;
    ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\QelPennon", 0, nullptr, 0,
                                      qelwin::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    ASSERT_EQ(qelwin::RegSetValueExA(key, name, 0, qelwin::REG_SZ, reinterpret_cast<const qelwin::BYTE*>(path.c_str()),
                                     static_cast<qelwin::DWORD>(path.size() + 1)),
              0);
    qelwin::RegCloseKey(key);
}
