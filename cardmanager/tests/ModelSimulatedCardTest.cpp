// The card information object over our module on the simulated Starcos 3.7
// card behind a private pcscd (run by the pcscd test only): the PIN's
// attempt counts from the card, and a wrong PIN seen at the next refresh.
#include "SimulatedCardSettings.h"
#include "PinWindows.h"

#include "model/CCardInfo.h"
#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"

#include "certmgr/Reader.h"
#include "certmgr/ext/InitMgrcExt.h"
#include "testsupport/Spawn.h"

#include <QSignalSpy>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class ModelSimulatedCardTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        if (CardSimEnv("CARDSIM_READER_1").empty())
            GTEST_SKIP() << "runs in the pcscd test";
        WriteIni(SimulatedCardCoreSettings() + "[Pkcs11]\nProtectAuthPath=0\n");
        QelCertMgrc::InitMgrcExt();
        facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
        const std::string module = QEL_PKCS11_MODULE;
        facade_->loadModule(std::wstring(module.begin(), module.end()));
        const std::string wanted = CardSimEnv("CARDSIM_READER_1");
        auto& readers = facade_->GetReaders(true, true);
        for (size_t i = 0; i < readers.size(); ++i) {
            const std::string description =
                QString::fromStdWString(readers[i]->GetSlotInfo().description).toStdString();
            if (description.rfind(wanted, 0) == 0 && readers[i]->IsCardPresent()) {
                ASSERT_TRUE(facade_->setReader(static_cast<int>(i)));
                slot_ = description;
                break;
            }
        }
        ASSERT_NE(nullptr, facade_->getCard());
        info_ = std::make_unique<CCardInfo>();
        info_->setFacade(facade_.get());
    }
    void TearDown() override
    {
        info_.reset();
        facade_.reset();
        QmlShellFixture::TearDown();
    }

    void Update()
    {
        QSignalSpy read(info_.get(), &CCardInfo::statusRead);
        info_->updateStatus();
        ASSERT_TRUE(WaitFor([&] { return read.count() == 1; }));
    }
    // pkcs11-tool over our module logging in with `pin`; its exit status.
    int ToolLogin(const std::string& pin)
    {
        // In a sanitizer build the tool loads the instrumented module only
        // with the sanitizers' runtime loaded first.
        std::vector<std::string> argv{"/usr/bin/env"};
        const std::string preload = CardSimEnv("PKCS11_TEST_PRELOAD");
        if (!preload.empty()) {
            argv.push_back("LD_PRELOAD=" + preload);
            argv.push_back("ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0");
        }
        for (const std::string& arg : {std::string("/usr/bin/pkcs11-tool"), std::string("--module"),
                                       std::string(QEL_PKCS11_MODULE), std::string("--slot-description"), slot_,
                                       std::string("--login"), std::string("--pin"), pin,
                                       std::string("--list-objects")})
            argv.push_back(arg);
        return TestSupport::WaitExitStatus(TestSupport::Spawn(argv));
    }

    std::string slot_;
    std::unique_ptr<PKCS11Interface> facade_;
    std::unique_ptr<CCardInfo> info_;
};

TEST_F(ModelSimulatedCardTest, AttemptCountsFollowAWrongPin)
{
    Update();
    EXPECT_EQ(QStringLiteral("OK, remaining attempts: 3 / 3"), info_->PINStatus());
    EXPECT_FALSE(info_->PINBlocked());
    EXPECT_TRUE(info_->hasSecureFileStorage());

    // A wrong PIN, entered through the card's own PIN window.
    int result = -1;
    ASSERT_TRUE(RunAnswering(info_->worker(), [&] { result = facade_->login(); }, {QStringLiteral("999999")}));
    EXPECT_EQ(PKCS11Interface::WrongPin, result);
    QSignalSpy pinChanged(info_.get(), &CCardInfo::PINStatusChanged);
    Update();
    EXPECT_EQ(QStringLiteral("OK, remaining attempts: 2 / 3"), info_->PINStatus());
    EXPECT_EQ(1, pinChanged.count());
    // The right PIN fills the count again.
    EXPECT_EQ(0, ToolLogin("123456"));
    RunAnswering(info_->worker(), [&] { facade_->logout(); });
}

} // namespace
