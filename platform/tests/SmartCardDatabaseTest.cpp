// The smart-card database: card types match an ATR through their mask, in
// the database's order, and a database others may change is not read.
#include "platform/Registry.h"
#include "platform/SmartCardDatabase.h"

#include "StorageTestSupport.h"
#include "testsupport/RootSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qelwin;

namespace {

using Bytes = std::vector<uint8_t>;

// An empty mask writes no ATRMask value, which leaves a card that must match in every byte.
void Register(const std::string& card, const Bytes& atr, const Bytes& mask)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kSmartCardDatabaseKey) + "\\" + card).c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "ATR", 0, REG_BINARY, atr.data(), static_cast<DWORD>(atr.size())), 0);
    if (!mask.empty()) {
        ASSERT_EQ(RegSetValueExA(key, "ATRMask", 0, REG_BINARY, mask.data(), static_cast<DWORD>(mask.size())), 0);
    }
    RegCloseKey(key);
}

// Fills the ATR with zeros up to 36 bytes, so that lookups are tried with a padded buffer as well
// as with the bare bytes.
Bytes Padded(Bytes atr)
{
    atr.resize(36, 0);
    return atr;
}

TEST(SmartCardDatabase, CardTypesMatchThroughTheirMasks)
{
    if (TestSupport::SkipsWithoutRootSettings())
        return;
    storagetest::Sandbox sandbox;
    // Registered out of name order on purpose of the check below: A masked is expected before B
    // exact although it is written second.
    Register("B exact", {0x3B, 0x02, 0x11, 0x22}, {});
    // The zero mask byte leaves the last ATR byte open: 0x99 & 0x00 equals the stored 0x00, so 3B
    // 02 11 99 matches this card and neither of the others.
    Register("A masked", {0x3B, 0x02, 0x11, 0x00}, {0xFF, 0xFF, 0xFF, 0x00});
    Register("C other", {0x3B, 0x02, 0x11, 0x23}, {});
    const struct {
        Bytes atr;
        std::vector<std::wstring> cards;
    } kCases[] = {
        {Padded({0x3B, 0x02, 0x11, 0x22}), {L"A masked", L"B exact"}},
        {{0x3B, 0x02, 0x11, 0x22}, {L"A masked", L"B exact"}},
        {Padded({0x3B, 0x02, 0x11, 0x99}), {L"A masked"}},
        {Padded({0x3B, 0x02, 0x11, 0x23}), {L"A masked", L"C other"}},
        {Padded({0x3B, 0x02, 0x11, 0x22, 0x01}), {}}, // a longer ATR is another card
        {{0x3B, 0x02, 0x11}, {}},
    };
    // Padding must not change the result, but length still counts: a nonzero fifth byte or a
    // missing fourth one matches nothing, not even the masked card.
    for (const auto& c : kCases)
        EXPECT_EQ(SCardListCardsForAtr(c.atr), c.cards) << c.atr.size();
}

TEST(SmartCardDatabase, ADatabaseOthersMayChangeIsNotRead)
{
    storagetest::Sandbox sandbox;
    Register("Card", {0x3B, 0x00}, {});
    // Registering comes first because it creates the file whose mode is changed here. Mode 0666
    // lets group and others write, and the lookup must then return an empty list even for the
    // registered ATR.
    ASSERT_EQ(chmod((sandbox / "pd/qel-registry/HKEY_LOCAL_MACHINE.json").c_str(), 0666), 0);
    EXPECT_TRUE(SCardListCardsForAtr(Padded({0x3B, 0x00})).empty());
}

} // namespace
