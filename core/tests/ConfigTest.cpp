#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "core/ConfigCore.h"
#include "core/ConfigGlobal.h"
#include "core/CoreLog.h"
#include "core/CoreTextConv.h"
#include "platform/IniFile.h"
#include "support/ScopedTestFolder.h"
#include "testsupport/FifoTrap.h"

using namespace Tarnel::Core;
using pcsctest::ScopedEnv;
using pcsctest::ScopedTestFolder;

namespace {

// A copy of the test module in its own folder, loaded; its address is the
// module handle a driver would pass.
class ModuleCopy {
public:
    explicit ModuleCopy(const std::string& folder)
    {
        const std::string path = folder + "/libQelTestModule.so";
        std::filesystem::copy_file(CORE_TEST_MODULE, path);
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error(dlerror());
        m_address = dlsym(m_handle, "QelTestModuleAnchor");
    }
    ~ModuleCopy() { dlclose(m_handle); }
    ModuleHandle Handle() const { return m_address; }

private:
    void* m_handle = nullptr;
    void* m_address = nullptr;
};

struct ConfigFixture : ::testing::Test {
    ScopedTestFolder moduleDir;
    ScopedTestFolder programData;
    ScopedEnv env{"QEL_PROGRAMDATA", programData.Path().c_str()};
    ScopedEnv lcAll{"LC_ALL", nullptr};
    ScopedEnv lang{"LANG", "en_US.UTF-8"};
    ModuleCopy module{moduleDir.Path()};

    std::string SharedIni() const { return programData / "Qel Tarnel/Tarnel.ini"; }
};

} // namespace

TEST_F(ConfigFixture, IniBesideTheModuleWinsOverProgramData)
{
    moduleDir.Write("Tarnel.ini", "[Core]\nConnectTimeout=111\n");
    programData.Write("Qel Tarnel/Tarnel.ini", "[Core]\nConnectTimeout=222\n");
    ConfigCore core;
    core.Load(module.Handle());
    EXPECT_EQ(core.GetIniPath(), moduleDir / "Tarnel.ini");
    EXPECT_EQ(core.GetConnectTimeout(), 111);
}

TEST_F(ConfigFixture, ProgramDataIsUsedWithoutAFileBesideTheModule)
{
    programData.Write("Qel Tarnel/Tarnel.ini", "[Core]\nConnectTimeout=222\n");
    ConfigCore core;
    core.Load(module.Handle());
    EXPECT_EQ(core.GetIniPath(), SharedIni());
    EXPECT_EQ(core.GetConnectTimeout(), 222);
}

TEST_F(ConfigFixture, UnreadableFileBesideTheModuleCountsAsMissing)
{
    std::filesystem::create_directory(moduleDir / "Tarnel.ini");
    ConfigCore core;
    core.Load(module.Handle());
    // The shared path is taken even though no file exists there.
    EXPECT_EQ(core.GetIniPath(), SharedIni());
    EXPECT_EQ(core.GetConnectTimeout(), 15000);
}

