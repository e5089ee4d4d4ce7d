// Starting the card manager: from its recorded install folder only, with an
// argument vector, never through a shell.
#include "core/CardManagerLauncher.h"

#include "platform/Registry.h"
#include "testsupport/OpenSslCli.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace Tarnel::Core;

namespace {

// Used as a value name under the UpgradeCodes key; the data stored there is the package name that
// leads to the product key.
const char kUpgradeCode[] = "{A235EACF-628C-4142-A237-50BB705F8307}";
// Any installed package stands for the card manager's.
const char kPackage[] = "openssl";

// Creates the key or opens the existing one, so a second call with the same name replaces the
// value. A failed assertion leaves this helper alone, and the calling test goes on.
void SetMachineString(const std::string& subKey, const std::string& name, const std::string& value)
{
    qelwin::HKEY key = nullptr;
    ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0,
                                      qelwin::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              qelwin::ERROR_SUCCESS);
    // The size includes the terminating null that REG_SZ data carries: "openssl" is stored as 8
    // bytes.
    ASSERT_EQ(qelwin::RegSetValueExA(key, name.c_str(), 0, qelwin::REG_SZ,
                                     reinterpret_cast<const qelwin::BYTE*>(value.c_str()),
                                     static_cast<qelwin::DWORD>(value.size() + 1)),
              qelwin::ERROR_SUCCESS);
    qelwin::RegCloseKey(key);
}

class CardManagerLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument 1 replaces the value left by an earlier test, which pointed into the
        // folder of that test.
        setenv("QEL_PROGRAMDATA", (dir_ / "programdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        mkdir((dir_ / "install").c_str(), 0700);
        // The stand-in card manager writes each argument on a line of its own.
        TestSupport::WriteText(dir_ / "install/TarnelMgr",
                               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                               "mv \"$0.args.tmp\" \"$0.args\"\n");
        chmod((dir_ / "install/TarnelMgr").c_str(), 0700);
    }

    // Writes both steps of the lookup: upgrade code to package name, then package name to install
    // folder.
    void Install(const std::string& location)
    {
        SetMachineString("SOFTWARE\\Qel\\UpgradeCodes", kUpgradeCode, kPackage);
        SetMachineString(std::string("SOFTWARE\\Qel\\Products\\") + kPackage, "InstallLocation", location);
    }

    // The arguments the stand-in was started with; "<none>" when it did not
    // run within a few seconds.
    std::string ArgumentsSeen() const
    {
        // The script renames this file into place after writing it, so once it can be opened it is
        // complete.
        const std::string path = dir_ / "install/TarnelMgr.args";
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(path);
            if (in)
                return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "<none>";
    }

    TestSupport::TempDir dir_;
};

} // namespace

TEST_F(CardManagerLauncherTest, ReaderNameIsOneArgumentOfTheWizard)
{
    Install(dir_ / "install");
    EXPECT_EQ(GetTarnelMgrInstallLocation(), dir_ / "install");
    // A shell would act on the quotes, the semicolon and $(id). Getting the name back unchanged on
    // one line shows that it was passed as a single argument.
    const std::string reader = "Virtual \"Reader\" 0; touch x $(id)";
    ASSERT_TRUE(StartCertDelWizard(reader));
    EXPECT_EQ(ArgumentsSeen(), "--CertDelWizard\n" + reader + "\n");
}

TEST_F(CardManagerLauncherTest, WithoutReaderTheProgramGetsNoArguments)
{
    // The trailing slash must not keep the program from being found.
    Install(dir_ / "install/");
    ASSERT_TRUE(StartCertDelWizard(""));
    EXPECT_EQ(ArgumentsSeen(), "");
}

TEST_F(CardManagerLauncherTest, NothingStartsWithoutAnAbsoluteInstallFolder)
{
    EXPECT_EQ(GetTarnelMgrInstallLocation(), "");
    EXPECT_FALSE(StartCertDelWizard("Reader"));
    // An empty path, two relative ones, an absolute folder that does not exist, and a name of 300
    // characters, more than the 255 bytes a Linux file name can have.
    const std::string cases[] = {"", "install", "./install", dir_ / "missing", dir_.Path() + "/" + std::string(300, 'a')};
    for (const std::string& location : cases) {
        SCOPED_TRACE(location);
        Install(location);
        EXPECT_FALSE(StartCertDelWizard("Reader"));
    }
}
