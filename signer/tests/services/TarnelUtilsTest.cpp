/*
 * Checks name rules for minidriver files, providers and cards, then the installed checks and the
 * card operations when no minidriver is loaded. The name tests are pure string comparisons. The
 * installed test steers the lookup through QEL_SYSTEMFOLDER and temporary files, so it must clear
 * that variable at its end. The last test expects three ways of failing: false, an error code and
 * an exception.
 */
#include "signer/services/MinidriverLink.h"
#include "signer/services/TarnelUtils.h"

#include "testsupport/OpenSslCli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kBaseCsp = "Microsoft Base Smart Card Crypto Provider";

TEST(TarnelUtilsTest, MinidriverFileNames) {
    // The match is on the last path component and is case-sensitive. The name must start with the
    // library name, may carry a suffix such as _64, and must end in a literal .so. The Xso case
    // would pass if the dot were an unescaped pattern character.
    struct Case {
        const char* path;
        bool matches;
    } cases[] = {
        {"/usr/lib/libQelTarnelMinidriver.so", true},
        {"/opt/qel/lib/libQelTarnelMinidriver_64.so", true},
        {"libQelTarnelMinidriver.so", true},
        {"/opt/qel/lib/libqeltarnelminidriver_64.so", false},
        {"/usr/lib/libQelTarnelMinidriverd.so", false},
        {"/usr/lib/libQelTarnelMinidriver.so.1", false},
        {"/usr/lib/libQelTarnelMinidriverXso", false},
        {"/usr/lib/libQelTarnelMinidriver.so/libother.so", false},
        {"/usr/lib/xlibQelTarnelMinidriver.so", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MinidriverLink::IsMinidriverFile(c.path), c.matches) << c.path;
}

TEST(TarnelUtilsTest, ProvidersAndCards) {
    EXPECT_TRUE(TarnelUtils::IsTarnelProviderName("TARNELCSP", "any card"));
    EXPECT_TRUE(TarnelUtils::IsTarnelProviderName(kBaseCsp, "Qel Starcos 3"));
    // The provider name is compared without regard to case, while the card name just below must
    // match exactly: "qel starcos 3" is refused.
    EXPECT_TRUE(TarnelUtils::IsTarnelProviderName("microsoft base smart card crypto provider", "G&D Starcos 3.0"));
    EXPECT_FALSE(TarnelUtils::IsTarnelProviderName(kBaseCsp, "qel starcos 3"));
    EXPECT_FALSE(TarnelUtils::IsTarnelProviderName(kBaseCsp, "Other Card"));
    EXPECT_FALSE(TarnelUtils::IsTarnelProviderName("Other CSP", "Qel Starcos 3"));

    EXPECT_TRUE(TarnelUtils::IsTarnelProvider(TCryptProvider("TarnelCSP", 1), ""));
    // The same name with type 24 is refused, so the name alone does not decide.
    EXPECT_FALSE(TarnelUtils::IsTarnelProvider(TCryptProvider("TarnelCSP", 24), ""));
    EXPECT_TRUE(TarnelUtils::IsMinidriverCardProvider(TCryptProvider(kBaseCsp, 1), "Qel Starcos 3.7 eSign"));
    // Without the trailing eSign the card is no minidriver card, even under the base provider.
    EXPECT_FALSE(TarnelUtils::IsMinidriverCardProvider(TCryptProvider(kBaseCsp, 1), "Qel Starcos 3.7"));
    EXPECT_FALSE(TarnelUtils::IsMinidriverCardProvider(TCryptProvider("TarnelCSP", 1), "Qel Starcos 3 eSign"));
}

TEST(TarnelUtilsTest, InstalledWhenTheFileIsInTheSystemFolder) {
    TestSupport::TempDir folder;
    setenv("QEL_SYSTEMFOLDER", folder.Path().c_str(), 1);
    EXPECT_FALSE(TarnelUtils::IsMinidriverInstalled());
    EXPECT_FALSE(TarnelUtils::IsTarnelCspInstalled());
    TestSupport::WriteText(folder / "libQelTarnelMinidriver_64.so", "");
    TestSupport::WriteText(folder / "libTarnelCsp.so", "");
    EXPECT_TRUE(TarnelUtils::IsMinidriverInstalled());
    EXPECT_TRUE(TarnelUtils::IsTarnelCspInstalled());
    // The folder is looked up anew by each call: pointing the variable at a folder that does not
    // exist turns the answer back to false.
    setenv("QEL_SYSTEMFOLDER", (folder / "gone").c_str(), 1);
    EXPECT_FALSE(TarnelUtils::IsMinidriverInstalled());
    unsetenv("QEL_SYSTEMFOLDER");
}

// This program has no minidriver loaded, and the bridge never loads one.
TEST(TarnelUtilsTest, WithoutTheMinidriverInTheProcessEveryCardOperationFails) {
    const std::vector<uint8_t> der{0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_FALSE(TarnelUtils::ImportCACertificate("Reader 00 00", der, false));
    EXPECT_FALSE(TarnelUtils::ImportCACertificate("Reader 00 00", der, true));
    EXPECT_EQ(TarnelUtils::ImportCertificate("Reader 00 00", "container", 1, der), 0x80090020u);
    // Empty arguments fail before any search.
    EXPECT_FALSE(TarnelUtils::ImportCACertificate("Reader 00 00", {}, false));
    EXPECT_EQ(TarnelUtils::ImportCertificate("Reader 00 00", "", 1, der), 0x80090020u);
    EXPECT_EQ(TarnelUtils::ImportCertificate("Reader 00 00", "container", 1, {}), 0x80090020u);

    // Without a reader only the older CSP is told; nothing is raised.
    EXPECT_NO_THROW(TarnelUtils::ClearPinCache(""));
    try {
        // A return without an exception would reach ADD_FAILURE, so a silent success fails the
        // test too.
        TarnelUtils::ClearPinCache("Reader 00 00");
        ADD_FAILURE() << "no minidriver, yet no failure";
    } catch (const MinidriverLinkError& error) {
        EXPECT_STREQ(error.what(), "Minidriver not found in the current process");
    }
}

} // namespace
