// The card-core object is asked for only on a module that is our own: our
// identity texts and the vendor entry point, both.
#include "FakeModuleFixture.h"

#include "certmgr/Exceptions.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/Card.h"
#include "certmgr/ext/InitMgrcExt.h"
#include "certmgr/extensions/CertReqStorage.h"
#include "certmgr/extensions/ContainerUtils.h"
#include "certmgr/extensions/PINUtils.h"
#include "certmgr/extensions/ReaderInfo.h"
#include "certmgr/extensions/starcos/AuditLog.h"
#include "certmgr/extensions/starcos/CardInfo.h"
#include "certmgr/extensions/starcos/SecureFileStorage.h"
#include "certmgr/extensions/starcos/TarnelAuthenticator.h"
#include "certmgr/extensions/starcos/TarnelBase.h"
#include "certmgr/extensions/starcos/WindowsCertificateStore.h"
#include "certmgr/extensions/starcos/WinlogonCertSetter.h"
#include "core/ReaderCardPair.h"

using namespace QelCertMgrc;
using Extensions::Starcos::TarnelBase;

class TarnelBaseTest : public FakeModuleFixture {};

TEST_F(TarnelBaseTest, OnlyOurOwnModuleIsAskedForThePair)
{
    const struct {
        const char* module;
        bool ourTexts;
        bool bound;
    } cases[] = {
        {QEL_FAKE_PAIR, true, true},
        {QEL_FAKE_PAIR, false, false},    // another maker with an entry point of that name
        {QEL_FAKE_NOVENDOR, true, false}, // our texts copied, no vendor entry points
        {QEL_FAKE_FULL, true, false},     // vendor entry points, but not this one
    };
    for (const auto& c : cases) {
        FakeScript* script = Script(c.module);
        if (c.ourTexts)
            MakeTarnel(script);
        AddSlot(script, "R", CKR_OK, "Token");
        {
            PKCS11Module module(Wide(c.module));
            module.Initialize();
            Reader* reader = module.GetReaders(true, false).at(0);
            TarnelBase* base = reader->GetOrCreateExtension<TarnelBase>();
            EXPECT_EQ(base != nullptr, c.bound) << c.module << " " << c.ourTexts;
            EXPECT_EQ(script->calls[FAKE_GET_READER_CARD_PAIR], 0u);
        }
        TearDown();
    }
}

TEST_F(TarnelBaseTest, ThePairIsHeldLockedAndFailuresAreMapped)
{
    FakeScript* script = Script(QEL_FAKE_PAIR);
    MakeTarnel(script);
    AddSlot(script, "R", CKR_OK, "Token");
    PKCS11Module module(Wide(QEL_FAKE_PAIR));
    module.Initialize();
    TarnelBase* base = module.GetReaders(true, false).at(0)->GetOrCreateExtension<TarnelBase>();
    ASSERT_NE(base, nullptr);

    Tarnel::Core::ReaderCardPair pair;
    script->readerCardPair = &pair;
    pair.Lock(); // as the module hands it out
    {
        auto held = base->GetReaderCardPair();
        EXPECT_EQ(held.get(), &pair);
        EXPECT_EQ(pair.LockDepth(), 1u);
    }
    EXPECT_EQ(pair.LockDepth(), 0u) << "released once by the holder";

    script->readerCardPair = nullptr;
    try {
        base->GetReaderCardPair();
        FAIL();
    } catch (const Exceptions::InternalError& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Unhandled return value of C_GetReaderCardPair");
    }
    script->forced[FAKE_GET_READER_CARD_PAIR] = CKR_TOKEN_NOT_PRESENT;
    EXPECT_THROW(base->GetReaderCardPair(), Exceptions::CardError);
}

// Every extension of the card core stands on the pair: a module that only
// copies our identity texts, or lacks the entry point, gets none of them,
// and is never asked for a pair.
TEST_F(TarnelBaseTest, AForeignModuleGetsNoCardCoreExtension)
{
    InitMgrcExt();
    const struct {
        const char* module;
        bool ourTexts;
    } cases[] = {{QEL_FAKE_NOVENDOR, true}, {QEL_FAKE_FULL, true}, {QEL_FAKE_PAIR, false}};
    for (const auto& c : cases) {
        FakeScript* script = Script(c.module);
        if (c.ourTexts)
            MakeTarnel(script);
        AddSlot(script, "R", CKR_OK, "Token");
        {
            PKCS11Module module(Wide(c.module));
            module.Initialize();
            Reader* reader = module.GetReaders(true, false).at(0);
            EXPECT_EQ(reader->GetExtension<Extensions::PINUtils>(), nullptr) << c.module;
            EXPECT_EQ(reader->GetExtension<Extensions::ReaderInfo>(), nullptr) << c.module;
            Card card(reader);
            using namespace Extensions::Starcos;
            EXPECT_EQ(card.GetExtension<Extensions::ContainerUtils>(), nullptr) << c.module;
            EXPECT_EQ(card.GetExtension<Extensions::CertReqStorage>(), nullptr) << c.module;
            EXPECT_EQ(card.GetOrCreateExtension<TarnelAuthenticator>(), nullptr) << c.module;
            EXPECT_EQ(card.GetOrCreateExtension<CardInfo>(), nullptr) << c.module;
            EXPECT_EQ(card.GetOrCreateExtension<SecureFileStorage>(), nullptr) << c.module;
            EXPECT_EQ(card.GetOrCreateExtension<AuditLog>(), nullptr) << c.module;
            EXPECT_EQ(card.GetOrCreateExtension<WindowsCertificateStore>(), nullptr) << c.module;
            EXPECT_EQ(card.GetOrCreateExtension<WinlogonCertSetter>(), nullptr) << c.module;
            EXPECT_EQ(script->calls[FAKE_GET_READER_CARD_PAIR], 0u) << c.module;
        }
        TearDown();
    }
}
