// Tests on the simulated Starcos 3.7 card of the minidriver tests whose card
// type is in the smart-card database, as the card's installer writes it: the
// smart-card providers, over our PKCS#11 module, then know the card for one
// the authority's minidriver serves.
#pragma once

#include "CardTypeRegistration.h"

#include <cardsim/CardProfile.h>
#include <platform/Registry.h>
#include <platform/SmartCardDatabase.h>
#include <testsupport/CardKeyStorage.h>

#include <gtest/gtest.h>

#include <string>

class MinidriverCardTypeTest : public ::testing::Test {
protected:
    static constexpr const char* kCardType = "Qel Starcos 3.7 eSign";

    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(QEL_PKCS11_MODULE));
        PKI2Test::RegisterCardType(kCardType, CardSim::CardProfile::ForType(4).atr,
                                   "Microsoft Base Smart Card Crypto Provider",
                                   "Microsoft Smart Card Key Storage Provider");
    }
    void TearDown() override
    {
        qelwin::RegDeleteKeyA(qelwin::HKEY_LOCAL_MACHINE,
                              (std::string(qelwin::kSmartCardDatabaseKey) + "\\" + kCardType).c_str());
    }
};
