// A card type of the smart-card database in the machine registry, as the
// card's installer writes it: its ATR and its CryptoAPI and key storage
// providers (null: none). When the run is not root's, nothing is written
// and the test is recorded as skipped (testsupport/RootSettings.h).
#pragma once

#include "pki2/CardIdentifierWin.h"
#include "platform/Registry.h"
#include "platform/SmartCardDatabase.h"
#include "testsupport/RootSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace PKI2Test {

inline void RegisterCardType(const std::string& card, const std::vector<uint8_t>& atr, const char* csp,
                             const char* ksp)
{
    if (TestSupport::SkipsWithoutRootSettings())
        return;
    qelwin::HKEY key = nullptr;
    const std::string path = std::string(qelwin::kSmartCardDatabaseKey) + "\\" + card;
    ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, qelwin::KEY_ALL_ACCESS,
                                      nullptr, &key, nullptr),
              0);
    ASSERT_EQ(qelwin::RegSetValueExA(key, "ATR", 0, qelwin::REG_BINARY, atr.data(),
                                     static_cast<qelwin::DWORD>(atr.size())),
              0);
    for (const auto& value :
         {std::make_pair("Crypto Provider", csp), std::make_pair("Smart Card Key Storage Provider", ksp)}) {
        if (value.second != nullptr) {
            ASSERT_EQ(qelwin::RegSetValueExA(key, value.first, 0, qelwin::REG_SZ,
                                             reinterpret_cast<const qelwin::BYTE*>(value.second),
                                             static_cast<qelwin::DWORD>(std::strlen(value.second) + 1)),
                      0);
        }
    }
    qelwin::RegCloseKey(key);
}

// The two identifiers of a card type with both providers: the CryptoAPI
// provider's first, each in the reader, with the card's ATR in 36 bytes.
template <typename Cards>
void ExpectCspThenKsp(const Cards& cards, const std::wstring& reader, const std::wstring& cardName,
                      const std::vector<uint8_t>& atr)
{
    ASSERT_EQ(cards.size(), 2u);
    const std::wstring providers[] = {L"Card CSP", L"Card KSP"};
    for (size_t i = 0; i < 2; ++i) {
        const auto* win = dynamic_cast<const QelPKI2Lib::CardIdentifierWin*>(cards[i].get());
        ASSERT_NE(win, nullptr);
        EXPECT_EQ(win->GetProviderName(), providers[i]);
        EXPECT_EQ(win->GetReaderName(), reader);
        EXPECT_EQ(win->GetCardName(), cardName);
        ASSERT_EQ(win->GetAtr().size(), 36u);
        EXPECT_TRUE(std::equal(atr.begin(), atr.end(), win->GetAtr().begin()));
    }
}

} // namespace PKI2Test
