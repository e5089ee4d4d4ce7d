// The model's objects over our module on the simulated Starcos 3.7 card
// behind a private pcscd (run by the pcscd test only): the PIN's attempt
// counts from the card, and a wrong PIN seen at the next refresh; the audit
// log's lines; a container deleted through its key container; the card
// loaded into the model.
#include "AuditLogText.h"
#include "SimulatedCardSettings.h"
#include "PinWindows.h"
#include "RecordingOwner.h"

#include "model/CAuditLog.h"
#include "model/CCardInfo.h"
#include "model/CContainer.h"
#include "model/CKeyPair.h"
#include "model/CModel.h"
#include "model/CardDataLoader.h"
#include "model/CDataFile.h"
#include "model/CPersonalCert.h"
#include "model/CertificateItemBuilders.h"
#include "workers/CertificateDisplayData.h"
#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"

#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/starcos/AuditLog.h"
#include "certmgr/ext/InitMgrcExt.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/Spawn.h"

#include <QSignalSpy>

#include <openssl/pem.h>
#include <QTest>

#include <fstream>
#include <regex>
#include <set>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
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
    // pkcs11-tool over our module with `arguments` on the card's slot, its
    // output into `output`; its exit status.
    int Tool(const std::vector<std::string>& arguments, const std::string& output = "/dev/null")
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
                                       std::string(QEL_PKCS11_MODULE)})
            argv.push_back(arg);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        TestSupport::SpawnActions actions;
        actions.Open(1, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        return TestSupport::WaitExitStatus(TestSupport::Spawn(argv, actions));
    }
    // Logging in with `pin` and listing the objects.
    int ToolLogin(const std::string& pin, const std::string& output = "/dev/null")
    {
        return Tool({"--slot-description", slot_, "--login", "--pin", pin, "--list-objects"}, output);
    }
    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The card objects of one class (owned by the caller).
    std::vector<std::unique_ptr<QelCertMgrc::Object>> Objects(CK_OBJECT_CLASS objectClass)
    {
        std::vector<std::unique_ptr<QelCertMgrc::Object>> objects;
        for (QelCertMgrc::Object* object : facade_->getCard()->FindObjects(1u << objectClass))
            objects.emplace_back(object);
        return objects;
    }

    // The holder's certificate and key pair as the model's items: one
    // container of the card. Null when the card no longer holds them.
    void HolderItems(std::unique_ptr<CPersonalCert>& certificate, std::unique_ptr<CKeyPair>& keyPair, QByteArray& id)
    {
        std::unique_ptr<QelCertMgrc::Object> certificateObject;
        std::unique_ptr<QelCertMgrc::Object> keyObject;
        auto publicKeys = Objects(CKO_PUBLIC_KEY);
        for (auto& object : Objects(CKO_CERTIFICATE)) {
            const auto& certificateId = dynamic_cast<QelCertMgrc::X509Certificate&>(*object).Id.GetValue();
            auto key = std::find_if(publicKeys.begin(), publicKeys.end(), [&](const auto& candidate) {
                return dynamic_cast<QelCertMgrc::PublicKey&>(*candidate).Id.GetValue() == certificateId;
            });
            if (key == publicKeys.end())
                continue;
            id = QByteArray(reinterpret_cast<const char*>(certificateId.data()), static_cast<int>(certificateId.size()));
            certificateObject = std::move(object);
            keyObject = std::move(*key);
            break;
        }
        if (!certificateObject || !keyObject)
            return;
        CertificateDisplayData record;
        record.facade = facade_.get();
        certificate.reset(createPersonalCert(record, *certificateObject));
        keyPair = std::make_unique<CKeyPair>();
        keyPair->setHandle(keyObject.release());
        keyPair->setIdentifier(id);
        keyPair->setFacade(facade_.get());
    }

    // Loads the card into the model on the worker thread, as a reader's
    // selection does; the library's message of a failure, or what went
    // wrong.
    std::string LoadInto(CModel& model)
    {
        std::string error = "not run";
        RunAnswering(info_->worker(), [&] {
            try {
                loadCardIntoModel(facade_.get(), &model);
                error.clear();
            } catch (const qelstd::QelException& e) {
                error = QString::fromStdWString(e.GetErrorMessage()).toStdString();
            }
        });
        if (error.empty() && !WaitFor([&] { return model.cardPresent(); }))
            error = "no card in the model";
        return error;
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

TEST_F(ModelSimulatedCardTest, AuditLogHasOneLinePerRecord)
{
    size_t records = 0;
    ASSERT_TRUE(RunAnswering(info_->worker(), [&] {
        const QelCertMgrc::Extensions::Starcos::AuditLog log(facade_->getCard());
        records = log.GetRecords() ? log.GetRecords()->size() : 0;
    }));
    // The image's key generation and its PIN changes at least.
    ASSERT_GE(records, 3u);
    CAuditLog log(facade_.get());
    const QString text = ReadAuditLog(log);
    ASSERT_TRUE(text.endsWith(QLatin1Char('\n'))) << text.toStdString();
    const QStringList lines = text.left(text.size() - 1).split(QLatin1Char('\n'));
    EXPECT_EQ(records, static_cast<size_t>(lines.size())) << text.toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QLatin1Char('['))) << text.toStdString();
}

