// Card operations on the worker thread over softhsm2, behind a module that
// can refuse a chosen deletion: a key pair deleted half way names what
// remains and a repeat finishes it; deletions leave the user logged out.
// Key pairs imported with and without their certificate, and read back in
// their groups; a key pair without an identifier deleted whole.
// A bare key comes as OpenSSL's older RSA form.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "PinWindows.h"
#include "QtPrinting.h"

#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"
#include "workers/WorkerThread.h"

#include "certmgr/Card.h"
#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "testsupport/SoftHsm.h"

#include <dlfcn.h>
#include <openssl/pem.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Each test gets a fresh token, reached through a module whose creations and deletions can be made
// to fail by number. The worker lives on the worker thread; a test posts work there with
// RunAnswering, which plays the user at the PIN windows on the GUI thread. Results come back as
// signals stored in the atomics below, and the token's real content is read with Tool.
class PKCSWorkerTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        // The number keeps the tokens of one process apart: the first test gets "worker1", the
        // second "worker2". The label is also what finds the slot further down.
        label_ = "worker" + std::to_string(++counter_);
        SoftHsm::InitToken(label_);
        // Loading the same library file twice in one process gives the same instance, so the two
        // switches looked up here also act on the module that the facade loads from this path.
        shim_ = dlopen(QEL_FAILING_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, shim_) << dlerror();
        failAt_ = reinterpret_cast<void (*)(int)>(dlsym(shim_, "FailingModule_FailDestroyAt"));
        failCreateAt_ = reinterpret_cast<void (*)(int)>(dlsym(shim_, "FailingModule_FailCreateAt"));
        ASSERT_NE(nullptr, failAt_);
        ASSERT_NE(nullptr, failCreateAt_);
        // Zero refuses nothing. Both switches are cleared because the module's state can outlast a
        // test, and some tests leave theirs set.
        failAt_(0);
        failCreateAt_(0);
        facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
        const std::string module = QEL_FAILING_MODULE;
        facade_->loadModule(std::wstring(module.begin(), module.end()));
        auto& readers = facade_->GetReaders(true, true);
        for (size_t i = 0; i < readers.size(); ++i) {
            // Token information is asked for only where a token is present. The loop's index is
            // the reader number that setReader expects.
            if (readers[i]->GetSlotInfo().IsTokenPresent() &&
                readers[i]->GetTokenInfo().label == std::wstring(label_.begin(), label_.end())) {
                ASSERT_TRUE(facade_->setReader(static_cast<int>(i)));
            }
        }
        // The loop ends silently when no label matches, so a missing card stops the test here,
        // before a worker is built on it.
        ASSERT_NE(nullptr, facade_->getCard());
        // Created without a parent, since Qt does not move an object that has one to another
        // thread. It gets its interface before the move, while no other thread can use it.
        worker_ = new PKCSWorker;
        worker_->setPKCS11Interface(facade_.get());
        worker_->moveToThread(workerThread());
        // With a direct connection the slot runs inside the emit, on the emitting thread. The
        // count is therefore up to date when the posted work ends and RunAnswering returns; a slot
        // queued for later could miss the check.
        QObject::connect(worker_, &PKCSWorker::keyPairDeleted, worker_, [this] { ++keyPairDeleted_; },
                         Qt::DirectConnection);
        // The receiver of this signal owns both objects, so they are deleted here. The certificate
        // is null for a bare key; whether there was one is noted before the delete.
        QObject::connect(worker_, &PKCSWorker::keyPairImportFinished, worker_,
                         [this](QelCertMgrc::RSAPublicKey* key, QelCertMgrc::X509Certificate* certificate,
                                int certType) {
                             importedCertType_ = certType;
                             importedWithCertificate_ = certificate != nullptr;
                             ++keyPairImported_;
                             delete key;
                             delete certificate;
                         },
                         Qt::DirectConnection);
        QObject::connect(worker_, &PKCSWorker::certImportFinished, worker_,
                         [this](QelCertMgrc::X509Certificate* certificate, int category) {
                             importedCategory_ = category;
                             delete certificate;
                         },
                         Qt::DirectConnection);
        QObject::connect(worker_, &PKCSWorker::deleteObjectsFinished, worker_,
                         [this](OperationResult::Result result) { objectsResult_ = result; }, Qt::DirectConnection);
    }
    void TearDown() override
    {
        // The worker lives on another thread, so the call is queued and deleteLater runs there,
        // not on the test's thread.
        QMetaObject::invokeMethod(worker_, &QObject::deleteLater);
        RunAnswering(worker_ ? workerThreadContext() : nullptr, [] {});
        facade_.reset();
        // GoogleTest calls TearDown even when SetUp stopped early, so the handle can still be
        // null. It is given up after the facade, which uses the same module.
        if (shim_)
            dlclose(shim_);
        QmlShellFixture::TearDown();
    }
    static QObject* workerThreadContext()
    {
        // Made once, on first use, and then shared by all tests of the process. It lets a test run
        // code on the worker thread without going through a worker.
        static QObject* const context = [] {
            auto* created = new QObject;
            created->moveToThread(workerThread());
            return created;
        }();
        return context;
    }

    std::string Tool(const std::string& arguments) const
    {
        // Goes through SoftHsm::kModule and not the failing module, so a refusal that is still set
        // does not touch the tool. The echo appends the tool's own exit status to the text. Tests
        // look for "exit status 0" as well, because a listing that failed would also lack the
        // objects that must be gone.
        return SoftHsm::Run("pkcs11-tool --module " + std::string(SoftHsm::kModule) + " --token-label " + label_ +
                            " --login --pin " + SoftHsm::kPin + " " + arguments + " 2>&1; echo \"exit status $?\"");
    }
    bool LoggedOut()
    {
        // Starts as a logged-in state, so if the query never runs the answer is false and the test
        // fails instead of passing by accident.
        CK_STATE state = CKS_RW_USER_FUNCTIONS;
        RunAnswering(workerThreadContext(), [&] { state = facade_->getCard()->GetSession().GetSessionInfo().state; });
        // PKCS#11 keeps the login per application and token, not per session, so the state of this
        // one session tells for all of them. Read-only and read-write sessions have separate
        // public states, and either one means logged out.
        return state == CKS_RO_PUBLIC_SESSION || state == CKS_RW_PUBLIC_SESSION;
    }
    static QString MessageContaining(const QString& part)
    {
        // A window without the property yields an empty text, which does not contain the part
        // looked for. The first match wins; an empty result means that no window shows it.
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->property("messageText").toString().contains(part))
                return window->property("messageText").toString();
        return QString();
    }

    static int counter_;
    std::string label_;
    void* shim_ = nullptr;
    void (*failAt_)(int) = nullptr;
    void (*failCreateAt_)(int) = nullptr;
    std::unique_ptr<PKCS11Interface> facade_;
    PKCSWorker* worker_ = nullptr;
    // Written on the worker thread and read on the test's thread, hence atomic. In the fields that
    // start at -1, that value means that no signal has arrived yet.
    std::atomic<int> keyPairDeleted_{0};
    std::atomic<int> objectsResult_{-1};
    std::atomic<int> importedCategory_{-1};
    std::atomic<int> keyPairImported_{0};
    std::atomic<int> importedCertType_{-1};
    std::atomic<bool> importedWithCertificate_{false};
};