// A FIFO under the name of Tarnel.ini is not read (its reader would wait for
// a writer forever): beside the module it counts as missing, in ProgramData
// the defaults hold.
TEST_F(ConfigFixture, AFifoNamedTarnelIniIsNotReadAndDoesNotBlock)
{
    struct Case {
        const char* name;
        bool fifoBesideModule;
        int connectTimeout;
    };
    const Case cases[] = {{"beside the module", true, 222}, {"in ProgramData", false, 15000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(moduleDir / "Tarnel.ini");
        std::filesystem::remove(SharedIni());
        std::filesystem::create_directories(programData / "Qel Tarnel");
        if (c.fifoBesideModule)
            programData.Write("Qel Tarnel/Tarnel.ini", "[Core]\nConnectTimeout=222\n");
        TestSupport::FifoTrap fifo(c.fifoBesideModule ? moduleDir / "Tarnel.ini" : SharedIni());
        ASSERT_TRUE(fifo.Made());
        const std::string log = programData / "core.log";
        GetCoreLogTarget().SetFile(log.c_str());
        GetCoreLogTarget().SetLevel(1);
        auto core = std::make_shared<ConfigCore>();
        ModuleHandle handle = module.Handle();
        EXPECT_TRUE(fifo.Finishes([core, handle] { core->Load(handle); }));
        GetCoreLogTarget().SetLevel(0);
        EXPECT_EQ(core->GetIniPath(), SharedIni());
        EXPECT_EQ(core->GetConnectTimeout(), c.connectTimeout);
        const std::string logged = pcsctest::ReadFile(log);
        EXPECT_NE(logged.find("Tarnel.ini is not a regular file"), std::string::npos) << logged;
    }
}

TEST_F(ConfigFixture, EveryKeyHasItsDefaultWithoutAnyFile)
{
    ConfigCore core;
    ConfigGlobal global;
    EXPECT_EQ(core.GetConnectTimeout(), 0) << "zero state before Load";
    EXPECT_STREQ(core.GetTransportCode(), "");
    core.Load(module.Handle());
    global.Load(module.Handle());

    EXPECT_EQ(core.GetConnectTimeout(), 15000);
    EXPECT_TRUE(core.GetSpeEnable());
    EXPECT_EQ(core.GetCacheTimeout(), 60000);
    EXPECT_STREQ(core.GetOperatorReader(), "ORGA - MCT");
    EXPECT_TRUE(core.GetIDBridgeCT710());
    EXPECT_TRUE(core.GetGemaltoUsbT0());
    EXPECT_TRUE(core.GetProprietaryAuthAPDUEnabled());
    EXPECT_EQ(core.GetProprietaryApduTimeoutMs(), 60000);
    EXPECT_EQ(core.GetProprietaryApduSleepTimeoutMs(), 1000);
    EXPECT_EQ(core.GetMinPinLength(), 4u);
    EXPECT_STREQ(core.GetTransportCode(), "70590362");

    EXPECT_EQ(global.GetLangID(), 0x0409);
    EXPECT_EQ(global.GetLanguage(), 0);
    EXPECT_EQ(std::string(global.GetLogFile()), programData / "Qel Tarnel/Tarnel.log");
    EXPECT_STREQ(global.GetVersion(), "-");
    EXPECT_EQ(global.GetCustomerCode(), 0);
}

TEST_F(ConfigFixture, ValueRules)
{
    struct Case {
        const char* ini;
        std::function<void(const ConfigCore&, const ConfigGlobal&)> check;
    };
    const Case cases[] = {
        {"[Core]\nSpeEnable=2\n", [](auto& c, auto&) { EXPECT_FALSE(c.GetSpeEnable()); }},
        {"[Core]\nSpeEnable=1\n", [](auto& c, auto&) { EXPECT_TRUE(c.GetSpeEnable()); }},
        {"[Core]\nSpeEnable=0\nIDBridgeCT710=yes\n", [](auto& c, auto&) {
             EXPECT_FALSE(c.GetSpeEnable());
             EXPECT_FALSE(c.GetIDBridgeCT710());
         }},
        {"[Global]\nLangID=1051\n", [](auto&, auto& g) {
             EXPECT_EQ(g.GetLangID(), 1051);
             EXPECT_EQ(g.GetLanguage(), 2);
         }},
        {"[Global]\nLangID=1029\n", [](auto&, auto& g) { EXPECT_EQ(g.GetLanguage(), 1); }},
        {"[Global]\nLangID=1031\n", [](auto&, auto& g) {
             EXPECT_EQ(g.GetLangID(), 1033);
             EXPECT_EQ(g.GetLanguage(), 0);
         }},
        {"[Global]\nCustomerCode=14913\n", [](auto&, auto& g) { EXPECT_EQ(g.GetCustomerCode(), 14913); }},
        {"[Global]\nCustomerCode=1\n", [](auto&, auto& g) { EXPECT_EQ(g.GetCustomerCode(), 0); }},
        {"[Global]\nCustomerCode=42675\n", [](auto&, auto& g) { EXPECT_EQ(g.GetCustomerCode(), 42675); }},
        {"[Global]\nLogFile=/var/log/x.log\nVersion=\"3.1.0\"\n", [](auto&, auto& g) {
             EXPECT_STREQ(g.GetLogFile(), "/var/log/x.log");
             EXPECT_STREQ(g.GetVersion(), "3.1.0");
         }},
        {"[Core]\nOperatorReader=\n", [](auto& c, auto&) { EXPECT_STREQ(c.GetOperatorReader(), ""); }},
        {"[core]\nconnecttimeout = 2500 ms\n; MinPinLength=9\n", [](auto& c, auto&) {
             EXPECT_EQ(c.GetConnectTimeout(), 2500);
             EXPECT_EQ(c.GetMinPinLength(), 4u);
         }},
        {"[Core]\nConnectTimeout=\nMinPinLength=x\n", [](auto& c, auto&) {
             EXPECT_EQ(c.GetConnectTimeout(), 15000) << "empty value takes the default";
             EXPECT_EQ(c.GetMinPinLength(), 0u) << "no digits read as 0";
         }},
        {"[Core]\nConnectTimeout=1\nConnectTimeout=2\n", [](auto& c, auto&) { EXPECT_EQ(c.GetConnectTimeout(), 1); }},
        {"[Core]\nTransportCode=12345678\n", [](auto& c, auto&) { EXPECT_STREQ(c.GetTransportCode(), "12345678"); }},
        {"[Core]\nTransportCode=1234567\n", [](auto& c, auto&) { EXPECT_STREQ(c.GetTransportCode(), "70590362"); }},
        {"[Core]\nTransportCode=1234567a\n", [](auto& c, auto&) { EXPECT_STREQ(c.GetTransportCode(), "70590362"); }},
        {"[Other]\nConnectTimeout=5\n", [](auto& c, auto&) { EXPECT_EQ(c.GetConnectTimeout(), 15000); }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.ini);
        moduleDir.Write("Tarnel.ini", tc.ini);
        ConfigCore core;
        ConfigGlobal global;
        core.Load(module.Handle());
        global.Load(module.Handle());
        tc.check(core, global);
    }
}

TEST_F(ConfigFixture, LogFileDefaultsBesideTheIniFile)
{
    moduleDir.Write("Tarnel.ini", "[Global]\nVersion=1\n");
    ConfigGlobal global;
    global.Load(module.Handle());
    EXPECT_EQ(std::string(global.GetLogFile()), moduleDir / "Tarnel.log");
}

TEST_F(ConfigFixture, LanguageFromTheEnvironmentWhenLangIdIsZero)
{
    struct Case {
        const char* ini;
        const char* lang;
        int index;
        uint16_t langId;
    };
    const Case cases[] = {
        {"[Global]\nLangID=65536\n", "cs_CZ.UTF-8", 1, 0x0405},
        {"[Global]\nLangID=0\n", "sk_SK.UTF-8", 2, 0x041B},
        {"[Global]\n", "de_DE.UTF-8", 0, 1033},
        {"[Global]\n", "C", 0, 1033},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.lang);
        ScopedEnv lang("LANG", tc.lang);
        ScopedEnv messages("LC_MESSAGES", nullptr);
        moduleDir.Write("Tarnel.ini", tc.ini);
        ConfigGlobal global;
        global.Load(module.Handle());
        EXPECT_EQ(global.GetLanguage(), tc.index);
        EXPECT_EQ(global.GetLangID(), tc.langId);
    }
}

