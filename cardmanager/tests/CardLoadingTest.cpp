// The card loading over a softhsm2 token, run on the worker thread as the
// card worker runs it: one container per key identifier that pkcs11-tool
// lists, titled after its certificate; the partner and authority
// certificates by their category; the data files, the reader and the card
// number. A new item of a card object the model shows already is dropped; a
// load that fails leaves the model what it shows; what the model's worker
// imports comes back as items in their places.
#include "LogLines.h"
#include "PinWindows.h"
#include "SoftHsmFacade.h"

#include "model/CAuthCert.h"
#include "model/CCardInfo.h"
#include "model/CContainer.h"
#include "model/CDataFile.h"
#include "model/CKeyPair.h"
#include "model/CModel.h"
#include "model/CPersonalCert.h"
#include "model/CardDataLoader.h"
#include "workers/CardMgrQelPKIParser.h"
#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"
#include "workers/WorkerThread.h"

#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SoftHsm.h"

#include <openssl/pem.h>

#include <QLocale>
#include <QPointer>
#include <QSignalSpy>
#include <QSet>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>

namespace {

using TestSupport::OpenSsl;
using TestSupport::TempDir;

// Each test starts with a fresh token holding two public keys, three certificates and a data file.
// The holder's certificate shares its identifier with one key; the other key, 0c01, stands alone.
// The worker lives on the worker thread, while the model stays on the test's thread.
class CardLoadingTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        // The counter outlives the single test, so each test in the run gets a label of its own
        // ("loading1", "loading2") and can't pick up a token made by an earlier one.
        label_ = "loading" + std::to_string(++counter_);
        SoftHsm::InitToken(label_);
        ASSERT_TRUE(TestSupport::GenerateKeyFile(files_.Path(), "rsa2048", "key.pem"));
        ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-new", "-key", "key.pem", "-subj", "/CN=Pair Holder", "-days",
                                     "5", "-outform", "DER", "-out", "cert.der"}));
        ASSERT_TRUE(OpenSsl(files_, {"pkey", "-in", "key.pem", "-pubout", "-outform", "DER", "-out", "pub.der"}));
        ASSERT_TRUE(TestSupport::GenerateKeyFile(files_.Path(), "rsa2048", "lone.pem"));
        ASSERT_TRUE(OpenSsl(files_, {"pkey", "-in", "lone.pem", "-pubout", "-outform", "DER", "-out", "lone.der"}));
        std::ofstream(files_ / "stored.txt") << "stored file\n";
        // The helper hands back only the output of the command, so the shell prints the exit code
        // into it and the test looks for "rc=0" there.
        for (const char* written : {"lone.der --type pubkey --id 0c01", "stored.txt --type data --label stored.txt"})
            EXPECT_NE(std::string::npos,
                      Tool("--write-object " + files_.Path() + "/" + written + "; echo rc=$?").find("rc=0"));
        facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
        facade_->loadModule(L"/usr/lib/softhsm/libsofthsm2.so");
        ASSERT_TRUE(SelectSoftHsmToken(*facade_, label_));
        // The holder's certificate, a partner and an authority certificate,
        // of their categories.
        worker_ = new PKCSWorker;
        // Created without a parent, because Qt refuses to move an object that has one to another
        // thread. The facade is set before the move, while this thread still owns the worker.
        worker_->setPKCS11Interface(facade_.get());
        worker_->moveToThread(workerThread());
        // The created objects belong to whoever takes the answer.
        QObject::connect(worker_, &PKCSWorker::certImportFinished, worker_,
                         [](QelCertMgrc::X509Certificate* certificate, int) { delete certificate; },
                         Qt::DirectConnection);
        // The empty name stands for the holder, whose certificate exists already; the other two
        // are made in the loop. The holder has to come first, because the identifier lookup at the
        // end counts on its certificate being the only one on the token.
        for (const auto& [name, category] : {std::make_pair("", int{PKCSWorker::PersonalCert}),
                                             std::make_pair("Partner", int{PKCSWorker::PartnerCert}),
                                             std::make_pair("Test Root", int{PKCSWorker::AuthorityCert})}) {
            if (*name) {
                ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "other.key",
                                             "-subj", std::string("/CN=") + name, "-days", "3", "-outform", "DER",
                                             "-out", "other.der"}));
            }
            // The file other.der is written anew for each name, so it is read within the same
            // pass.
            const TestSupport::Bytes der = TestSupport::ReadFileBytes(files_ / (*name ? "other.der" : "cert.der"));
            const CardMgrQelPKIParser::Certificate certificate(qelstd::QelArray<unsigned char>(der.data(), der.size()));
            ASSERT_TRUE(RunAnswering(worker_, [&] { worker_->importCert(certificate, category); },
                                     {QString::fromLatin1(SoftHsm::kPin)}));
            // Only the holder goes on to get a public key; the partner and authority certificates
            // stay without one.
            if (*name)
                continue;
            // The holder's public key under the identifier its certificate got.
            const std::set<std::string> ids = ListedIds("cert");
            ASSERT_EQ(1u, ids.size());
            holderId_ = *ids.begin();
            EXPECT_NE(std::string::npos,
                      Tool("--write-object " + files_ / "pub.der" + " --type pubkey --id " + holderId_ + "; echo rc=$?")
                          .find("rc=0"));
        }
    }
    void TearDown() override
    {
        // What the card information queued on the worker (its refreshes
        // use the facade) runs before the facade goes.
        if (worker_)
            QMetaObject::invokeMethod(worker_, [] {}, Qt::BlockingQueuedConnection);
        if (worker_)
            worker_->deleteLater();
        model_.reset();
        // No event loop runs here any more, so objects marked for later deletion on this thread
        // are deleted by hand while the facade still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        facade_.reset();
        QmlShellFixture::TearDown();
    }

    // Runs pkcs11-tool as a process of its own, logged in with the user PIN. It sees the token
    // independently of the facade, which makes it fit to check what the program wrote or read.
    std::string Tool(const std::string& arguments)
    {
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label " +
                            label_ + " --login --pin " + SoftHsm::kPin + " " + arguments + " 2>&1");
    }

    // The identifiers pkcs11-tool lists for the objects of a type.
    std::set<std::string> ListedIds(const std::string& type)
    {
        const std::string listing = Tool("--list-objects --type " + type);
        std::set<std::string> ids;
        // The captured group is the bare hex text: "ID: 0c01" yields "0c01". It is lower case like
        // the output of toHex(), so the sets can be compared directly. Being a set, it merges
        // objects that share an identifier.
        static const std::regex id("ID: +([0-9a-f]+)");
        for (auto it = std::sregex_iterator(listing.begin(), listing.end(), id); it != std::sregex_iterator(); ++it)
            ids.insert((*it)[1].str());
        return ids;
    }

    // The load on the worker thread: what it threw, "" once the model has
    // the card.
    std::string LoadError()
    {
        CModel* model = model_.get();
        PKCS11Interface* facade = facade_.get();
        std::string error;
        // The call waits for the worker, so the lambda can write to the local error text.
        // Exceptions are turned into text inside it because they must not leave a function that
        // Qt's event loop called on another thread.
        const bool ran = RunAnswering(worker_, [&] {
            try {
                loadCardIntoModel(facade, model);
            } catch (const qelstd::QelException& e) {
                error = QString::fromStdWString(e.GetErrorMessage()).toStdString();
                if (error.empty())
                    error = "library exception";
            } catch (const std::exception& e) {
                // The certificate parsers' exceptions.
                error = std::string("std::exception: ") + e.what();
            }
        });
        if (!ran)
            return "the load did not finish";
        // The function returning on the worker doesn't yet mean that the model, which lives on
        // this thread, has taken the card over. The wait lets this thread's events run until it
        // has.
        if (error.empty() && !WaitFor([model] { return model->cardPresent(); }))
            return "the model has no card";
        return error;
    }
    // Reports the error text through EXPECT and also returns the outcome, so that a test can stop
    // with ASSERT_TRUE and still show the reason.
    bool Load()
    {
        const std::string error = LoadError();
        EXPECT_EQ("", error);
        return error.empty();
    }

    static int counter_;
    std::string label_;
    std::string holderId_;
    TempDir files_;
    std::unique_ptr<PKCS11Interface> facade_;
    // Stays null until SetUp gets that far; TearDown relies on this.
    PKCSWorker* worker_ = nullptr;
    // Made along with the fixture, on the test's thread. This is the thread that the loaded items
    // are expected to belong to, although the load runs on the worker.
    std::unique_ptr<CModel> model_ = std::make_unique<CModel>();
};

