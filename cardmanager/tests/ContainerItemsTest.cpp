// Container, data-file and key-pair items over softhsm2 tokens and the real
// worker: a container is deleted object by object on a card without key
// containers, asked for once only; a data file exports the stored bytes.
#include "PinWindows.h"
#include "RecordingOwner.h"
#include "SoftHsmFacade.h"

#include "model/CContainer.h"
#include "model/CDataFile.h"
#include "model/CKeyPair.h"
#include "model/CPersonalCert.h"
#include "model/CertificateItemBuilders.h"
#include "workers/CertificateDisplayData.h"
#include "workers/PKCS11Interface.h"

#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/PKCSFileStorage.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SoftHsm.h"

#include <QSignalSpy>

#include <fstream>
#include <memory>

namespace {

using TestSupport::OpenSsl;
using TestSupport::TempDir;

// Reads in binary mode, as it is used for DER data too. A file that cannot be opened gives an
// empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a fresh token holding a private key, its public key and a certificate, and a
// real worker facade with that token selected.
class ContainerItemsTest : public QmlShellFixture {
protected:
    void SetUp() override
    {
        QmlShellFixture::SetUp();
        // The counter gives each test its own token label, so objects from an earlier test are not
        // found.
        label_ = "containers" + std::to_string(++counter_);
        SoftHsm::InitToken(label_);
        ASSERT_TRUE(TestSupport::GenerateKeyFile(files_.Path(), "rsa2048", "key.pem"));
        ASSERT_TRUE(OpenSsl(files_, {"req", "-x509", "-new", "-key", "key.pem", "-subj", "/CN=Pair Holder", "-days",
                                     "5", "-outform", "DER", "-out", "cert.der"}));
        ASSERT_TRUE(OpenSsl(files_, {"pkey", "-in", "key.pem", "-outform", "DER", "-out", "key.der"}));
        ASSERT_TRUE(OpenSsl(files_, {"pkey", "-in", "key.pem", "-pubout", "-outform", "DER", "-out", "pub.der"}));
        // The three objects share the id 0b01, which marks them as one key pair with its
        // certificate. The echo puts the tool's exit status into the captured output, where rc=0
        // is looked for.
        for (const char* written : {"key.der --type privkey", "pub.der --type pubkey", "cert.der --type cert"})
            EXPECT_NE(std::string::npos,
                      Tool("--write-object " + files_.Path() + "/" + written + " --id 0b01 --label pair; echo rc=$?")
                          .find("rc=0"));
        facade_ = std::make_unique<PKCS11Interface>(CommonDialog::instance(), engine_);
        facade_->loadModule(L"/usr/lib/softhsm/libsofthsm2.so");
        ASSERT_TRUE(SelectSoftHsmToken(*facade_, label_));
    }
    void TearDown() override
    {
        // The facade was built on the engine of the base fixture, so it has to go before the base
        // is torn down.
        facade_.reset();
        QmlShellFixture::TearDown();
    }

    std::string Tool(const std::string& arguments)
    {
        // Error output is merged in, so a failed call shows its reason in the returned text.
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label " +
                            label_ + " --login --pin " + SoftHsm::kPin + " " + arguments + " 2>&1");
    }

    // The first object of the class (owned by the caller).
    QelCertMgrc::Object* Find(CK_OBJECT_CLASS objectClass)
    {
        QelCertMgrc::Object* found = nullptr;
        // The argument is a bit mask of classes: CKO_CERTIFICATE is 1 and gives 2, CKO_PUBLIC_KEY
        // is 2 and gives 4. The returned objects belong to the caller, so those after the first
        // are deleted. Without a match the result is null.
        for (QelCertMgrc::Object* object : facade_->getCard()->FindObjects(1u << objectClass)) {
            if (!found)
                found = object;
            else
                delete object;
        }
        return found;
    }

    // Static because gtest makes a new fixture object for each test, and the number has to go on
    // counting.
    static int counter_;
    std::string label_;
    TempDir files_;
    std::unique_ptr<PKCS11Interface> facade_;
};

