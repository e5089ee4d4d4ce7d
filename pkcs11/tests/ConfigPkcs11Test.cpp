// The [Pkcs11] section: defaults and the reading of each key.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "pkcs11/ConfigPkcs11.h"
#include "testsupport/OpenSslCli.h"

using Tarnel::Pkcs11::ConfigPkcs11;

namespace {

ConfigPkcs11 LoadWith(const std::string& section)
{
    static const TestSupport::TempDir programData;
    const std::string& root = programData.Path();
    std::system(("mkdir -p '" + root + "/Qel Tarnel'").c_str());
    std::ofstream(root + "/Qel Tarnel/Tarnel.ini") << "[Pkcs11]\n" << section << "\n";
    setenv("QEL_PROGRAMDATA", root.c_str(), 1);
    ConfigPkcs11 config;
    config.Load(nullptr);
    return config;
}

} // namespace

TEST(ConfigPkcs11, DefaultsWithoutKeys)
{
    const ConfigPkcs11 config = LoadWith("");
    EXPECT_EQ(config.GetLogLevelPkcs11(), 0);
    EXPECT_EQ(config.GetLogLevelCore(), 0);
    EXPECT_FALSE(config.GetEzqMode());
    EXPECT_TRUE(config.GetProtectAuthPath());
    EXPECT_EQ(config.GetSignatureKeyType(), 0);
    EXPECT_TRUE(config.GetEsignErrorDialog());
    EXPECT_FALSE(config.GetEnableEsignPinCache());
}

TEST(ConfigPkcs11, ValuesAsEachKeyReadsThem)
{
    struct Row {
        const char* line;
        bool (*check)(const ConfigPkcs11&);
    };
    const Row rows[] = {
        {"LogLevelPkcs11=3", [](const ConfigPkcs11& c) { return c.GetLogLevelPkcs11() == 3; }},
        {"LogLevelCore=2", [](const ConfigPkcs11& c) { return c.GetLogLevelCore() == 2; }},
        {"EzqMode=1", [](const ConfigPkcs11& c) { return c.GetEzqMode(); }},
        {"EzqMode=2", [](const ConfigPkcs11& c) { return !c.GetEzqMode(); }},
        {"ProtectAuthPath=2", [](const ConfigPkcs11& c) { return !c.GetProtectAuthPath(); }},
        {"ProtectAuthPath=0", [](const ConfigPkcs11& c) { return !c.GetProtectAuthPath(); }},
        {"SignatureKeyType=2", [](const ConfigPkcs11& c) { return c.GetSignatureKeyType() == 2; }},
        {"SignatureKeyType=6", [](const ConfigPkcs11& c) { return c.GetSignatureKeyType() == 6; }},
        {"SignatureKeyType=5", [](const ConfigPkcs11& c) { return c.GetSignatureKeyType() == 0; }},
        {"EsignErrorDialog=0", [](const ConfigPkcs11& c) { return !c.GetEsignErrorDialog(); }},
        {"EnableEsignPinCache=7", [](const ConfigPkcs11& c) { return c.GetEnableEsignPinCache(); }},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(row.check(LoadWith(row.line))) << row.line;
}