int CardLoadingTest::counter_ = 0;

TEST_F(CardLoadingTest, ContainersHoldTheListedIdsAndTheListsTheirCategories)
{
    // Listens from before the load, so that the one reader name change expected at the end is
    // counted.
    QSignalSpy readerChanged(model_.get(), &CModel::readerNameChanged);
    ASSERT_TRUE(Load());

    // One container per key: the identifiers of the token's public keys.
    std::set<std::string> ids;
    for (QObject* object : model_->containers()) {
        auto* container = static_cast<CContainer*>(object);
        QSet<QByteArray> inside;
        for (CPKIObject* item : container->items())
            inside.insert(item->identifier());
        // Items are grouped by identifier, so a container with two different ones would be a wrong
        // grouping. The certificate and key of the pair share one and count as 1 here.
        ASSERT_EQ(1, inside.size()) << container->objectTitle().toStdString();
        ids.insert(inside.begin()->toHex().toStdString());
    }
    // Compared with what the other program lists and then with the two identifiers known from
    // SetUp. The second check also catches a token that was not filled as intended.
    EXPECT_EQ(ListedIds("pubkey"), ids);
    EXPECT_EQ((std::set<std::string>{holderId_, "0c01"}), ids);

    CContainer* pair = nullptr;
    // The order of the containers is not relied on: the pair is the one that has a certificate,
    // since 0c01 is only a key.
    for (QObject* object : model_->containers())
        if (static_cast<CContainer*>(object)->getContainsCert())
            pair = static_cast<CContainer*>(object);
    ASSERT_TRUE(pair);
    ASSERT_EQ(2, pair->items().size());
    // Within a container the certificate stands before the key pair. Other tests here use the same
    // positions 0 and 1.
    auto* holder = qobject_cast<CPersonalCert*>(pair->items().at(0));
    auto* keyPair = qobject_cast<CKeyPair*>(pair->items().at(1));
    ASSERT_TRUE(holder && keyPair);
    // The title is the common name, a comma and the first day of validity. The date goes through
    // local time and the system's short format, so the expected text is built the same way and not
    // written out.
    EXPECT_EQ(QStringLiteral("Pair Holder, %1")
                  .arg(QLocale::system().toString(holder->validFrom().toLocalTime().date(), QLocale::ShortFormat)),
              pair->objectTitle());
    EXPECT_EQ(holder->objectTitle(), keyPair->correspondingCertName());
    EXPECT_EQ(holder->certTypeValue(), keyPair->certType());
    EXPECT_EQ(2048, keyPair->keySize());
    EXPECT_EQ(holder->publicKey(), keyPair->publicKey());
    // Everything built lives on the model's thread.
    EXPECT_EQ(model_->thread(), holder->thread());
    EXPECT_EQ(model_->thread(), pair->thread());
    EXPECT_EQ(model_->thread(), model_->cardInfo()->thread());

    ASSERT_EQ(1, model_->partnerCerts().size());
    auto* partner = qobject_cast<CPersonalCert*>(model_->partnerCerts().first());
    ASSERT_TRUE(partner);
    EXPECT_EQ(QStringLiteral("Partner"), partner->subjectCN());
    EXPECT_TRUE(partner->isPartner());
    ASSERT_EQ(1, model_->authCerts().size());
    EXPECT_EQ(QStringLiteral("Test Root"), qobject_cast<CAuthCert*>(model_->authCerts().first())->subjectCN());
    ASSERT_EQ(1, model_->pkcsDataFiles().size());
    EXPECT_EQ(QStringLiteral("stored.txt"), qobject_cast<CDataFile*>(model_->pkcsDataFiles().first())->name());
    EXPECT_TRUE(model_->secureDataFiles().isEmpty());

    // Lists the slots without logging in, which is why the Tool helper with its PIN is not used.
    const std::string slotListing = SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " -L");
    const std::string number = model_->cardInfo()->number().toStdString();
    ASSERT_FALSE(number.empty());
    // The line break after the number makes it match to the end of the line, so a number cut short
    // at its end would fail.
    EXPECT_TRUE(std::regex_search(slotListing, std::regex("serial num *: " + number + "\n"))) << slotListing;
    const std::string reader = model_->readerName().toStdString();
    // An empty name would be found at position 0 of any listing, and the search below would prove
    // nothing.
    ASSERT_FALSE(reader.empty());
    EXPECT_NE(std::string::npos, slotListing.find(reader)) << slotListing;
    EXPECT_EQ(1, readerChanged.count());
}

