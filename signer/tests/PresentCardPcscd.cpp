// The provider of a present card over a private pcscd: no reader at all,
// and a reader without a card.
#include <gtest/gtest.h>

#include "RegistrySandbox.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"

namespace {

uint32_t PresentCardCode() {
    RegistrySandbox sandbox;
    TResource::GetInstance()->SetLanguage(2);
    TSigner engine;
    std::string name = "kept";
    EXPECT_FALSE(engine.SetPresentCardCSP(name));
    EXPECT_EQ(name, "kept");
    return engine.GetLastErrorNumber();
}

TEST(PresentCard, NoReader) { EXPECT_EQ(PresentCardCode(), 5003u); }

TEST(PresentCard, EmptyReader) { EXPECT_EQ(PresentCardCode(), 5009u); }

} // namespace
