// A PEM key imported through the model (file, password window, worker)
// leaves neither the password nor the key's secret components in memory
// given back: a program of its own, whose global operator delete searches
// every block given back for them first. OpenSSL starts as the card
// manager starts it: its PEM reader gives back copies of the key that only
// its wiping allocator overwrites.
#include "../PinWindows.h"
#include "../SoftHsmFacade.h"

#include "model/CContainer.h"
#include "model/CModel.h"
#include "workers/PKCS11Interface.h"

#include "common/QelX509Ext.h"
#include "testsupport/FreedMemoryWatch.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SoftHsm.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>

namespace {

using TestSupport::FreedMemoryWatch;

// Before OpenSSL's first allocation, as the program's start.
const bool kOpenSslStarted = [] {
    QEL_OpenSSL_Crypto_Startup();
    return true;
}();

class PemKeyImportFreedMemoryTest : public QmlShellFixture {};

QQuickWindow* PasswordWindow()
{
    QQuickWindow* window = nullptr;
    WaitFor([&window] {
        for (QWindow* shown : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(shown);
            if (quick && quick->isVisible() && quick->metaObject()->indexOfSignal("givenPassword(QString)") >= 0)
                window = quick;
        }
        return window != nullptr;
    });
    return window;
}

std::vector<std::vector<uint8_t>> SecretComponents(const std::string& path)
{
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "r"), std::fclose);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        file ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    std::vector<std::vector<uint8_t>> secrets;
    for (const char* name : {OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2}) {
        BIGNUM* number = nullptr;
        if (!key || EVP_PKEY_get_bn_param(key.get(), name, &number) != 1)
            return {};
        std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(number)));
        BN_bn2bin(number, bytes.data());
        BN_clear_free(number);
        secrets.push_back(bytes);
    }
    return secrets;
}

TEST_F(PemKeyImportFreedMemoryTest, PasswordAndKeyLeaveNoCopyBehind)
{
    TestSupport::TempDir files;
    ASSERT_TRUE(TestSupport::GenerateKeyFile(files.Path(), "rsa2048", "key.pem"));
    const std::string password = "freed memory password 7Qx2";
    ASSERT_TRUE(TestSupport::OpenSsl(files, {"pkcs8", "-topk8", "-v2", "aes-256-cbc", "-in", "key.pem", "-passout",
                                             "pass:" + password, "-out", "key.p8"}));
    std::vector<std::vector<uint8_t>> secrets = SecretComponents(files / "key.pem");
    ASSERT_EQ(3u, secrets.size());
    secrets.push_back(FreedMemoryWatch::Bytes(password));

    SoftHsm::InitToken("pemwipe");
    PKCS11Interface facade(CommonDialog::instance(), engine_);
    facade.loadModule(L"/usr/lib/softhsm/libsofthsm2.so");
    ASSERT_TRUE(SelectSoftHsmToken(facade, "pemwipe"));
    auto model = std::make_unique<CModel>();
    model->setEngine(engine_);
    model->setPkcsInterface(&facade);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(files / "key.p8"));
    const QString typed = QString::fromStdString(password);
    {
        FreedMemoryWatch watch(secrets);
        model->importKeyPair(url);
        QQuickWindow* window = PasswordWindow();
        ASSERT_TRUE(window);
        // The password as the window gives it, without its text field.
        QMetaObject::invokeMethod(window, "givenPassword", Q_ARG(QString, typed));
        CModel* shown = model.get();
        ASSERT_TRUE(WaitAnsweringPin([shown] { return shown->containers().size() == 1; },
                                     QString::fromLatin1(SoftHsm::kPin)));
        QMetaObject::invokeMethod(model->worker(), [] {}, Qt::BlockingQueuedConnection);
        window->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(watch.LeftBehind(), 0);
    }
    ASSERT_EQ(1, static_cast<CContainer*>(model->containers().first())->items().size());
    model.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A key file without a password whose window is closed: its bytes go
// when the window does, not with the next import.
TEST_F(PemKeyImportFreedMemoryTest, ACancelledImportLeavesNoCopyOfTheFile)
{
    TestSupport::TempDir files;
    ASSERT_TRUE(TestSupport::GenerateKeyFile(files.Path(), "rsa2048", "key.pem"));
    std::vector<std::vector<uint8_t>> secrets = SecretComponents(files / "key.pem");
    ASSERT_EQ(3u, secrets.size());
    // The file's text as read.
    secrets.push_back(TestSupport::ReadFileBytes(files / "key.pem"));
    ASSERT_GT(secrets.back().size(), 1000u);
    auto model = std::make_unique<CModel>();
    model->setEngine(engine_);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(files / "key.pem"));
    FreedMemoryWatch watch(secrets);
    model->importKeyPair(url);
    QQuickWindow* window = PasswordWindow();
    ASSERT_TRUE(window);
    window->close();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    model.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(watch.LeftBehind(), 0);
}

} // namespace