TEST_F(ModelSimulatedCardTest, ContainerOfOneNameIsDeletedByItsOneHandle)
{
    std::unique_ptr<CPersonalCert> certificate;
    std::unique_ptr<CKeyPair> keyPair;
    QByteArray id;
    HolderItems(certificate, keyPair, id);
    ASSERT_TRUE(certificate && keyPair);
    const std::string listing = CardSimEnv("CARDSIM_LOG_1") + ".objects";
    ASSERT_EQ(0, ToolLogin("123456", listing));
    const std::string idText = id.toHex().toStdString();
    auto listed = [&] {
        std::ifstream in(listing);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find(idText) != std::string::npos;
    };
    ASSERT_TRUE(listed()) << idText;

    RecordingOwner owner;
    CContainer container;
    container.setOwner(&owner);
    container.setFacade(facade_.get());
    container.addPKIObject(keyPair.get());
    container.addPKIObject(certificate.get());

    QSignalSpy requested(&container, &CContainer::containersRemovalRequested);
    QSignalSpy byObject(&container, &CContainer::objectsRemovalRequested);
    container.deleteContainer();
    ASSERT_TRUE(WaitFor([&] { return requested.count() == 1; }));
    container.deleteContainer();
    EXPECT_EQ(1, requested.at(0).at(0).value<QList<QelCertMgrc::Object*>>().size());
    ASSERT_TRUE(WaitAnsweringPin([&] { return !owner.removed.isEmpty(); }, QStringLiteral("123456")));
    EXPECT_EQ(QList<CPKIObject*>{&container}, owner.removed);
    EXPECT_EQ(1, requested.count());
    EXPECT_EQ(0, byObject.count());
    ASSERT_EQ(0, ToolLogin("123456", listing));
    EXPECT_FALSE(listed()) << idText;
    RunAnswering(info_->worker(), [&] { facade_->logout(); });
}

