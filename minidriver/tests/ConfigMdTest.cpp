// The [Minidriver] section: defaults, the tests of each key, the PIN-cache
// settings combined with their run-time values, and the PIN length limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ConfigMd.h"
#include "testsupport/OpenSslCli.h"

using namespace TarnelMinidriver;

namespace {

// A configuration loaded from a Tarnel.ini holding `section`.
std::unique_ptr<ConfigMd> Load(const std::string& section)
{
    // One folder serves every call in the process, so each call overwrites the Tarnel.ini of the
    // one before.
    static TestSupport::TempDir root;
    std::filesystem::create_directories(root / "Qel Tarnel");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it.
    std::ofstream(root / "Qel Tarnel/Tarnel.ini") << section;
    // Must be set before Load, which finds the folder through this variable.
    setenv("QEL_PROGRAMDATA", root.Path().c_str(), 1);
    auto config = std::make_unique<ConfigMd>();
    static int anchor = 0;
    config->Load(&anchor);
    return config;
}

} // namespace

TEST(ConfigMd, DefaultsWithoutTheSection)
{
    auto config = Load("[Global]\n");
    EXPECT_EQ(config->logLevel, 0);
    EXPECT_EQ(config->logLevelCore, 0);
    EXPECT_EQ(config->keyboardType, 2u);
    EXPECT_FALSE(config->keyboardSizeLarge);
    EXPECT_TRUE(config->progressDialog);
    EXPECT_TRUE(config->esignErrorDialog);
    EXPECT_FALSE(config->initPinPuk);
    EXPECT_EQ(config->pinCache.GetValidity(), 0);
    EXPECT_EQ(config->esignPinCache.GetValidity(), 0);
    EXPECT_TRUE(config->pinCache.GetConfirmCacheUse());
    EXPECT_FALSE(config->pinCache.GetRememberCheckedByDefault());
}

TEST(ConfigMd, EachKeyHasItsOwnTest)
{
    // Several values lie outside what their key takes, to show how each one falls back.
    // KeyboardType 7 gives the default 2 and the text "abc" gives 0. A 2 turns UseSystemPinDialog
    // and ProgressDialog off, yet ConfirmCacheUse=2 and RememberPinCheckedByDefault=5 count as on.
    auto config = Load("[Minidriver]\nLogLevel=4\nUseSystemPinDialog=2\nInitPinPuk=1\nKeyboardType=7\nKeyboardSize=2\n"
                       "ConfirmCacheUse=2\nConfirmEsignCacheUse=0\nRememberPinCheckedByDefault=5\n"
                       "PinCacheValidity=15\nPinCacheValidityEsign=60\nSignatureKeyType=abc\nProgressDialog=2\n");
    EXPECT_EQ(config->logLevel, 4);
    EXPECT_FALSE(config->useSystemPinDialog);
    EXPECT_TRUE(config->initPinPuk);
    EXPECT_EQ(config->keyboardType, 2u);
    EXPECT_TRUE(config->keyboardSizeLarge);
    EXPECT_FALSE(config->progressDialog);
    EXPECT_EQ(config->signatureKeyType, 0);
    EXPECT_TRUE(config->pinCache.GetConfirmCacheUse());
    EXPECT_FALSE(config->esignPinCache.GetConfirmCacheUse());
    EXPECT_TRUE(config->pinCache.GetRememberCheckedByDefault());
    // Validity is configured in minutes and returned in seconds: 15 * 60 = 900. The eSign cache is
    // capped at 30 minutes, so its 60 gives 1800 and not 3600.
    EXPECT_EQ(config->pinCache.GetValidity(), 900);
    EXPECT_EQ(config->esignPinCache.GetValidity(), 1800);
    EXPECT_FALSE(Load("[Minidriver]\nKeyboardSize=1\n")->keyboardSizeLarge);
}

TEST(ConfigMd, RunTimeValuesOnlyNarrowTheConfiguredOnes)
{
    auto config = Load("[Minidriver]\nPinCacheValidity=60\nRememberPinCheckedByDefault=1\nConfirmCacheUse=0\n");
    ConfigMd::PinCacheSettings& settings = config->pinCache;
    // The smaller of the two values wins: 10 against the configured 60 gives 600 seconds, and 100
    // falls back to the configured 3600.
    settings.SetRuntimeValidity(10);
    EXPECT_EQ(settings.GetValidity(), 600);
    settings.SetRuntimeValidity(100);
    EXPECT_EQ(settings.GetValidity(), 3600);
    // Disallowing hides the configured default without erasing it, so allowing it again brings the
    // ticked box back.
    settings.SetRememberAllowed(false);
    EXPECT_FALSE(settings.GetRememberCheckedByDefault());
    settings.SetRememberAllowed(true);
    EXPECT_TRUE(settings.GetRememberCheckedByDefault());
    EXPECT_FALSE(settings.GetConfirmCacheUse());
    // Forcing works towards more confirmation: it overrides the configured 0.
    settings.SetConfirmForced(true);
    EXPECT_TRUE(settings.GetConfirmCacheUse());
}

TEST(ConfigMd, PinLengthLimitsTakeFourToTwelve)
{
    // The values just outside 4 to 12 are refused, and a refused call leaves the minimum at 4.
    EXPECT_FALSE(SetMinPinLength(3));
    EXPECT_FALSE(SetMinPinLength(13));
    EXPECT_EQ(GetMinPinLength(), 4u);
    EXPECT_TRUE(SetMaxPukLength(8));
    EXPECT_EQ(GetMaxPukLength(), 8u);
    // The limits are set through free functions and not on a ConfigMd, so the 8 would outlast this
    // test. Setting 12 lifts it and also shows that the upper bound itself is accepted.
    EXPECT_TRUE(SetMaxPukLength(12));
}
