#include "AgentTestFolders.h"

#include "agent/HostException.h"
#include "agent/WinRegistry.h"

#include <logcapture/LogCapture.h>
#include <platform/Registry.h>
#include <platform/WinError.h>

#include <gtest/gtest.h>

using namespace QelREVOduroruVodu;
using namespace qelwin;

namespace {

void SetValue(HKEY root, const char* name, const std::string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, kAgentRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (name != nullptr) {
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>(text.size() + 1)),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

} // namespace

TEST(HostEnvironment, FromTheAgentKey)
{
    const struct {
        const char* user;    // null: no user key; "" with userValue false: key without value
        bool userValue;
        const char* machine; // null: no machine key
        int expected;
    } cases[] = {
        {nullptr, false, nullptr, PRODUCT},
        {nullptr, false, "test", TEST},
        {nullptr, false, "Test", PRODUCT},
        {"development", true, "test", DEVELOPMENT},
        {"", false, "test", PRODUCT}, // the user's key wins even without a value
        {"noupgrade", true, nullptr, NOUPGRADE},
        {"tessro", true, nullptr, TESSRO},
        {"varnok", true, nullptr, VARNOK},
        {"", true, nullptr, PRODUCT},
        {"product", true, nullptr, PRODUCT},
    };
    for (const auto& c : cases) {
        AgentTestFolders folders;
        if (c.user)
            SetValue(HKEY_CURRENT_USER, c.userValue ? "Environment" : nullptr, c.user);
        if (c.machine)
            SetValue(HKEY_LOCAL_MACHINE, "Environment", c.machine);
        EXPECT_EQ(GetHostEnvironment(), c.expected) << (c.user ? c.user : "-") << "/" << (c.machine ? c.machine : "-");
    }
}

TEST(HostEnvironment, MissingKeyIsWarnedAbout)
{
    AgentTestFolders folders;
    QelTesting::LogCapture capture(AgentLogDomain());
    EXPECT_EQ(GetHostEnvironment(), PRODUCT);
    bool warned = false;
    for (const QelTesting::LogLine& line : QelTesting::LogCapture::Lines())
        warned |= line.level == L"WARN" &&
                  line.text == L"GetHostEnvironment: unable to find registry key: 'SOFTWARE\\Qel\\Qel REVOduroruVodu'";
    EXPECT_TRUE(warned);
}

TEST(HostEnvironment, PredefinedKeysOutsideTheEnumerationAre10017)
{
    try {
        WinRegistry::getPredefinedKey(2);
        FAIL();
    } catch (const HostException& e) {
        EXPECT_EQ(e.GetCode(), 10017);
        EXPECT_EQ(e.GetDetail(),
                  "WinRegistry::getPredefinedKey(): 2 is not a member of WinRegistry::RegistryRoot enumeration");
    }
}

TEST(HostEnvironment, MultiStringAndDwordSettings)
{
    AgentTestFolders folders;
    EXPECT_THROW(WinRegistry::getMultiStringValue(WinRegistry::LocalMachine, "AllowedBrowsers"), HostException);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAgentRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const char list[] = "/usr/bin/a\0/usr/bin/b|00\0";
    ASSERT_EQ(RegSetValueExA(key, "AllowedBrowsers", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list),
                             sizeof list),
              ERROR_SUCCESS);
    const uint32_t bound = 4096;
    ASSERT_EQ(RegSetValueExA(key, "MaxMessageLength", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bound), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(WinRegistry::getMultiStringValue(WinRegistry::LocalMachine, "AllowedBrowsers"),
              (std::vector<std::string>{"/usr/bin/a", "/usr/bin/b|00"}));
    EXPECT_EQ(WinRegistry::getDwordValue(WinRegistry::LocalMachine, "MaxMessageLength", 7), 4096u);
    EXPECT_EQ(WinRegistry::getDwordValue(WinRegistry::LocalMachine, "Missing", 7), 7u);
}