int PKCSWorkerTest::counter_ = 0;

TEST_F(PKCSWorkerTest, KeyPairDeletedHalfWayNamesTheRestAndARepeatFinishes)
{
    // The tool reads the identifier as hexadecimal, so 42 is the single byte 0x42, the same one
    // that is passed to deleteKeyPair below.
    const std::string generated = Tool("--keypairgen --key-type rsa:1024 --id 42 --label pair");
    ASSERT_NE(std::string::npos, generated.find("exit status 0")) << generated;

    // The public key goes, the private key's deletion fails.
    failAt_(2);
    ASSERT_TRUE(RunAnswering(worker_, [this] { worker_->deleteKeyPair(nullptr, QByteArray("\x42", 1)); },
                             {QString::fromLatin1(SoftHsm::kPin)}));
    EXPECT_EQ(0, keyPairDeleted_.load());
    // The message window is handled on the GUI thread and may appear only after the work has
    // ended, so it is waited for and then read.
    ASSERT_TRUE(WaitFor([] { return !MessageContaining(QStringLiteral("Not deleted")).isEmpty(); }));
    const QString message = MessageContaining(QStringLiteral("Not deleted"));
    EXPECT_TRUE(message.contains(QStringLiteral("Deleted: public key \"pair\""))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Not deleted: private key \"pair\""))) << message.toStdString();
    std::string listing = Tool("--list-objects");
    EXPECT_NE(std::string::npos, listing.find("exit status 0")) << listing;
    EXPECT_EQ(std::string::npos, listing.find("Public Key Object")) << listing;
    EXPECT_NE(std::string::npos, listing.find("Private Key Object")) << listing;
    EXPECT_TRUE(LoggedOut());

    failAt_(0);
    // Only the private key is left now, and it is found by the same identifier. The count below is
    // 1 and not 2 because the half-finished run sent no signal.
    ASSERT_TRUE(RunAnswering(worker_, [this] { worker_->deleteKeyPair(nullptr, QByteArray("\x42", 1)); },
                             {QString::fromLatin1(SoftHsm::kPin)}));
    EXPECT_EQ(1, keyPairDeleted_.load());
    listing = Tool("--list-objects");
    EXPECT_NE(std::string::npos, listing.find("exit status 0")) << listing;
    // "Key Object" is part of both "Public Key Object" and "Private Key Object", so one search
    // covers the pair.
    EXPECT_EQ(std::string::npos, listing.find("Key Object")) << listing;
    EXPECT_TRUE(LoggedOut());
}

