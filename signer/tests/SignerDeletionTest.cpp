// Certificate deletion's refusals and the system certificate manager.
#include <gtest/gtest.h>

#include "RegistrySandbox.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"

namespace {

TEST(SignerDeletion, RefusalsAndTheManager) {
    RegistrySandbox sandbox;
    TResource::GetInstance()->SetLanguage(2);
    TSigner engine;
    struct Case {
        std::string provider;
        std::string container;
        uint32_t code;
    };
    const Case cases[] = {{"", "*", 30},
                          {"Qel Kelvra CSP v1.0", "", 30},
                          {"Microsoft Base Smart Card Crypto Provider", "*", 8003},
                          {"qel kelvra csp v1.0", "*", 8003}};
    for (const Case& c : cases) {
        uint32_t count = 7;
        EXPECT_FALSE(engine.DeleteCerts(c.provider, c.container, count)) << c.provider;
        EXPECT_EQ(engine.GetLastErrorNumber(), c.code) << c.provider;
        EXPECT_EQ(count, 0u);
    }
    EXPECT_EQ(engine.GetLastErrorStr(), "This function is not supported.");
    EXPECT_FALSE(engine.ShowCertManager());
    EXPECT_EQ(engine.GetLastErrorNumber(), 9u);
    EXPECT_EQ(engine.GetLastErrorStr(), "System does not support a required graphical interface.");
}

} // namespace
