// Registry keys of the machine and of a user's hive, with the program's
// error codes.
#include "maintenance/IMException.h"
#include "maintenance/WinRegistryKey.h"
#include "MaintenanceFiles.h"

#include <platform/TextConv.h>

#include <gtest/gtest.h>

#include <functional>

using namespace QelMaintenance;

namespace {

using MaintenanceRegistry = MaintenanceFiles;

TEST_F(MaintenanceRegistry, MachineKeysAndValues)
{
    WinRegistryKey key;
    EXPECT_FALSE(key.KeyExists(L"SOFTWARE\\QelTest"));
    key.CreateKey(L"SOFTWARE\\QelTest");
    key.SetStringValue(L"Name", L"value\0ignored");
    EXPECT_EQ(key.GetStringValue(L"Name"), L"value");
    EXPECT_TRUE(key.GetSubKeyNames().empty());

    const uint32_t number = 7;
    key.SetValue(L"Number", qelwin::REG_DWORD, reinterpret_cast<const uint8_t*>(&number), sizeof number);
    EXPECT_EQ(ErrorNumberOf([&] { key.GetStringValue(L"Number"); }), 122);
    EXPECT_EQ(ErrorNumberOf([&] { key.GetStringValue(L"Missing"); }), 122);
    // A string stored without its terminator reads whole.
    const std::string bytes = qelwin::WideToUtf16LeBytes(L"whole");
    key.SetValue(L"Bare", qelwin::REG_SZ, reinterpret_cast<const uint8_t*>(bytes.data()),
                 static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(key.GetStringValue(L"Bare"), L"whole");
    key.DeleteValue(L"Bare");
    EXPECT_EQ(ErrorNumberOf([&] { key.DeleteValue(L"Bare"); }), 125);

    WinRegistryKey again;
    EXPECT_EQ(ErrorNumberOf([&] { again.CreateKey(L"SOFTWARE\\QelTest"); }), 123);
    EXPECT_EQ(again.GetStringValue(L"Name"), L"value"); // it stays open
    again.CreateKey(L"SOFTWARE\\QelTest\\Child");
    WinRegistryKey parent;
    parent.Open(L"SOFTWARE\\QelTest", false);
    EXPECT_EQ(parent.GetSubKeyNames(), std::vector<std::wstring>{L"Child"});
    EXPECT_TRUE(parent.KeyExists(L"SOFTWARE\\QelTest\\Child"));
    EXPECT_EQ(ErrorNumberOf([&] { parent.GetSubKeyNames(); }), 124); // KeyExists closed it
    EXPECT_EQ(ErrorNumberOf([&] { parent.DeleteKey(L"SOFTWARE\\QelTest"); }), 119); // it has a subkey
    parent.DeleteKey(L"SOFTWARE\\QelTest\\Child");
    EXPECT_FALSE(parent.KeyExists(L"SOFTWARE\\QelTest\\Child"));
    EXPECT_EQ(ErrorNumberOf([&] { parent.Open(L"SOFTWARE\\Missing", false); }), 118);
}

TEST_F(MaintenanceRegistry, NoOpenKeyAndBadRoot)
{
    WinRegistryKey key;
    EXPECT_EQ(ErrorNumberOf([&] { key.GetSubKeyNames(); }), 124);
    EXPECT_EQ(ErrorNumberOf([&] { key.GetStringValue(L""); }), 124);
    EXPECT_EQ(ErrorNumberOf([&] { key.SetStringValue(L"x", L"y"); }), 124);
    EXPECT_EQ(ErrorNumberOf([&] { key.DeleteValue(L"x"); }), 125);
    EXPECT_EQ(ErrorNumberOf([&] { key.GetRootKey(4, WinRegistryKey::kRead); }), 100);
    EXPECT_NE(Log().find("GetRootKey: bad root param. (root: 4)"), std::string::npos);
}

TEST_F(MaintenanceRegistry, UserHiveKeys)
{
    EXPECT_EQ(UserKeyPath(L"S-1-5-21-1-2-3-1001", L"Software\\X"), L"S-1-5-21-1-2-3-1001\\Software\\X");
    const std::wstring sid = L"S-1-22-1-" + std::to_wstring(::getuid());
    setenv("XDG_CONFIG_HOME", (tree.Path() + "/config").c_str(), 1);
    WinRegistryKey key;
    key.CreateKey(sid, L"Software\\QelTest", nullptr);
    key.SetStringValue(L"Where", L"user");
    EXPECT_TRUE(key.KeyExists(sid, L"Software\\QelTest"));
    key.Open(sid, L"Software\\QelTest");
    EXPECT_EQ(key.GetStringValue(L"Where"), L"user");
    // The key went to this user's own file.
    EXPECT_NE(tree.Read("config/qel-registry/HKEY_CURRENT_USER.json").find("QelTest"), std::string::npos);
    key.DeleteKey(sid, L"Software\\QelTest");
    EXPECT_FALSE(key.KeyExists(sid, L"Software\\QelTest"));
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