TEST_F(PKCSWorkerTest, DeletingObjectsLogsTheUserOutAgain)
{
    // The list is empty, yet the worker still asks for the PIN, so login and logout are exercised
    // without any object on the token.
    ASSERT_TRUE(RunAnswering(worker_, [this] { worker_->deleteObjects({}, QStringLiteral("Deleting")); },
                             {QString::fromLatin1(SoftHsm::kPin)}));
    EXPECT_EQ(OperationResult::Success, objectsResult_.load());
    EXPECT_TRUE(LoggedOut());

    // QString() is a null text, which Answer turns into a cancel. An empty text that is not null
    // would be typed in as the PIN.
    ASSERT_TRUE(RunAnswering(worker_, [this] { worker_->deleteObjects({}, QStringLiteral("Deleting")); }, {QString()}));
    EXPECT_EQ(OperationResult::Cancelled, objectsResult_.load());
}

TEST_F(PKCSWorkerTest, ImportedCertificateKeepsItsCategory)
{
    TestSupport::TempDir files;
    ASSERT_TRUE(TestSupport::OpenSsl(files, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "key.pem",
                                             "-subj", "/CN=Partner", "-days", "3", "-outform", "DER", "-out", "cert.der"}));
    const TestSupport::Bytes der = TestSupport::ReadFileBytes(files / "cert.der");
    const CardMgrQelPKIParser::Certificate certificate(qelstd::QelArray<unsigned char>(der.data(), der.size()));
    for (int category : {PKCSWorker::PartnerCert, PKCSWorker::AuthorityCert, PKCSWorker::PersonalCert}) {
        // Reset in each round, so that a round without a signal shows -1 and not the category of
        // the round before.
        importedCategory_ = -1;
        ASSERT_TRUE(RunAnswering(worker_, [&] { worker_->importCert(certificate, category); },
                                 {QString::fromLatin1(SoftHsm::kPin)}));
        EXPECT_EQ(category, importedCategory_.load());
        EXPECT_TRUE(LoggedOut());
    }
    const std::string listing = Tool("--list-objects --type cert");
    EXPECT_NE(std::string::npos, listing.find("exit status 0")) << listing;
}

