// The program's machine values in the test's private registry.
#pragma once

#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <string>

// A text value in the 64-bit view of HKEY_LOCAL_MACHINE\SOFTWARE\Qel\Tarnel.
inline void SetTarnelValue(const char* name, const std::string& text)
{
    using namespace qelwin;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Tarnel", 0, nullptr, 0,
                                             KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                            static_cast<DWORD>(text.size() + 1)));
    RegCloseKey(key);
}
