// Starting the card manager: from its recorded install folder only, with an
// argument vector, never through a shell.
#include "platform/CardManagerLauncher.h"

#include "testsupport/CardManagerStandIn.h"
#include "testsupport/OpenSslCli.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qelwin;

namespace {

class CardManagerLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The final 1 overwrites a value left by the test before, so each test gets paths below
        // its own dir_.
        setenv("QEL_PROGRAMDATA", (dir_ / "programdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }

    void Install(const std::string& location) { ASSERT_TRUE(TestSupport::CardManagerStandIn::Register(location)); }
    std::string ArgumentsSeen() const { return standIn_.ArgumentsSeen(); }

    // Declared before standIn_, whose initialiser uses it and which is destroyed first.
    TestSupport::TempDir dir_;
    TestSupport::CardManagerStandIn standIn_{dir_ / "install"};
};

} // namespace

TEST_F(CardManagerLauncherTest, ReaderNameIsOneArgumentOfTheWizard)
{
    Install(dir_ / "install");
    EXPECT_EQ(GetTarnelMgrInstallLocation(), dir_ / "install");
    // Through a shell the quotes, the semicolon and $(id) would split or change this name; here it
    // must arrive unchanged as the one line after the switch.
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
    // Empty, relative and missing folders, and last a name of 300 characters, longer than the 255
    // bytes common Linux file systems allow.
    const std::string cases[] = {"", "install", "./install", dir_ / "missing", dir_.Path() + "/" + std::string(300, 'a')};
    for (const std::string& location : cases) {
        SCOPED_TRACE(location);
        Install(location);
        EXPECT_FALSE(StartCertDelWizard("Reader"));
    }
}