TEST_F(PKCSWorkerTest, KeyPairWhoseCertificateFailsIsRemovedAgain)
{
    TestSupport::TempDir files;
    ASSERT_TRUE(TestSupport::OpenSsl(files, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "key.pem",
                                             "-subj", "/CN=Holder", "-days", "3", "-outform", "DER", "-out", "cert.der"}));
    const TestSupport::Bytes der = TestSupport::ReadFileBytes(files / "cert.der");
    const CardMgrQelPKIParser::Certificate certificate(qelstd::QelArray<unsigned char>(der.data(), der.size()));
    // Closes the file on every way out of the test. unique_ptr does not call its deleter on null,
    // so a failed fopen simply ends at the assertion below.
    std::unique_ptr<FILE, decltype(&std::fclose)> keyFile(std::fopen((files / "key.pem").c_str(), "r"), std::fclose);
    ASSERT_TRUE(keyFile);
    // The key passes to the worker with importKeyPair, so the test must not free it.
    EVP_PKEY* key = PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(key);

    // Private key, public key, then the certificate fails.
    failCreateAt_(3);
    ASSERT_TRUE(RunAnswering(worker_, [&] { worker_->importKeyPair(key, certificate, 1, true); },
                             {QString::fromLatin1(SoftHsm::kPin)}));
    // Two objects had already been created when the third was refused. No signal may be sent, and
    // the listing must show neither key, which proves that both were removed again.
    EXPECT_EQ(0, keyPairImported_.load());
    const std::string listing = Tool("--list-objects");
    EXPECT_NE(std::string::npos, listing.find("exit status 0")) << listing;
    EXPECT_EQ(std::string::npos, listing.find("Key Object")) << listing;
    EXPECT_EQ(std::string::npos, listing.find("Certificate Object")) << listing;
    EXPECT_TRUE(LoggedOut());
}