// A certificate without CKA_ID (another program's object) stays out of the
// containers, with a warning, and the rest of the card loads.
TEST_F(CardLoadingTest, CertificateWithoutIdIsSkippedWithAWarning)
{
    ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "odd.key", "-subj",
                                 "/CN=Odd Holder", "-days", "3", "-outform", "DER", "-out", "odd.der"}));
    // Written by a helper program, which prints "written" when it succeeded. This happens before
    // the load, so the certificate is part of what the load finds.
    ASSERT_NE(std::string::npos, SoftHsm::Run(SoftHsm::ToolPrefix() + QEL_USER_CERTIFICATE_WRITER " " +
                                              SoftHsm::kModule + " " + label_ + " " + SoftHsm::kPin + " " +
                                              files_ / "odd.der" + " '' odd 2>&1")
                                      .find("written"));
    // Has to exist before the load, or the warning would pass unseen.
    LogLines log;
    ASSERT_TRUE(Load());
    EXPECT_TRUE(log.Contains(3, "GetKeyCertGroups: a certificate without CKA_ID is not shown")) << log.Dump();
    std::set<std::string> ids;
    for (QObject* object : model_->containers())
        for (CPKIObject* item : static_cast<CContainer*>(object)->items()) {
            ids.insert(item->identifier().toHex().toStdString());
            EXPECT_NE(QStringLiteral("Odd Holder"), item->objectTitle().section(QLatin1Char(' '), 1));
        }
    // The same two identifiers as on a token without the odd certificate: skipping it neither adds
    // a container nor costs one.
    EXPECT_EQ((std::set<std::string>{holderId_, "0c01"}), ids);
}