TEST(IniFile, LongValuesAreCutAndBoundsHold)
{
    IniFile ini;
    ini.Parse("[S]\nK=" + std::string(1000, 'a') + "\n");
    EXPECT_EQ(ini.GetString("S", "K", "").size(), IniFile::kMaxValueLength);
    EXPECT_EQ(IniFile::ParseProfileInt(" -12x"), -12);
    EXPECT_EQ(IniFile::ParseProfileInt("4294967297"), 1) << "wraps at 32 bits";
    EXPECT_EQ(IniFile::ParseProfileInt("0x10"), 0);
}

TEST(CoreTextConv, ConversionsFollowTheirBufferRules)
{
    EXPECT_EQ(Utf8ToWideN("ab\0cd", 5), L"ab");
    EXPECT_EQ(Utf8ToWideN(nullptr, 3), L"");
    EXPECT_EQ(Utf8ToWide("P\xC5\x99\xC3\xADklad"), L"P\u0159\u00EDklad");
    char buffer[4] = "xyz";
    EXPECT_EQ(WideToUtf8(L"\u0159", buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "\xC5\x99");
    EXPECT_EQ(WideToUtf8(L"abcd", buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
    char cp[16] = "untouched";
    CodePageToUtf8(1250, nullptr, -1, cp, sizeof cp);
    EXPECT_STREQ(cp, "untouched");
    CodePageToUtf8(1250, "\xE8", 1, cp, sizeof cp);
    EXPECT_STREQ(cp, "\xC4\x8D");
    EXPECT_EQ(CharsetToWide("\xE8" "a", 0, "CP1250"), L"\u010Da");
    EXPECT_EQ(CharsetToWide("", 0, "CP1250"), L"");
}