// A bare RSA key: the pair without any usage and of type 2; when the public
// key cannot be stored the private key does not stay either.
TEST_F(PKCSWorkerTest, BareRsaKeyImportedWithoutUsageOrNotAtAll)
{
    TestSupport::TempDir files;
    ASSERT_TRUE(TestSupport::OpenSsl(files, {"genrsa", "-out", "key.pem", "1024"}));
    // One round of the import. An empty message means that any window titled "Error" will do;
    // otherwise the exact text must be shown.
    struct Case {
        const char* name;
        QString pin;
        int failCreateAt;
        bool imported;
        QString message;
    };
    const QString pin = QString::fromLatin1(SoftHsm::kPin);
    // The order matters: the rounds that must leave nothing come first, while the token is empty,
    // and the successful one is last because its keys stay. In "public key refused" the private
    // key is creation 1 and the public key creation 2, so the refusal strikes with the private key
    // already stored.
    const Case cases[] = {
        {"login cancelled", QString(), 0, false, QStringLiteral("The operation was canceled.")},
        {"public key refused", pin, 2, false, QString()},
        {"stored", pin, 0, true, QString()},
    };
    for (const Case& c : cases) {
        // Opened anew in each round, because reading uses up the file and the key from the round
        // before is gone.
        std::unique_ptr<FILE, decltype(&std::fclose)> keyFile(std::fopen((files / "key.pem").c_str(), "r"),
                                                              std::fclose);
        ASSERT_TRUE(keyFile) << c.name;
        // The worker frees the key.
        RSA* key = PEM_read_RSAPrivateKey(keyFile.get(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(key) << c.name;
        failCreateAt_(c.failCreateAt);
        const int before = keyPairImported_.load();
        ASSERT_TRUE(RunAnswering(worker_, [&] { worker_->importKeyPair(key); }, {c.pin})) << c.name;
        failCreateAt_(0);
        // The count runs on over the rounds, so it is compared with its value before: one more for
        // "stored", unchanged for the other two.
        EXPECT_EQ(before + (c.imported ? 1 : 0), keyPairImported_.load()) << c.name;
        EXPECT_TRUE(LoggedOut()) << c.name;

        const std::string listing = Tool("--list-objects");
        EXPECT_NE(std::string::npos, listing.find("exit status 0")) << c.name << listing;
        const size_t privateKey = listing.find("Private Key Object; RSA");
        EXPECT_EQ(c.imported, privateKey != std::string::npos) << c.name << listing;
        EXPECT_EQ(c.imported, listing.find("Public Key Object; RSA") != std::string::npos) << c.name << listing;
        if (!c.imported) {
            if (c.message.isEmpty()) {
                EXPECT_TRUE(WaitFor([] { return !WindowsWith("windowTitle", QStringLiteral("Error")).isEmpty(); }))
                    << c.name;
            } else {
                EXPECT_TRUE(WaitFor([&] { return !WindowsWith("messageText", c.message).isEmpty(); })) << c.name;
            }
            continue;
        }
        EXPECT_EQ(2, importedCertType_.load());
        EXPECT_FALSE(importedWithCertificate_.load());
        // The search starts at the private key, so the usage line of a public key listed earlier
        // is not taken by mistake. If the private key is missing, the start is npos, nothing is
        // found and the next assertion stops the test.
        const size_t usage = listing.find("Usage:", privateKey);
        ASSERT_NE(std::string::npos, usage) << listing;
        // Cuts out this one line: with "Usage:" at 100 and the line end at 123, 23 characters are
        // taken. The flags are then not confused with those of another object.
        const std::string usageLine = listing.substr(usage, listing.find('\n', usage) - usage);
        EXPECT_NE(std::string::npos, usageLine.find("none")) << usageLine;
        for (const char* flag : {"sign", "decrypt", "unwrap", "derive"})
            EXPECT_EQ(std::string::npos, usageLine.find(flag)) << usageLine;
    }
}

// A key pair that another program made without an identifier: its private
// key is the one with the public key's modulus, and goes with it.
TEST_F(PKCSWorkerTest, KeyPairWithoutIdentifierIsDeletedWhole)
{
    const std::string generated = Tool("--keypairgen --key-type rsa:1024 --label noid");
    ASSERT_NE(std::string::npos, generated.find("exit status 0")) << generated;
    // The test is about a pair without an identifier, so it makes sure that the tool did not give
    // one by itself.
    ASSERT_EQ(std::string::npos, generated.find("ID:")) << generated;
    // A second pair that stays.
    ASSERT_NE(std::string::npos, Tool("--keypairgen --key-type rsa:1024 --id 43 --label other").find("exit status 0"));

    std::unique_ptr<QelCertMgrc::Object> publicKey;
    // The card is used on the worker thread here too. No login is needed, as public keys are
    // visible in a public session.
    RunAnswering(workerThreadContext(), [&] {
        const QelCertMgrc::WStringAttribute label(CKA_LABEL, L"noid");
        // Both halves of the pair carry the label "noid", so the class is needed to get the public
        // key alone.
        const QelCertMgrc::EnumAttribute<QelCertMgrc::ObjectClass::Class> publicClass(
            CKA_CLASS, QelCertMgrc::ObjectClass::Class::PublicKey);
        qelstd::QelVector<QelCertMgrc::Object*> found = facade_->getCard()->FindObjects({&label, &publicClass});
        ASSERT_EQ(1u, found.size());
        // The found object now belongs to the test. It is freed when the test body ends, before
        // TearDown drops the facade whose card made it.
        publicKey.reset(found[0]);
    });
    // An assertion that fails inside the lambda leaves only the lambda, so the test body has to
    // check for itself.
    ASSERT_TRUE(publicKey);
    ASSERT_TRUE(RunAnswering(worker_, [&] { worker_->deleteKeyPair(publicKey.get(), QByteArray()); },
                             {QString::fromLatin1(SoftHsm::kPin)}));
    EXPECT_EQ(1, keyPairDeleted_.load());
    const std::string listing = Tool("--list-objects");
    EXPECT_NE(std::string::npos, listing.find("exit status 0")) << listing;
    EXPECT_EQ(std::string::npos, listing.find("noid")) << listing;
    // Matches the tool's layout exactly, including the blank after "RSA" and the label on the next
    // line. It shows that the private key of the other pair was not taken for the missing one.
    EXPECT_NE(std::string::npos, listing.find("Private Key Object; RSA \n  label:      other")) << listing;
    EXPECT_TRUE(LoggedOut());
}

// What the worker imports the card reads back: a key pair with its
// certificate is one group, a bare key another; a public key that another
// program wrote without an identifier is passed over, not an error for the
// whole card. Each imported public key finds its private key.
TEST_F(PKCSWorkerTest, ImportedKeyPairsAreReadBackInTheirGroups)
{
    TestSupport::TempDir files;
    ASSERT_TRUE(TestSupport::OpenSsl(files, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "key.pem",
                                             "-subj", "/CN=Holder", "-days", "3", "-outform", "DER", "-out", "cert.der"}));
    ASSERT_TRUE(TestSupport::OpenSsl(files, {"genrsa", "-out", "bare.pem", "1024"}));
    ASSERT_TRUE(TestSupport::OpenSsl(files, {"genrsa", "-out", "planted.pem", "1024"}));
    // Only the public half is exported, so the planted object has no private key on the token.
    ASSERT_TRUE(TestSupport::OpenSsl(files, {"pkey", "-in", "planted.pem", "-pubout", "-outform", "DER", "-out",
                                             "planted.der"}));
    const TestSupport::Bytes der = TestSupport::ReadFileBytes(files / "cert.der");
    const CardMgrQelPKIParser::Certificate certificate(qelstd::QelArray<unsigned char>(der.data(), der.size()));
    std::unique_ptr<FILE, decltype(&std::fclose)> keyFile(std::fopen((files / "key.pem").c_str(), "r"), std::fclose);
    std::unique_ptr<FILE, decltype(&std::fclose)> bareFile(std::fopen((files / "bare.pem").c_str(), "r"), std::fclose);
    ASSERT_TRUE(keyFile && bareFile);
    // The worker frees both keys.
    EVP_PKEY* key = PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr);
    RSA* bare = PEM_read_RSAPrivateKey(bareFile.get(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(key && bare);
    const QString pin = QString::fromLatin1(SoftHsm::kPin);
    ASSERT_TRUE(RunAnswering(worker_, [&] { worker_->importKeyPair(key, certificate, 1, true); }, {pin}));
    ASSERT_TRUE(RunAnswering(worker_, [&] { worker_->importKeyPair(bare); }, {pin}));
    ASSERT_EQ(2, keyPairImported_.load());
    // Written without an identifier, by the tool and not by the worker.
    const std::string planted = Tool("--write-object " + (files / "planted.der") + " --type pubkey");
    ASSERT_NE(std::string::npos, planted.find("exit status 0")) << planted;

    std::vector<std::string> groups;
    int privateKeysFound = 0;
    ASSERT_TRUE(RunAnswering(worker_, [&] {
        // Private keys are hidden until the user is logged in, so the login must come before
        // findPrivateKey. If it fails, only the lambda returns; the groups stay empty and the
        // comparison at the end fails.
        ASSERT_EQ(PKCS11Interface::LoggedIn, facade_->login());
        qelstd::QelVector<QelCertMgrc::KeyCertGroup*> found;
        // Qt does not support exceptions that leave an event handler, so this one is turned into a
        // test failure here. The list then stays empty, the loop does nothing and the logout still
        // runs.
        try {
            found = facade_->getCard()->GetKeyCertGroups();
        } catch (const qelstd::QelException& e) {
            ADD_FAILURE() << "GetKeyCertGroups: " << std::string(e.GetErrorMessage().begin(), e.GetErrorMessage().end());
        }
        for (QelCertMgrc::KeyCertGroup* group : found) {
            std::string kinds;
            // The text keeps the order of the objects within a group, so the check at the end also
            // expects the certificate before its key.
            for (QelCertMgrc::Object* object : group->objects) {
                if (dynamic_cast<QelCertMgrc::X509Certificate*>(object))
                    kinds += "certificate ";
                if (auto* publicKey = dynamic_cast<QelCertMgrc::RSAPublicKey*>(object)) {
                    kinds += "key ";
                    // The returned key belongs to the caller and is freed at the end of each
                    // round; null means that no private key has this identifier.
                    std::unique_ptr<QelCertMgrc::RSAPrivateKey> privateKey(
                        facade_->findPrivateKey(publicKey->Id.GetValue()));
                    privateKeysFound += privateKey ? 1 : 0;
                }
            }
            groups.push_back(kinds);
            // The group is deleted last, once its objects have been looked at.
            delete group;
        }
        facade_->logout();
    }, {pin}));
    // Sorted so that the order in which the card returns its groups does not matter; "certificate
    // key " comes before "key ".
    std::sort(groups.begin(), groups.end());
    // The planted key would show up as a second "key " if it were not passed over.
    EXPECT_EQ((std::vector<std::string>{"certificate key ", "key "}), groups);
    EXPECT_EQ(2, privateKeysFound);
}

} // namespace