int ContainerItemsTest::counter_ = 0;

TEST_F(ContainerItemsTest, ContainerWithoutKeyContainersIsDeletedObjectByObjectOnce)
{
    std::unique_ptr<QelCertMgrc::Object> certificateObject(Find(CKO_CERTIFICATE));
    ASSERT_TRUE(certificateObject);
    CertificateDisplayData record;
    record.facade = facade_.get();
    std::unique_ptr<CPersonalCert> certificate(createPersonalCert(record, *certificateObject));
    auto keyPair = std::make_unique<CKeyPair>();
    keyPair->setHandle(Find(CKO_PUBLIC_KEY));
    keyPair->setIdentifier(QByteArray::fromHex("0b01"));
    keyPair->setFacade(facade_.get());
    // An item without card object, as the online lookup makes them: it
    // neither holds the deletion up nor enters the list.
    CertificateDisplayData bytes;
    std::unique_ptr<CPersonalCert> detached(
        createPersonalCertFromDer(bytes, QByteArray::fromStdString(ReadText(files_ / "cert.der"))));

    RecordingOwner owner;
    CContainer container;
    container.setOwner(&owner);
    container.setFacade(facade_.get());
    // The key pair goes in ahead of the certificates, so the order checked below cannot come from
    // insertion alone.
    container.addPKIObject(keyPair.get());
    container.addPKIObject(certificate.get());
    container.addPKIObject(detached.get());
    // Personal certificates first, in the order added; the rest after them.
    ASSERT_EQ((QList<CPKIObject*>{certificate.get(), detached.get(), keyPair.get()}), container.items());
    EXPECT_TRUE(container.getContainsCert());

    // Both spies are connected before the deletion starts, so that no early signal is missed.
    QSignalSpy requested(&container, &CContainer::objectsRemovalRequested);
    QSignalSpy containers(&container, &CContainer::containersRemovalRequested);
    container.deleteContainer();
    // The second call comes while the first is still waiting for the worker and must not lead to a
    // second request.
    container.deleteContainer();
    // The worker finds that the card deletes no containers (nothing asks
    // the card on this thread: no answer before the worker's); the
    // deletion is asked for once.
    EXPECT_EQ(0, requested.count());
    ASSERT_TRUE(WaitFor([&] { return requested.count() > 0; }));
    // One more round of events gives a wrong second request time to arrive. Without it, a count of
    // 1 could just mean that the test looked too early.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(1, requested.count());
    EXPECT_EQ(0, containers.count());
    // Holds the card objects of the certificate and the key pair in list order. The detached item
    // has none and is left out.
    const auto handles = requested.first().at(0).value<QList<QelCertMgrc::Object*>>();
    EXPECT_EQ((QList<QelCertMgrc::Object*>{certificate->handle(), keyPair->handle()}), handles);
    EXPECT_EQ(QStringLiteral("Deleting Container"), requested.first().at(1).toString());

    // Deleting needs a login, so the PIN window is answered while waiting. The owner is told to
    // remove the container as a whole, not item by item.
    ASSERT_TRUE(WaitAnsweringPin([&] { return !owner.removed.isEmpty(); }, QString::fromLatin1(SoftHsm::kPin)));
    EXPECT_EQ(QList<CPKIObject*>{&container}, owner.removed);
    // The exit status is checked as well, because a listing that failed would also lack the id.
    const std::string listing = Tool("--list-objects; echo rc=$?");
    EXPECT_NE(std::string::npos, listing.find("rc=0")) << listing;
    EXPECT_EQ(std::string::npos, listing.find("0b01")) << listing;
}