// A deletion after a cancelled one waits for the item added since (its
// container information) and then asks for the deletion (both cancelled
// here: the card keeps its objects for the other cases).
TEST_F(ModelSimulatedCardTest, DeletionAfterACancelledOneTakesTheItemAddedSince)
{
    // The holder's pair (this case runs on a card of its own: another
    // deletes it).
    std::unique_ptr<CPersonalCert> added;
    std::unique_ptr<CKeyPair> keyPair;
    QByteArray id;
    HolderItems(added, keyPair, id);
    ASSERT_TRUE(added && keyPair);
    RecordingOwner owner;
    CContainer container;
    container.setOwner(&owner);
    container.setFacade(facade_.get());
    container.addPKIObject(keyPair.get());

    QSignalSpy requested(&container, &CContainer::containersRemovalRequested);
    std::atomic<int> answered{0};
    QObject::connect(container.worker(), &PKCSWorker::deleteContainerFinished, container.worker(),
                     [&answered] { ++answered; }, Qt::DirectConnection);
    container.deleteContainer();
    ASSERT_TRUE(WaitAnsweringPin([&] { return answered == 1; }, QString()));
    QTest::qWait(200);
    EXPECT_EQ(1, requested.count());

    // The certificate joins the container; the next deletion asks for its
    // information and then for the deletion.
    container.addPKIObject(added.get());
    container.deleteContainer();
    EXPECT_TRUE(WaitFor([&] { return requested.count() == 2; })) << requested.count();
    ASSERT_TRUE(WaitAnsweringPin([&] { return answered == 2; }, QString()));
    EXPECT_TRUE(owner.removed.isEmpty());
}

// The card holds one Windows-logon mark: a second certificate marked
// takes it from the first, whose item reads its mark again; a new load
// reads the marks as the card holds them (on a card of its own).
TEST_F(ModelSimulatedCardTest, MarkingACertificateForLogonUnmarksTheOther)
{
    if (CardSimEnv("QEL_LOGON_MARK_TEST").empty())
        GTEST_SKIP() << "runs on a card of its own";
    auto personal = [](CModel& model) {
        std::vector<CPersonalCert*> certificates;
        for (QObject* container : model.containers())
            for (CPKIObject* item : static_cast<CContainer*>(container)->items())
                if (auto* certificate = qobject_cast<CPersonalCert*>(item))
                    certificates.push_back(certificate);
        return certificates;
    };
    auto load = [this, &personal](CModel& model) {
        EXPECT_EQ("", LoadInto(model));
        return personal(model);
    };
    CModel model;
    model.setPkcsInterface(facade_.get());
    ASSERT_EQ(1u, load(model).size());
    // A second key pair with its certificate, in a container of its own.
    TestSupport::TempDir files;
    ASSERT_TRUE(TestSupport::OpenSsl(files, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "second.key",
                                             "-subj", "/CN=Logon Second", "-days", "5", "-outform", "DER", "-out",
                                             "second.der"}));
    const TestSupport::Bytes der = TestSupport::ReadFileBytes(files / "second.der");
    const CardMgrQelPKIParser::Certificate second(qelstd::QelArray<unsigned char>(der.data(), der.size()));
    PKCSWorker* worker = model.worker();
    FILE* keyFile = std::fopen((files / "second.key").c_str(), "r");
    ASSERT_TRUE(keyFile);
    EVP_PKEY* key = PEM_read_PrivateKey(keyFile, nullptr, nullptr, nullptr);
    std::fclose(keyFile);
    ASSERT_TRUE(key);
    // The worker frees the key.
    ASSERT_TRUE(RunAnswering(worker, [&] { worker->importKeyPair(key, second, 1, true); },
                             {QStringLiteral("123456")}));
    ASSERT_TRUE(WaitFor([&] { return personal(model).size() == 2; })) << [] {
        std::string shown;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->isVisible())
                shown += window->property("messageText").toString().toStdString() + "|";
        return shown;
    }();
    const std::vector<CPersonalCert*> certificates = personal(model);
    ASSERT_EQ(2u, certificates.size());
    CPersonalCert* first = certificates[0];
    CPersonalCert* other = certificates[1];
    // Both marks read once, as the views read them.
    first->isWinLogonDefault();
    other->isWinLogonDefault();
    ASSERT_TRUE(RunAnswering(info_->worker(), [] {}));

    first->setForWinLogon();
    ASSERT_TRUE(WaitAnsweringPin([&] { return first->isWinLogonDefault(); }, QStringLiteral("123456")));
    EXPECT_FALSE(other->isWinLogonDefault());
    other->setForWinLogon();
    ASSERT_TRUE(WaitAnsweringPin([&] { return other->isWinLogonDefault(); }, QStringLiteral("123456")));
    EXPECT_TRUE(WaitFor([&] { return !first->isWinLogonDefault(); }));

    CModel fresh;
    const std::vector<CPersonalCert*> again = load(fresh);
    ASSERT_EQ(certificates.size(), again.size());
    QSignalSpy marked(again[1], &CPersonalCert::defaultWinLogonSet);
    again[0]->isWinLogonDefault();
    again[1]->isWinLogonDefault();
    ASSERT_TRUE(WaitFor([&] { return marked.count() == 1; }));
    EXPECT_FALSE(again[0]->isWinLogonDefault());
    EXPECT_TRUE(again[1]->isWinLogonDefault());
    EXPECT_EQ(first->identifier(), again[0]->identifier());
}

