// The inserted cards through pcsc-lite's daemon with the simulated card in
// a virtual reader (and an empty one), and the smart-card database of a
// private machine registry: an unknown ATR gives no card, a registered one
// a card of its CryptoAPI provider before that of its key storage provider.
#include "CardTypeRegistration.h"
#include "RecordingHost.h"

#include "Card/Card.h"
#include "pki2/CardIdentifierWin.h"

#include "cardsim/CardProfile.h"
#include "testsupport/OpenSslCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace QelPKI2Lib;

namespace {

// The card in the second reader: a 3.5 card.
std::vector<uint8_t> InsertedAtr()
{
    return CardSim::CardProfile::ForType(2).atr;
}

bool Contains(const std::wstring& text, const wchar_t* part)
{
    return text.find(part) != std::wstring::npos;
}

} // namespace

TEST(CardReadersPcscd, UnknownThenRegisteredCardType)
{
    TestSupport::TempDir dir;
    setenv("QEL_PROGRAMDATA", (dir / "programdata").c_str(), 1);
    Card card;
    // The daemon names each virtual reader (and the slots it adds) itself.
    const auto readers = card.GetListReaders();
    auto named = [&](const wchar_t* name) {
        return std::find_if(readers.begin(), readers.end(),
                            [name](const std::wstring& reader) { return Contains(reader, name); });
    };
    ASSERT_NE(named(L"Cardsim Empty Reader"), readers.end());
    ASSERT_NE(named(L"Cardsim Card Reader"), readers.end());
    const std::wstring cardReader = *named(L"Cardsim Card Reader");

    // Only another card's ATR is known: no card, a warning.
    PKI2Test::RegisterCardType("Other card", CardSim::CardProfile::ForType(1).atr, "Other CSP", nullptr);
    {
        PKI2Test::InstalledRecorder recorder;
        EXPECT_TRUE(card.GetInsertedCards(0).empty());
        const std::vector<std::wstring> lines = recorder.host.Texts();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::wstring& line) {
            return Contains(line, L"Card::GetCardByATR(): cardName for ATR: '") && Contains(line, L"' is empty!");
        }));
    }

    PKI2Test::RegisterCardType("Qel Test Card", InsertedAtr(), "Card CSP", "Card KSP");
    PKI2Test::ExpectCspThenKsp(card.GetInsertedCards(0), cardReader, L"Qel Test Card", InsertedAtr());
}
