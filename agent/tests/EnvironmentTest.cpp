#include "AgentTestFolders.h"

#include "agent/HostException.h"
#include "agent/WinRegistry.h"

#include <logcapture/LogCapture.h>
#include <platform/Registry.h>
#include <platform/WinError.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

TEST(SecuritySettings, ComeOnlyFromAMachineFileRootAloneWrites)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to own the machine's file";
    AgentTestFolders folders;
    EXPECT_TRUE(WinRegistry::getSecurityMultiString("AllowedBrowsers").empty()); // no key: absent
    const char list[] = "/usr/bin/a\0/usr/bin/b|00\0";
    const uint32_t bound = 4096;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root, kAgentRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "AllowedBrowsers", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list),
                                 sizeof list),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "MaxMessageLength", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bound), 4),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "CommandInterpreter", 0, REG_SZ, reinterpret_cast<const BYTE*>("/bin/x"), 7),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        if (root == HKEY_CURRENT_USER) { // the user's key is never asked
            EXPECT_TRUE(WinRegistry::getSecurityMultiString("AllowedBrowsers").empty());
            EXPECT_EQ(WinRegistry::getSecurityDword("MaxMessageLength", 7), 7u);
        }
    }
    const std::string file = folders.ProgramData() + "/qel-registry/HKEY_LOCAL_MACHINE.json";
    const struct {
        uid_t owner;
        mode_t mode;
        bool trusted;
    } cases[] = {{0, 0644, true}, {0, 0664, false}, {0, 0646, false}, {65534, 0644, false}, {0, 0600, true}};
    for (const auto& c : cases) {
        ASSERT_EQ(chown(file.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        QelTesting::LogCapture capture(AgentLogDomain());
        const std::string what = std::to_string(c.owner) + " " + std::to_string(c.mode);
        if (c.trusted) {
            EXPECT_EQ(WinRegistry::getSecurityMultiString("AllowedBrowsers"),
                      (std::vector<std::string>{"/usr/bin/a", "/usr/bin/b|00"}))
                << what;
            EXPECT_EQ(WinRegistry::getSecurityDword("MaxMessageLength", 7), 4096u) << what;
            EXPECT_EQ(WinRegistry::getSecurityString("CommandInterpreter"), "/bin/x") << what;
        } else {
            EXPECT_TRUE(WinRegistry::getSecurityMultiString("AllowedBrowsers").empty()) << what;
            EXPECT_EQ(WinRegistry::getSecurityDword("MaxMessageLength", 7), 7u) << what;
            EXPECT_EQ(WinRegistry::getSecurityString("CommandInterpreter"), "") << what;
            bool warned = false;
            for (const QelTesting::LogLine& line : QelTesting::LogCapture::Lines())
                warned |= line.level == L"WARN" && line.text.find(L"'AllowedBrowsers' is taken as absent") !=
                                                       std::wstring::npos;
            EXPECT_TRUE(warned) << what;
        }
        EXPECT_EQ(WinRegistry::getSecurityDword("Missing", 7), 7u);
        // Other settings of the machine are read as before.
        EXPECT_TRUE(WinRegistry::keyExists(WinRegistry::LocalMachine));
    }
}