TEST_F(ContainerItemsTest, DataFileExportsTheStoredBytes)
{
    // 12 characters of text and the 256 byte values make 268 bytes, the length expected below.
    // Zero bytes and line ends are among them, so an export that stops at a zero or converts line
    // ends is noticed.
    std::string content = "stored file\n";
    for (int i = 0; i < 256; ++i)
        content.push_back(static_cast<char>(i));
    // The temporary stream is closed at the end of the statement, so the data is on disk before
    // the tool reads it.
    std::ofstream(files_ / "stored.bin", std::ios::binary) << content;
    EXPECT_NE(std::string::npos,
              Tool("--write-object " + files_ / "stored.bin" + " --type data --label stored.bin; echo rc=$?").find("rc=0"));
    auto* storage = facade_->getCard()->GetOrCreateExtension<QelCertMgrc::Extensions::PKCSFileStorage>();
    ASSERT_NE(nullptr, storage);
    const auto files = storage->ListFiles(true);
    ASSERT_EQ(1u, files.size());

    RecordingOwner owner;
    CDataFile file;
    file.setOwner(&owner);
    file.setFacade(facade_.get());
    file.setFileHandle(files[0]);
    file.setLength(static_cast<int>(content.size()));
    EXPECT_FALSE(file.isProtected());
    EXPECT_FALSE(file.isCertRequest());
    EXPECT_EQ(QStringLiteral("268 B"), file.fileLength());
    // The export runs through the worker and may ask for the PIN, so its end is recognised by the
    // window that reports it.
    file.exportFile(QUrl::fromLocalFile(QString::fromStdString(files_ / "exported.bin")));
    ASSERT_TRUE(WaitAnsweringPin(
        [] { return WindowsWith("windowTitle", QStringLiteral("Personal repository file export")).size() == 1; },
        QString::fromLatin1(SoftHsm::kPin)));
    // cmp returns 0 just when both files exist and have the same bytes.
    EXPECT_EQ(0, std::system(("cmp -s " + files_ / "stored.bin" + " " + files_ / "exported.bin").c_str()));
}

TEST(ItemTextsTest, KeyPairAndDataFileTexts)
{
    GuiApp();
    // Purpose 5 has no text of its own and falls back to that of the exchange key.
    struct {
        int purpose;
        const char* text;
    } purposes[] = {{0, "signature_key"}, {1, "exchange_key"}, {2, "qualified_signature_key"}, {5, "exchange_key"}};
    for (const auto& c : purposes) {
        CKeyPair key;
        key.setPurpose(c.purpose);
        EXPECT_EQ(QString::fromLatin1(c.text), key.purpose()) << c.purpose;
        EXPECT_EQ(c.purpose == 2, key.isQualifiedSignatureKey());
    }
    CKeyPair key;
    key.setKeySize(4096);
    EXPECT_EQ(QStringLiteral("RSA (4096 bits)"), key.keyType());
    EXPECT_EQ(QStringLiteral("key_pair"), key.objectTitle());
    // Certificate type 0 puts "QC" in front of the title. Before it is set, the title has no
    // prefix.
    key.setCertType(0);
    EXPECT_EQ(QStringLiteral("QC key_pair"), key.objectTitle());
    EXPECT_EQ(QStringLiteral("key_generated"), key.origin());

    CDataFile file;
    // A new item has neither length nor date, and both getters say so instead of showing a zero.
    EXPECT_EQ(QStringLiteral("unavailable information"), file.fileLength());
    EXPECT_EQ(QStringLiteral("unavailable information"), file.creationDate());
    file.setLength(2048);
    EXPECT_EQ(QStringLiteral("2048 B"), file.fileLength());
    QSignalSpy renamed(&file, &CDataFile::nameChanged);
    file.setName(QStringLiteral("a"));
    // Setting the same name again changes nothing and must not emit the signal, so the count stays
    // at 1.
    file.setName(QStringLiteral("a"));
    EXPECT_EQ(1, renamed.count());

    CContainer container;
    EXPECT_EQ(QStringLiteral("new_key_pair"), container.objectTitle());
    EXPECT_FALSE(container.getContainsCert());
    // Nothing to ask an empty container about.
    container.requestContainerInfo();
    // With no items the request sends nothing, and the state stays as it was instead of waiting
    // for an answer.
    EXPECT_EQ(CPKIObject::NotRequested, container.containerInfoState());
}

} // namespace
