/*
 * Checks that the Config setters answer 1 for a value they take and 0 for one they refuse, and
 * that a refusal leaves earlier values in place. It also checks that folder paths come back ending
 * in one separator and that isLoaded answers 1 only when ten required values are set.
 * SetAllRequired prepares the complete object that several tests then copy, assign or try to
 * spoil.
 */
#include <gtest/gtest.h>

#include <functional>

#include "upgrade/Config.h"

namespace {

// Leaves out the log file, the execute file and run-as-admin, so a test that finds this object
// loaded also shows that those three are not required.
void SetAllRequired(Config& config)
{
    config.setClientApp("TarnelMgr");
    config.setDistroID("dist");
    config.setAddress("https://example.invalid/cgi-bin/upgradeapp.cgi");
    config.setAgentName(L"agent");
    config.setProgramPath(L"/opt/prog");
    config.setDllPath(L"/opt/prog/lib");
    config.setDownloadPath(L"/var/tmp/dl");
    config.setRelaxNGPath("/usr/share/schemas");
    config.setVersion({1, 0});
    config.setLang(JazykAnglicky);
}

TEST(Config, SettersAcceptOrRefuse)
{
    struct Case {
        const char* name;
        std::function<int(Config&)> set;
        int expected;
    };
    const Case cases[] = {
        {"client app of 32", [](Config& c) { return c.setClientApp(std::string(32, 'a')); }, 1},
        {"client app of 33", [](Config& c) { return c.setClientApp(std::string(33, 'a')); }, 0},
        {"empty client app", [](Config& c) { return c.setClientApp(""); }, 0},
        {"distro of 32", [](Config& c) { return c.setDistroID(std::string(32, 'd')); }, 1},
        {"distro of 33", [](Config& c) { return c.setDistroID(std::string(33, 'd')); }, 0},
        {"empty address", [](Config& c) { return c.setAddress(""); }, 0},
        {"null agent", [](Config& c) { return c.setAgentName(static_cast<const wchar_t*>(nullptr)); }, 0},
        {"empty program path", [](Config& c) { return c.setProgramPath(L""); }, 0},
        {"null download path", [](Config& c) { return c.setDownloadPath(static_cast<const wchar_t*>(nullptr)); }, 0},
        {"empty log file", [](Config& c) { return c.setLogFilename(L""); }, 0},
        {"log file", [](Config& c) { return c.setLogFilename(L"upd.log"); }, 1},
        {"empty schema folder", [](Config& c) { return c.setRelaxNGPath(""); }, 0},
        {"empty version", [](Config& c) { return c.setVersion({}); }, 0},
        {"language 2", [](Config& c) { return c.setLang(JazykAnglicky); }, 1},
        {"language 3", [](Config& c) { return c.setLang(static_cast<Jazyk>(3)); }, 0},
        {"language -1", [](Config& c) { return c.setLang(static_cast<Jazyk>(-1)); }, 0},
        {"transfer limits", [](Config& c) { return c.setTransferLimits(TransferLimits()); }, 1},
        {"no time for an exchange",
         [](Config& c) {
             // Starts from the defaults, which the row above shows to be accepted, and zeroes one
             // field, so the refusal can only come from that field.
             TransferLimits limits;
             limits.exchangeMs = 0;
             return c.setTransferLimits(limits);
         },
         0},
        {"no bytes for an archive",
         [](Config& c) {
             TransferLimits limits;
             limits.archiveBytes = 0;
             return c.setTransferLimits(limits);
         },
         0},
    };
    for (const Case& c : cases) {
        // A new object for each row keeps a value accepted earlier from influencing a later
        // result.
        Config config;
        EXPECT_EQ(c.set(config), c.expected) << c.name;
    }
}

TEST(Config, RefusedValueLeavesFieldAndFlags)
{
    Config config;
    SetAllRequired(config);
    // Taken while everything is set, so the last check shows that the copy constructor carries the
    // loaded state along.
    Config copy = config;
    // Both refused fields already hold good values: the getters below would reveal an overwrite,
    // and isLoaded a cleared flag.
    EXPECT_EQ(config.setClientApp(std::string(33, 'x')), 0);
    EXPECT_EQ(config.setLang(static_cast<Jazyk>(3)), 0);
    EXPECT_EQ(config.getClientApp(), "TarnelMgr");
    EXPECT_EQ(config.getLang(), JazykAnglicky);
    EXPECT_EQ(config.isLoaded(), 1);
    EXPECT_EQ(copy.isLoaded(), 1);
}

TEST(Config, FoldersGetOneSeparator)
{
    Config config;
    config.setDownloadPath(L"/var/tmp/dl");
    EXPECT_EQ(config.getDownloadPath(), L"/var/tmp/dl/");
    // This path already ends in a separator, so appending one without looking would give
    // /var/tmp/dl2//.
    config.setDownloadPath(L"/var/tmp/dl2/");
    EXPECT_EQ(config.getDownloadPath(), L"/var/tmp/dl2/");
    config.setProgramPath(L"/opt/prog");
    EXPECT_STREQ(config.getProgramPathP(), L"/opt/prog/");
    config.setDllPath(L"/opt/lib");
    EXPECT_EQ(config.getDllPath(), L"/opt/lib/");
    config.setRelaxNGPath("/usr/share/rng");
    EXPECT_EQ(config.getRelaxNGPath(), "/usr/share/rng/");
}

TEST(Config, LoadedOnlyWithAllTenFlags)
{
    Config empty;
    EXPECT_EQ(empty.isLoaded(), 0);
    Config full;
    SetAllRequired(full);
    EXPECT_EQ(full.isLoaded(), 1) << "log file, execute file and run-as-admin are optional";

    // Nine required values and all three optional ones are set here, twelve in total. Counting
    // setter calls would therefore report a loaded object, while isLoaded has to stay 0 until the
    // schema folder arrives.
    Config withoutSchema;
    withoutSchema.setClientApp("a");
    withoutSchema.setDistroID("b");
    withoutSchema.setAddress("c");
    withoutSchema.setAgentName(L"d");
    withoutSchema.setProgramPath(L"e");
    withoutSchema.setDllPath(L"f");
    withoutSchema.setDownloadPath(L"g");
    withoutSchema.setVersion({1});
    withoutSchema.setLang(JazykCesky);
    withoutSchema.setLogFilename(L"h");
    withoutSchema.setExecuteFilename(L"i");
    withoutSchema.setRunAsAdmin(1);
    EXPECT_EQ(withoutSchema.isLoaded(), 0);
    EXPECT_EQ(withoutSchema.setRelaxNGPath("/rng"), 1);
    EXPECT_EQ(withoutSchema.isLoaded(), 1);

    Config assigned;
    // Assignment to an existing object runs different code from the copy constructor, so the flags
    // and the version are checked here separately.
    assigned = full;
    EXPECT_EQ(assigned.isLoaded(), 1);
    EXPECT_EQ(*assigned.getVersion(), (std::vector<uint32_t>{1, 0}));
}

} // namespace