// As an import's answer would come for an object the load listed: each is
// dropped and the selection stays.
TEST_F(CardLoadingTest, NewItemsOfShownCardObjectsAreDropped)
{
    ASSERT_TRUE(Load());
    CContainer* pair = nullptr;
    for (QObject* object : model_->containers())
        if (static_cast<CContainer*>(object)->getContainsCert())
            pair = static_cast<CContainer*>(object);
    ASSERT_TRUE(pair && pair->items().size() == 2);
    // Selects an item first, so that a selection moved by a dropped copy would show up in the
    // signal count below.
    model_->setSelectedPKIObject(pair->items().first());
    ASSERT_EQ(1, model_->partnerCerts().size());
    ASSERT_EQ(1, model_->authCerts().size());
    // Copies of the lists as they are now. Comparing them later compares pointers, so an item
    // replaced by an equal one would be noticed too.
    const QList<QObject*> containers = model_->containers();
    const QList<CPKIObject*> inPair = pair->items();

    auto* certificate = new CPersonalCert;
    auto* keyPair = new CKeyPair;
    auto* partner = new CPersonalCert;
    // Holder and partner certificates share one class, and this flag is what marks the copy as a
    // partner.
    partner->setPartner(true);
    auto* authority = new CAuthCert;
    const std::pair<CPKIObject*, CPKIObject*> copies[] = {
        {certificate, inPair.at(0)},
        {keyPair, inPair.at(1)},
        {partner, static_cast<CPKIObject*>(model_->partnerCerts().first())},
        {authority, static_cast<CPKIObject*>(model_->authCerts().first())}};
    // Guarded pointers turn null when their object is deleted, which lets the test see the
    // deletion without touching freed memory.
    QList<QPointer<CPKIObject>> added;
    for (const auto& [item, shown] : copies) {
        item->setIdentifier(shown->identifier());
        // Each copy gets a handle object of its own that carries the same PKCS#11 handle value as
        // the shown item. The line after confirms this, since without it the test would be adding
        // genuinely new objects.
        item->setHandle(shown->handle()->Clone());
        ASSERT_EQ(shown->handle()->GetHandle(), item->handle()->GetHandle());
        added.append(item);
    }
    QSignalSpy selection(model_.get(), &CModel::selectedPKIObjectChanged);
    // From here on the copies belong to the model, so the test doesn't delete them, dropped or
    // not.
    for (const auto& copy : copies)
        model_->addPKIObject(copy.first);
    // Deletions put off with deleteLater() are carried out now; until then the guarded pointers
    // might still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<CPKIObject>& item : added)
        EXPECT_TRUE(item.isNull());
    EXPECT_EQ(0, selection.count());
    EXPECT_EQ(containers, model_->containers());
    EXPECT_EQ(inPair, pair->items());
    EXPECT_EQ(1, model_->partnerCerts().size());
    EXPECT_EQ(1, model_->authCerts().size());
}