TEST_F(ModelSimulatedCardTest, LoadFillsTheModelAsTheCardHoldsIt)
{
    CModel model;
    ASSERT_EQ("", LoadInto(model));

    // One container per public key that pkcs11-tool lists.
    const std::string listing = CardSimEnv("CARDSIM_LOG_1") + ".loaded";
    ASSERT_EQ(0, ToolLogin("123456", listing));
    const std::string text = ReadText(listing);
    std::set<std::string> listed;
    static const std::regex publicKey("Public Key Object[^\n]*\n(?:  [^\n]*\n)*?  ID: +([0-9a-f]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), publicKey); it != std::sregex_iterator(); ++it)
        listed.insert((*it)[1].str());
    std::set<std::string> loaded;
    for (QObject* object : model.containers())
        for (CPKIObject* item : static_cast<CContainer*>(object)->items())
            loaded.insert(item->identifier().toHex().toStdString());
    EXPECT_EQ(listed, loaded) << text;

    CCardInfo* info = model.cardInfo();
    ASSERT_TRUE(info);
    // The number and the reader as pkcs11-tool shows them; the holder data,
    // the version and the files as the image holds them.
    const std::string slotsFile = CardSimEnv("CARDSIM_LOG_1") + ".slots";
    ASSERT_EQ(0, Tool({"-L"}, slotsFile));
    const std::string slotListing = ReadText(slotsFile);
    ASSERT_FALSE(info->number().isEmpty());
    EXPECT_TRUE(std::regex_search(slotListing, std::regex("serial num *: " + info->number().toStdString() + "\n")))
        << slotListing;
    EXPECT_EQ(QString::fromStdString(slot_), model.readerName());
    EXPECT_EQ(QStringLiteral("Qel Starcos 3.7"), info->type());
    EXPECT_EQ(QStringLiteral("1.7"), info->appVersion());
    EXPECT_EQ(QString::fromUtf8("P\xC5\x99\xC3\xAD\x6C\x69\xC5\xA1 \xC5\xBE\x6Cu\xC5\xA5ou\xC4\x8Dk\xC3\xBD Cardsim client"),
              info->cardHolder());
    EXPECT_EQ(QStringLiteral("Test"), info->cardHolderCompany());
    EXPECT_EQ(QStringLiteral("CARDSIM"), info->issueDate());
    // The plain files: the data objects pkcs11-tool lists (the image's
    // "File", unless its container was deleted before).
    std::multiset<std::string> dataObjects;
    static const std::regex dataObject("Data object[^\\n]*\\n  label: +'([^']*)'");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), dataObject); it != std::sregex_iterator(); ++it)
        dataObjects.insert((*it)[1].str());
    std::multiset<std::string> plainFiles;
    for (QObject* file : model.pkcsDataFiles())
        plainFiles.insert(static_cast<CDataFile*>(file)->name().toStdString());
    EXPECT_EQ(dataObjects, plainFiles) << text;
    RunAnswering(info_->worker(), [&] { facade_->logout(); });
}

} // namespace
