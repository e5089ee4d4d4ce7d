// The inserted cards over PC/SC (simulated readers in the test's process)
// and the smart-card database of a private machine registry: card types by
// ATR, their CryptoAPI and key storage providers, and a provider's cards.
#include "CardTypeRegistration.h"
#include "RecordingHost.h"

#include "Card/Card.h"
#include "pki2/CardIdentifierWin.h"
#include "pki2/ProviderCSP.h"
#include "pki2/ProviderManagerImplWin.h"
#include "pki2/QelPKI2Exception.h"

#include "cardsim/CardProfile.h"
#include "platform/Registry.h"
#include "platform/SmartCardDatabase.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SimulatedReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace QelPKI2Lib;

namespace {

using Bytes = std::vector<uint8_t>;

// Each case starts with no reader: it registers card types, adds readers and inserts cards in
// m_readers, which stands in as the PC/SC interface while the case runs. The code under test then
// sees just what the case set up.
class CardReadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip recorded here makes GoogleTest leave out the test body, but TearDown still runs,
        // which is harmless because it only resets the interface.
        if (TestSupport::SkipsWithoutRootSettings()) // the cases plant card types
            return;
        setenv("QEL_PROGRAMDATA", (m_dir / "programdata").c_str(), 1);
        // The interface is kept as a pointer to a member of this fixture, so TearDown must take it
        // back before m_readers is destroyed.
        Tarnel::Core::SetSCardInterface(&m_readers);
    }
    void TearDown() override { Tarnel::Core::SetSCardInterface(nullptr); }

    // A null csp or ksp leaves that provider's value out of the registry entry.
    static void Register(const std::string& card, const Bytes& atr, const char* csp, const char* ksp)
    {
        PKI2Test::RegisterCardType(card, atr, csp, ksp);
    }
    static Bytes AtrOf(int type) { return CardSim::CardProfile::ForType(type).atr; }
    // The reader is a zero-based index in the order of the AddReader calls, and that reader must
    // have been added before. The type picks the profile, and so the ATR that AtrOf(type) gives
    // for Register.
    void InsertCard(size_t reader, int type)
    {
        CardSim::CardState state;
        state.profile = CardSim::CardProfile::ForType(type);
        // The card gets a root folder with nothing in it: these cases need only its ATR and its
        // presence.
        state.mf = std::make_unique<CardSim::CardFile>();
        state.mf->kind = CardSim::FileKind::Df;
        m_readers.Insert(reader, std::move(state));
    }

    TestSupport::TempDir m_dir;
    TestSupport::SimulatedReaders m_readers;
};

TEST_F(CardReadersTest, NoReaderIsAnError)
{
    try {
        Card().GetInsertedCards(0);
        // This records the failure without throwing, so the provider check below still runs.
        ADD_FAILURE() << "no exception";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 206);
        EXPECT_EQ(e.GetErrorMessage(), L"SCardListReaders(): Cannot find a smart card reader.");
    }
    // A provider lists no card then, and raises nothing.
    ProviderCSP provider(qelwin::PROV_RSA_FULL, L"Card CSP");
    EXPECT_TRUE(provider.GetCards(IProvider::WString()).empty());
}

TEST_F(CardReadersTest, CardWithBothProvidersGivesTwoIdentifiersCspFirst)
{
    Register("Qel Test Card", AtrOf(1), "Card CSP", "Card KSP");
    m_readers.AddReader("Reader A");
    m_readers.AddReader("Reader B");
    // The first 1 is the reader index, Reader B, and the second the card type registered above.
    InsertCard(1, 1);
    Card card;
    EXPECT_EQ(card.GetListReaders(), (qelstd::QelVector<Card::WString>{L"Reader A", L"Reader B"}));
    const auto cards = card.GetInsertedCards(0);
    PKI2Test::ExpectCspThenKsp(cards, L"Reader B", L"Qel Test Card", AtrOf(1));
    for (const auto& found : cards) {
        const auto* win = dynamic_cast<const CardIdentifierWin*>(found.get());
        ASSERT_NE(win, nullptr);
        EXPECT_TRUE(win->IsCardPresent());
        // Identifiers that come from Card belong to no provider; those from ProviderCSP below
        // point back to it.
        EXPECT_EQ(win->GetProvider(), nullptr);
        // The ATR is padded with zero bytes.
        EXPECT_TRUE(std::all_of(win->GetAtr().begin() + static_cast<std::ptrdiff_t>(AtrOf(1).size()),
                                win->GetAtr().end(), [](unsigned char b) { return b == 0; }));
    }

    // The CryptoAPI provider of that name keeps its card and serves it.
    ProviderCSP provider(qelwin::PROV_RSA_FULL, L"Card CSP");
    auto own = provider.GetCards(IProvider::WString());
    // One card, not two: the identifier of Card KSP is left out, as its provider name differs.
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]->GetProvider(), &provider);
    EXPECT_EQ(provider.GetCards(L"Reader B").size(), 1u);
    EXPECT_TRUE(provider.GetCards(L"Reader A").empty());
}

// The database knows only type 2 while the reader holds type 1, so the lookup by ATR finds no
// name.
TEST_F(CardReadersTest, UnknownAtrGivesNoCardAndAWarning)
{
    Register("Other card", AtrOf(2), "Other CSP", nullptr);
    m_readers.AddReader("Reader A");
    InsertCard(0, 1);
    // The recorder has to be in place before the lookup, or the warning would be missed.
    PKI2Test::InstalledRecorder recorder;
    EXPECT_TRUE(Card().GetInsertedCards(0).empty());
    const std::vector<std::wstring> lines = recorder.host.Texts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::wstring& line) {
        // Only the text around the ATR is compared, so the way the ATR is printed is left open.
        return line.find(L"Card::GetCardByATR(): cardName for ATR: '") != std::wstring::npos &&
               line.find(L"' is empty!") != std::wstring::npos;
    }));
}

TEST_F(CardReadersTest, OnlyAKeyStorageProviderGivesOneIdentifier)
{
    // Without a CSP the card yields one identifier instead of two.
    Register("KSP only", AtrOf(1), nullptr, "Card KSP");
    m_readers.AddReader("Reader A");
    InsertCard(0, 1);
    const auto cards = Card().GetInsertedCards(0);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]->GetProviderName(), L"Card KSP");
}

TEST_F(CardReadersTest, FoundCardsArePrintedPerProvider)
{
    Register("Qel Test Card", AtrOf(1), "Card CSP", "Card KSP");
    m_readers.AddReader("Reader A");
    // The manager is made while the reader is still empty; the second print shows that it looks at
    // the readers anew on each call.
    ProviderManagerImplWin windows;
    testing::internal::CaptureStdout();
    windows.printFoundCards();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    InsertCard(0, 1);
    // GetCapturedStdout ended the first capture, so a new one is needed.
    testing::internal::CaptureStdout();
    windows.printFoundCards();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\t card: Qel Test Card\n\t reader: Reader A\n\t provider: Card CSP\n"
              "\n\t card: Qel Test Card\n\t reader: Reader A\n\t provider: Card KSP\n");
}

} // namespace