// A holder's certificate whose value does not decode fails the next load:
// the model keeps what it shows.
TEST_F(CardLoadingTest, AFailedLoadLeavesTheShownContainers)
{
    ASSERT_TRUE(Load());
    const QList<QObject*> containers = model_->containers();
    QList<QPointer<QObject>> shown;
    for (QObject* object : containers) {
        shown.append(object);
        for (CPKIObject* item : static_cast<CContainer*>(object)->items())
            shown.append(item);
    }
    // Two containers, the certificate and key of the pair, and the lone key: 2 + 2 + 1 = 5.
    ASSERT_EQ(5, shown.size());
    const CCardInfo* cardInfo = model_->cardInfo();

    QelCertMgrc::X509Certificate broken;
    broken.Token.SetValue(true);
    broken.CertificateType.SetValue(QelCertMgrc::CertificateType::Type::X509);
    broken.CertificateCategory.SetValue(QelCertMgrc::CertificateCategory::Category::TokenUser);
    // An identifier that no other object has, so the broken certificate can't be mistaken for a
    // part of the shown containers.
    const unsigned char id[] = {0x0d, 0x01};
    broken.Id.SetValue(qelstd::QelArray<unsigned char>(id, sizeof id));
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    broken.Value.SetValue(qelstd::QelArray<unsigned char>(junk, sizeof junk));
    broken.Subject.SetValue(qelstd::QelArray<unsigned char>(junk, sizeof junk));
    // Carries the outcome from the worker to this thread: either "created" or the library's
    // description of the error, which the ASSERT below then prints.
    std::string created;
    PKCS11Interface* facade = facade_.get();
    ASSERT_TRUE(RunAnswering(worker_, [&] {
        try {
            QelCertMgrc::Object* object = nullptr;
            // Logs in first, so that the object is created in a session that may write to the
            // token; the PIN is handed along at the end of the call.
            facade->login();
            facade->getCard()->CreateObject(broken, &object);
            // The returned object belongs to the caller. Deleting it frees the local wrapper, and
            // the certificate stays on the token for the next load to meet.
            delete object;
            created = "created";
        } catch (const qelstd::QelException& e) {
            created = QString::fromStdWString(e.GetErrorDescription()).toStdString();
        }
    }, {QString::fromLatin1(SoftHsm::kPin)}));
    ASSERT_EQ("created", created);

    const std::string error = LoadError();
    EXPECT_NE("", error);
    // Lets anything the failed load might have passed to this thread arrive, followed by deletions
    // it might have asked for. Only then do unchanged lists and live pointers mean something.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(containers, model_->containers());
    for (const QPointer<QObject>& object : shown)
        EXPECT_FALSE(object.isNull());
    // The same object as before, not merely equal values.
    EXPECT_EQ(cardInfo, model_->cardInfo());
    EXPECT_EQ(nullptr, model_->selectedPKIObject());
}

