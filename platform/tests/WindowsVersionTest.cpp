/*
 * Takes CurrentWindowsVersion through four states of one sandboxed registry: no values, the major
 * number alone, both numbers, and a minor number of the wrong type. The expected answer changes
 * from step to step, so it cannot be kept from an earlier call.
 */
#include "platform/Registry.h"
#include "platform/WindowsVersion.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

using namespace qelwin;

TEST(WindowsVersion, TenZeroUnlessTheRegistrySaysOtherwise)
{
    storagetest::Sandbox sandbox;
    EXPECT_EQ(CurrentWindowsVersion().major, 10u);
    EXPECT_EQ(CurrentWindowsVersion().minor, 0u);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD six = 6, one = 1;
    ASSERT_EQ(RegSetValueExA(key, "CurrentMajorVersionNumber", 0, REG_DWORD, reinterpret_cast<BYTE*>(&six), 4), 0);
    EXPECT_EQ(CurrentWindowsVersion().major, 10u); // half a version is no version
    ASSERT_EQ(RegSetValueExA(key, "CurrentMinorVersionNumber", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), 0);
    EXPECT_EQ(CurrentWindowsVersion().major, 6u);
    EXPECT_EQ(CurrentWindowsVersion().minor, 1u);
    // The major value 6 is still stored; a minor value that is text counts as missing and brings
    // 10 back.
    ASSERT_EQ(RegSetValueExA(key, "CurrentMinorVersionNumber", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2), 0);
    EXPECT_EQ(CurrentWindowsVersion().major, 10u);
    RegCloseKey(key);
}
