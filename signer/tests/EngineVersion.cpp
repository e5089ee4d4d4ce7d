// The engine's version and about text come from the version note of the
// module it runs in: this program's, product version 5.6.7.8.
#include <gtest/gtest.h>

#include "RegistrySandbox.h"
#include "signer/TSigner.h"

TEST(SignerEngineVersion, FromTheModulesNote) {
    RegistrySandbox sandbox;
    EXPECT_EQ(TSigner::GetVersionNumber(1), 5u);
    EXPECT_EQ(TSigner::GetVersionNumber(0), 6u);
    TSigner engine;
    std::string about;
    engine.About(about);
    EXPECT_EQ(about.rfind("QelSigner 5.6.7.8 (built ", 0), 0u) << about;
}