TEST_F(CardLoadingTest, ImportedCertificatesAndFilesJoinTheModelSelected)
{
    ASSERT_TRUE(Load());
    ASSERT_EQ(1, model_->pkcsDataFiles().size());
    // The new file is to be stored where the existing one is, so its storage is taken from the
    // item that the load made.
    QelCertMgrc::Extensions::FileStorage* storage =
        qobject_cast<CDataFile*>(model_->pkcsDataFiles().first())->fileHandle().storage;
    ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "second.key", "-subj",
                                 "/CN=Second Partner", "-days", "3", "-outform", "DER", "-out", "second.der"}));
    const TestSupport::Bytes der = TestSupport::ReadFileBytes(files_ / "second.der");
    const CardMgrQelPKIParser::Certificate certificate(qelstd::QelArray<unsigned char>(der.data(), der.size()));
    CModel* model = model_.get();
    // The import is requested through the model's own signal, so the way from the request through
    // the model's worker back to the new item is covered, not just the card call.
    emit model->certImportRequested(certificate, CModel::PartnerCert);
    ASSERT_TRUE(WaitAnsweringPin([model] { return model->partnerCerts().size() == 2; },
                                 QString::fromLatin1(SoftHsm::kPin)));
    // New items are added at the end, so last() is the imported one. The wait above made sure that
    // it has arrived.
    auto* partner = qobject_cast<CPersonalCert*>(model->partnerCerts().last());
    ASSERT_TRUE(partner);
    EXPECT_EQ(QStringLiteral("Second Partner"), partner->subjectCN());
    EXPECT_TRUE(partner->isPartner());
    EXPECT_EQ(partner, model->selectedPKIObject());
    EXPECT_EQ(model->thread(), partner->thread());
    // An item without a card handle could be shown but not used with the card.
    ASSERT_TRUE(partner->handle());

    emit model->dataFileImportRequested(storage, QStringLiteral("notes.txt"), QByteArray("imported notes\n"));
    ASSERT_TRUE(WaitAnsweringPin([model] { return model->pkcsDataFiles().size() == 2; },
                                 QString::fromLatin1(SoftHsm::kPin)));
    auto* file = qobject_cast<CDataFile*>(model->pkcsDataFiles().last());
    ASSERT_TRUE(file);
    EXPECT_EQ(QStringLiteral("notes.txt"), file->name());
    EXPECT_EQ(file, model->selectedPKIObject());
    EXPECT_EQ(model->thread(), file->thread());
    // Asks the token through the other program, so the file must really have been written and not
    // just added to the list.
    EXPECT_NE(std::string::npos, Tool("--list-objects --type data").find("notes.txt"));

    // A key pair with its certificate: one new container, titled after it.
    ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "pair.key", "-subj",
                                 "/CN=Imported Pair", "-days", "3", "-outform", "DER", "-out", "pair.der"}));
    const TestSupport::Bytes pairDer = TestSupport::ReadFileBytes(files_ / "pair.der");
    const CardMgrQelPKIParser::Certificate pairCertificate(
        qelstd::QelArray<unsigned char>(pairDer.data(), pairDer.size()));
    // The file closes itself when the test ends, also when an ASSERT leaves early. The key read
    // from it is not covered by this.
    std::unique_ptr<FILE, decltype(&std::fclose)> keyFile(std::fopen((files_ / "pair.key").c_str(), "r"),
                                                          std::fclose);
    ASSERT_TRUE(keyFile);
    // The worker frees the key.
    EVP_PKEY* key = PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(key);
    // Taken before the request, so that the wait can look for exactly one more container.
    const int containersBefore = model->containers().size();
    emit model->keyImportRequested(key, pairCertificate, CCertificate::Standard, true);
    ASSERT_TRUE(WaitAnsweringPin(
        [model, containersBefore] {
            // The count alone could be met while the container holds only the key or only the
            // certificate, and items().at(1) below would then be out of range. last() is reached
            // only once the list has grown, so it is never called on an empty list.
            return model->containers().size() == containersBefore + 1 &&
                   static_cast<CContainer*>(model->containers().last())->items().size() == 2;
        },
        QString::fromLatin1(SoftHsm::kPin)));
    auto* container = static_cast<CContainer*>(model->containers().last());
    auto* holder = qobject_cast<CPersonalCert*>(container->items().at(0));
    auto* keyPair = qobject_cast<CKeyPair*>(container->items().at(1));
    ASSERT_TRUE(holder && keyPair);
    // The shared identifier is what ties the two together and would bring them into one container
    // at the next load as well.
    EXPECT_EQ(holder->identifier(), keyPair->identifier());
    EXPECT_EQ(holder->certTypeValue(), keyPair->certType());
    // Follows from rsa:1024 in the request above; the holder's key from SetUp has 2048 bits.
    EXPECT_EQ(1024, keyPair->keySize());
    EXPECT_EQ(QStringLiteral("Imported Pair, %1")
                  .arg(QLocale::system().toString(holder->validFrom().toLocalTime().date(), QLocale::ShortFormat)),
              container->objectTitle());
    // Of the two new items the key pair ends up selected, although the certificate stands first in
    // the container.
    EXPECT_EQ(keyPair, model->selectedPKIObject());
}

} // namespace
