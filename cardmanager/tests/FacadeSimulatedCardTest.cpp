// The card facade over our module on the simulated card behind a private
// pcscd: the reader chosen by name, and a login that is refused, cancelled
// and then accepted through the PIN window.
#include "PinWindows.h"

#include "workers/PKCS11Interface.h"

#include "certmgr/Reader.h"

#include <cstdlib>
#include <memory>

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

class FacadeSimulatedCardTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        if (Env("CARDSIM_READER_1").empty())
            GTEST_SKIP() << "runs in the pcscd test";
        WriteIni("[Core]\nConnectTimeout=10000\nEsign35StaticMacKey=" + Env("CARDSIM_ESIGN_MAC_KEY") +
                 "\nEsign35StaticEncKey=" + Env("CARDSIM_ESIGN_ENC_KEY") + "\nStarcos37StaticMacKey=" +
                 Env("CARDSIM_37_MAC_KEY") + "\nStarcos37StaticEncKey=" + Env("CARDSIM_37_ENC_KEY") +
                 "\nTerminalSerialNumber=" + Env("CARDSIM_SN_IFD") + "\n");
        thread_ = std::make_unique<RequestThread>();
        facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
        const std::string module = QEL_PKCS11_MODULE;
        facade_->loadModule(std::wstring(module.begin(), module.end()));
    }
    void TearDown() override
    {
        facade_.reset();
        thread_.reset();
        QmlShellFixture::TearDown();
    }

    std::unique_ptr<RequestThread> thread_;
    std::unique_ptr<PKCS11Interface> facade_;
};

TEST_F(FacadeSimulatedCardTest, LoginRefusedCancelledAndAccepted)
{
    const std::string wanted = Env("CARDSIM_READER_1");
    int index = -1;
    auto& readers = facade_->GetReaders(true, true);
    for (size_t i = 0; i < readers.size(); ++i) {
        const std::string description = QString::fromStdWString(readers[i]->GetSlotInfo().description).toStdString();
        if (description.rfind(wanted, 0) == 0 && readers[i]->IsCardPresent())
            index = static_cast<int>(i);
    }
    ASSERT_GE(index, 0) << "no reader " << wanted;
    ASSERT_TRUE(facade_->setReader(index));
    ASSERT_NE(nullptr, facade_->getCard());

    struct Case {
        const char* name;
        QString pin;
        int result;
    };
    const std::vector<Case> cases = {
        {"wrong PIN", QStringLiteral("111111"), PKCS11Interface::WrongPin},
        {"cancelled", QString(), PKCS11Interface::Cancelled},
        {"right PIN", QStringLiteral("123456"), PKCS11Interface::LoggedIn},
    };
    for (const Case& c : cases) {
        int result = -1;
        ASSERT_TRUE(RunAnswering(*thread_, [&] { result = facade_->login(); }, {c.pin})) << c.name;
        EXPECT_EQ(c.result, result) << c.name;
    }
    RunAnswering(*thread_, [&] { facade_->logout(); });
}

} // namespace
