#include "platform/Registrar.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

using namespace qelwin;
using Removal = RegistrarKey::Removal;

namespace {

const char kClsid[] = "{1AE23F24-D3E4-4C57-8468-6618B9B8B70F}";

// A COM class: its ProgIDs and its class key below a CLSID key kept for others.
std::vector<RegistrarKey> ClassScript()
{
    RegistrarKey progId{"QelSign.QelSign.1.0", Removal::Plain, {{"", REG_SZ, "QelSign Class"}},
                        {{"CLSID", Removal::Plain, {{"", REG_SZ, kClsid}}, {}}}};
    RegistrarKey versionless{"QelSign.QelSign", Removal::Plain, {{"", REG_SZ, "QelSign Class"}},
                             {{"CLSID", Removal::Plain, {{"", REG_SZ, kClsid}}, {}},
                              {"CurVer", Removal::Plain, {{"", REG_SZ, "QelSign.QelSign.1.0"}}, {}}}};
    RegistrarKey server{"InprocServer32", Removal::Plain,
                        {{"", REG_SZ, "%MODULE%"}, {"ThreadingModel", REG_SZ, "Apartment"}}, {}};
    RegistrarKey classKey{kClsid, Removal::ForceRemove, {{"", REG_SZ, "QelSign Class"}},
                          {{"ProgID", Removal::Plain, {{"", REG_SZ, "QelSign.QelSign.1.0"}}, {}},
                           {"Programmable", Removal::ForceRemove, {}, {}},
                           server,
                           {"MiscStatus", Removal::Plain, {{"", REG_DWORD, "", 0x2001}}, {}}}};
    RegistrarKey clsid{"CLSID", Removal::NoRemove, {}, {classKey}};
    return {progId, versionless, clsid};
}

bool Exists(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

} // namespace

TEST(Registrar, RegisteringTwiceLeavesOneKeySetAndRemovalKeepsNoRemoveKeys)
{
    storagetest::Sandbox sandbox;
    const std::string file = sandbox / "pd/qel-registry/HKEY_CLASSES_ROOT.json";
    // Another class under CLSID, and a leftover inside ours.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000001}", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    RegistrarReplacements replacements{{"MODULE", "/usr/lib/qel/libQelSigner.so"}};
    ASSERT_EQ(ApplyRegistrar(HKEY_CLASSES_ROOT, ClassScript(), replacements, true), ERROR_SUCCESS);
    std::string once = storagetest::ReadText(file);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kClsid + "\\Stale").c_str(), 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(ApplyRegistrar(HKEY_CLASSES_ROOT, ClassScript(), replacements, true), ERROR_SUCCESS);
    EXPECT_EQ(storagetest::ReadText(file), once);

    char module[256] = {};
    DWORD size = sizeof(module);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (std::string("clsid\\") + kClsid + "\\InprocServer32").c_str(), 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(module), &size), 0);
    EXPECT_STREQ(module, "/usr/lib/qel/libQelSigner.so");
    RegCloseKey(key);

    ASSERT_EQ(ApplyRegistrar(HKEY_CLASSES_ROOT, ClassScript(), replacements, false), ERROR_SUCCESS);
    EXPECT_FALSE(Exists("QelSign.QelSign.1.0"));
    EXPECT_FALSE(Exists("QelSign.QelSign"));
    EXPECT_FALSE(Exists(std::string("CLSID\\") + kClsid));
    EXPECT_TRUE(Exists("CLSID"));
    EXPECT_TRUE(Exists("CLSID\\{00000000-0000-0000-0000-000000000001}"));
    // Removing what is not there is no failure.
    EXPECT_EQ(ApplyRegistrar(HKEY_CLASSES_ROOT, ClassScript(), replacements, false), ERROR_SUCCESS);
}

TEST(Registrar, ReplacementsAreFilledOrRefusedBeforeWriting)
{
    storagetest::Sandbox sandbox;
    std::vector<RegistrarKey> script = {
        {"AppID\\%APPID%", Removal::Plain, {{"Share", REG_SZ, "100%% %MODULE%"}}, {}}};
    EXPECT_EQ(ApplyRegistrar(HKEY_CLASSES_ROOT, script, {{"MODULE", "m"}}, true), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(Exists("AppID"));
    ASSERT_EQ(ApplyRegistrar(HKEY_CLASSES_ROOT, script, {{"MODULE", "m"}, {"APPID", "{A}"}}, true), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "AppID\\{A}", 0, KEY_READ, &key), ERROR_SUCCESS);
    char text[32] = {};
    DWORD size = sizeof(text);
    EXPECT_EQ(RegQueryValueExA(key, "Share", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), 0);
    EXPECT_STREQ(text, "100% m");
    RegCloseKey(key);
}
