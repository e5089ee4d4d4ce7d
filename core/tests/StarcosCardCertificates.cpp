// Certificates of the four profiles against simulated cards: a certificate
// issued at test time for the card's own key pair is stored and read back
// byte for byte; qualified keys take only certificates with the QcSSCD
// statement; partner and root certificates come and go with their own
// containers; 3.7 keeps root certificates in the CA-certificate storage;
// and erasing a card leaves only the reserved containers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <openssl/sha.h>

#include "testsupport/OpenSslCli.h"
#include "common/CoreResult.h"
#include "core/CACertStorage.h"
#include "platform/Folders.h"
#include "support/LoggedInProfileTest.h"
#include "support/ProfileTestCards.h"
#include "support/TestPki.h"

using namespace Tarnel::Core;
using namespace profiletest;
using TestSupport::Bytes;
using TestSupport::OpenSsl;
using TestSupport::TempDir;

namespace {

using TestSupport::TestPki;

TestPki& Pki()
{
    static TestPki pki;
    return pki;
}

std::vector<uint16_t> DataDirectory(int type)
{
    return type >= 3 ? std::vector<uint16_t>{0x3F50, 0x3F20} : std::vector<uint16_t>{0x3F20};
}

CardSim::CardFile* DataFile(const TestPair& t, int type, uint32_t objectId)
{
    CardSim::CardFile* directory = FileAt(t.card, {});
    for (uint16_t id : DataDirectory(type))
        directory = directory != nullptr ? directory->Child(id) : nullptr;
    return directory != nullptr ? directory->Child(static_cast<uint16_t>(objectId)) : nullptr;
}

CardSim::CardFile* MetaFile(const TestPair& t, int type, uint16_t fid)
{
    return type >= 3 ? FileAt(t.card, {0x3F50, 0x3F10, fid}) : FileAt(t.card, {0x3F10, fid});
}

size_t UsedRecords(const TestPair& t, int type, uint16_t fid)
{
    size_t used = 0;
    for (const auto& record : MetaFile(t, type, fid)->records)
        used += !record.empty() && record[0] == 0x01;
    return used;
}

std::string Label(const CardRecord* record)
{
    char buffer[81];
    std::string label(buffer, record->GetLabelText(buffer));
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    return label;
}

template <typename T>
T* ByObjectId(List<T>* list, uint32_t objectId)
{
    for (uint32_t i = 0; list != nullptr && i < list->Count(); ++i) {
        if (list->GetAt(i)->recordNumber != 0 && list->GetAt(i)->GetObjectId() == objectId)
            return list->GetAt(i);
    }
    return nullptr;
}

// Whether a command that writes to the card went out after log entry `from`.
bool WroteToCard(const TestPair& t, size_t from)
{
    for (const char* command : {"00DC", "00E2", "00D6", "00E0", "00E4"}) {
        if (t.Sent(command, from))
            return true;
    }
    return false;
}

constexpr uint32_t kKeyContainer = 0x200;
constexpr uint32_t kPublicKey = 0x202;
constexpr uint32_t kKeyDirectory = 0x201;
constexpr uint32_t kUserCertificate = 0x203;

// The private key of the image's key pair, as the simulated card holds it.
std::string CardKeyPem(const TestPair& t, int type)
{
    CardSim::CardFile* key = DataFile(t, type, kKeyDirectory);
    key = key != nullptr ? key->Child(0x0F01) : nullptr;
    return key != nullptr ? key->keyPem : std::string();
}

class StarcosCardCertificates : public LoggedInProfileTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Pki().Ok());
        LoggedInProfileTest::SetUp();
    }
};

} // namespace

TEST_P(StarcosCardCertificates, ClientCertificateForTheCardKeyIsStoredAndReadBack)
{
    const Bytes der = Pki().Issue(CardKeyPem(t, type), "Card Holder", "leaf");
    ASSERT_FALSE(der.empty());
    CardPublicKeyRecord* key = ByObjectId(t.pair->GetPublicKeyList(false), kPublicKey);
    ASSERT_NE(key, nullptr);
    const size_t auditBefore = type == 4 ? MetaFile(t, type, 0x56D0)->records.size() : 0;

    CardCertificateRecord* made = nullptr;
    ASSERT_EQ(t.pair->CreateCertificateClient(der.data(), static_cast<uint32_t>(der.size()), key, &made), OK);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->common.flags, 0x40u);
    EXPECT_EQ(made->GetContainerId(), kKeyContainer);
    EXPECT_EQ(made->GetSetId(), key->GetSetId());
    EXPECT_EQ(made->dataLength, der.size());
    EXPECT_EQ(Label(made), type == 1 ? "Certificate" : "Certificate #" + std::to_string(made->recordNumber));
    const uint32_t objectId = made->GetObjectId();
    CardSim::CardFile* file = DataFile(t, type, objectId);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->data, der);
    EXPECT_EQ(file->rule, 2);

    // Read back from the card through a list read afresh.
    CardCertificateRecord* stored = ByObjectId(t.pair->GetCertificateList(true), objectId);
    ASSERT_NE(stored, nullptr);
    stored->certificate.reset();
    CardCertificate* exported = t.pair->GetCardCertificate(stored, false);
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(Bytes(exported->Data(), exported->Data() + exported->Length()), der);
    // The certificate's key is the one the card holds for the pair.
    EXPECT_EQ(t.pair->FindPublicKeyOfCertificate(stored), key);

    if (type == 4) {
        // 3.7 logs the import of a certificate for a key made on the card.
        const auto& audit = MetaFile(t, type, 0x56D0)->records;
        ASSERT_EQ(audit.size(), auditBefore + 1);
        EXPECT_EQ(audit.back()[0], 0x30);
        EXPECT_EQ(audit.back()[2] << 8 | audit.back()[3], static_cast<int>(objectId & 0xFFFF));
    }

    // Deleting a client certificate leaves its key pair's container.
    const size_t certificatesBefore = UsedRecords(t, type, 0x5630);
    const size_t containersBefore = UsedRecords(t, type, 0x5650);
    ASSERT_EQ(t.pair->DeleteCertificate(stored), OK);
    EXPECT_EQ(DataFile(t, type, objectId), nullptr);
    EXPECT_EQ(UsedRecords(t, type, 0x5630), certificatesBefore - 1);
    EXPECT_EQ(UsedRecords(t, type, 0x5650), containersBefore);
    EXPECT_EQ(ByObjectId(t.pair->GetCertificateList(false), objectId), nullptr);
    if (type == 4) {
        const auto& audit = MetaFile(t, type, 0x56D0)->records;
        ASSERT_EQ(audit.size(), auditBefore + 2);
        EXPECT_EQ(audit.back()[0], 0x40);
    }
    EXPECT_EQ(t.pair->DeleteCertificate(nullptr), ERR_INVALID_PARAMETER);
}

// A client certificate marked 0x04 (its container's default) takes that mark
// off the container when it is deleted; the container record on the card
// changes with it.
TEST_P(StarcosCardCertificates, DefaultCertificateTakesTheMarkOffItsContainer)
{
    CardCertificateRecord* record = ByObjectId(t.pair->GetCertificateList(false), kUserCertificate);
    ASSERT_NE(record, nullptr);
    CardContainerRecord* container = t.pair->GetCard()->FindContainerOfCertificate(record);
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->GetObjectId(), kKeyContainer);
    ASSERT_TRUE(container->common.flags & 0x04) << "the image's container carries the mark";
    record->common.flags |= 0x04;
    ASSERT_EQ(t.pair->DeleteCertificate(record), OK);
    EXPECT_FALSE(container->common.flags & 0x04);
    CardContainerRecord* reread = ByObjectId(t.pair->GetContainerList(true), kKeyContainer);
    ASSERT_NE(reread, nullptr);
    EXPECT_FALSE(reread->common.flags & 0x04) << "as the card holds it";
}

TEST_P(StarcosCardCertificates, ShortenedCertificateFileGives117AndNoContent)
{
    CardCertificateRecord* record = ByObjectId(t.pair->GetCertificateList(false), kUserCertificate);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(t.pair->GetCardCertificate(record, true), nullptr);
    CardSim::CardFile* file = DataFile(t, type, kUserCertificate);
    ASSERT_NE(file, nullptr);
    file->data.resize(file->data.size() - 10);
    EXPECT_EQ(t.Profile()->ExportCardCertificate(record, 0), ERR_CARD_DATA_INVALID);
    EXPECT_EQ(record->certificate, nullptr);
    EXPECT_EQ(t.pair->GetCardCertificate(record, true), nullptr);
    // A file longer than its record says is refused the same way.
    file->data.resize(file->data.size() + 20, 0x00);
    EXPECT_EQ(t.Profile()->ExportCardCertificate(record, 0), ERR_CARD_DATA_INVALID);
    EXPECT_EQ(record->certificate, nullptr);
}

TEST_P(StarcosCardCertificates, QualifiedKeyTakesOnlyCertificatesWithQcSscd)
{
    const std::string keyPem = CardKeyPem(t, type);
    const Bytes withoutSscd = Pki().Issue(keyPem, "Qualified Holder", "noqc");
    const Bytes withSscd = Pki().Issue(keyPem, "Qualified Holder", "qc");
    ASSERT_FALSE(withoutSscd.empty());
    ASSERT_FALSE(withSscd.empty());
    CardPublicKeyRecord* key = ByObjectId(t.pair->GetPublicKeyList(false), kPublicKey);
    ASSERT_NE(key, nullptr);
    key->common.flags |= 0x80; // the key of a qualified-signature slot
    const uint32_t count = t.pair->GetCertificateList(false)->Count();

    const size_t log = t.LogSize();
    CardCertificateRecord* made = nullptr;
    const int32_t refused =
        t.pair->CreateCertificateClient(withoutSscd.data(), static_cast<uint32_t>(withoutSscd.size()), key, &made);
    if (type >= 3) {
        // The eSign profiles refuse it before anything is written.
        EXPECT_EQ(refused, ERR_OPERATION_NOT_ALLOWED);
        EXPECT_EQ(made, nullptr);
        EXPECT_FALSE(WroteToCard(t, log));
        EXPECT_EQ(t.pair->GetCertificateList(false)->Count(), count);
        ASSERT_EQ(t.pair->CreateCertificateClient(withSscd.data(), static_cast<uint32_t>(withSscd.size()), key, &made),
                  OK);
    } else {
        // 3.0 and 3.5 have no qualified slots: the flag means nothing there.
        EXPECT_EQ(refused, OK);
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(t.pair->GetCertificateList(false)->Count(), count + 1);
}

TEST_P(StarcosCardCertificates, PartnerCertificateLivesInItsOwnContainer)
{
    const Bytes der = Pki().Issue("", "Partner One", "leaf");
    ASSERT_FALSE(der.empty());
    // The partner's name is taken already: its container gets a suffix.
    CardContainerRecord* namesake = nullptr;
    ASSERT_EQ(t.pair->CreateContainer(L"Partner One", 0, 1, &namesake, false), OK);
    const size_t containersBefore = UsedRecords(t, type, 0x5650);

    CardCertificateRecord* partner = nullptr;
    ASSERT_EQ(t.pair->CreateCertificatePartner(der.data(), static_cast<uint32_t>(der.size()), &partner), OK);
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->common.flags, 0x20u);
    CardContainerRecord* container = t.pair->FindContainerOfCertificate(partner);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(Label(container), "Partner One (2)");
    EXPECT_EQ(container->containerKind, 2u);
    EXPECT_NE(partner->GetSetId(), 0u);
    EXPECT_EQ(UsedRecords(t, type, 0x5650), containersBefore + 1);
    const uint32_t partnerId = partner->GetObjectId();
    const uint32_t containerId = container->GetObjectId();
    ASSERT_NE(DataFile(t, type, partnerId), nullptr);

    // Deleting the certificate alone takes its container with it.
    const size_t certificatesBefore = UsedRecords(t, type, 0x5630);
    ASSERT_EQ(t.pair->DeleteCertificate(partner), OK);
    EXPECT_EQ(DataFile(t, type, partnerId), nullptr);
    EXPECT_EQ(UsedRecords(t, type, 0x5630), certificatesBefore - 1);
    EXPECT_EQ(UsedRecords(t, type, 0x5650), containersBefore);
    EXPECT_EQ(ByObjectId(t.pair->GetContainerList(true), containerId), nullptr);
    EXPECT_NE(ByObjectId(t.pair->GetContainerList(false), namesake->GetObjectId()), nullptr);

    // Deleting the container with the certificate in it deletes the
    // container once: a second deletion would find its record freed.
    ASSERT_EQ(t.pair->CreateCertificatePartner(der.data(), static_cast<uint32_t>(der.size()), &partner), OK);
    container = t.pair->FindContainerOfCertificate(partner);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(t.pair->DeleteContainer(container, true, false), OK);
    EXPECT_EQ(UsedRecords(t, type, 0x5630), certificatesBefore - 1);
    EXPECT_EQ(UsedRecords(t, type, 0x5650), containersBefore);
}

TEST_P(StarcosCardCertificates, RootCertificate)
{
    const Bytes der = Pki().CaDer();
    const size_t containersBefore = UsedRecords(t, type, 0x5650);
    CardCertificateRecord* root = nullptr;
    if (type == 4) {
        // 3.7 hands root certificates to the CA-certificate storage (see
        // StarcosCard37Roots): the card gets nothing, whatever the storage says.
        const size_t log = t.LogSize();
        const int32_t result = t.pair->CreateCertificateRoot(der.data(), static_cast<uint32_t>(der.size()), &root);
        EXPECT_TRUE(result == OK || result == ERR_CA_STORAGE_REFUSED) << result;
        EXPECT_FALSE(WroteToCard(t, log));
        EXPECT_EQ(UsedRecords(t, type, 0x5650), containersBefore);
        if (result == OK) { // the storage is the process's: leave it as it was
            EXPECT_EQ(t.pair->DeleteCertificate(root), OK);
        }
        return;
    }
    ASSERT_EQ(t.pair->CreateCertificateRoot(der.data(), static_cast<uint32_t>(der.size()), &root), OK);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->common.flags, 0x08u);
    CardContainerRecord* container = t.pair->FindContainerOfCertificate(root);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(Label(container), "Cardsim Test CA");
    EXPECT_EQ(container->containerKind, 3u);
    const uint32_t rootId = root->GetObjectId();
    ASSERT_NE(DataFile(t, type, rootId), nullptr);
    EXPECT_EQ(DataFile(t, type, rootId)->data, der);

    ASSERT_EQ(t.pair->DeleteCertificate(root), OK);
    EXPECT_EQ(DataFile(t, type, rootId), nullptr);
    EXPECT_EQ(UsedRecords(t, type, 0x5650), containersBefore);

    // The built-in root sits in a reserved container, which stays.
    CardCertificateRecord* builtIn = ByObjectId(t.pair->GetCertificateList(false), 0x180);
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(t.pair->DeleteCertificate(builtIn), OK);
    EXPECT_EQ(UsedRecords(t, type, 0x5650), containersBefore);
    EXPECT_EQ(DataFile(t, type, 0x180), nullptr);

    // Not a certificate: nothing is created.
    const Bytes junk(40, 0x30);
    EXPECT_NE(t.pair->CreateCertificateRoot(junk.data(), static_cast<uint32_t>(junk.size()), &root), OK);
    EXPECT_EQ(UsedRecords(t, type, 0x5650), containersBefore);
}

TEST_P(StarcosCardCertificates, UpdateAttributes)
{
    CardCertificateRecord* record = ByObjectId(t.pair->GetCertificateList(false), kUserCertificate);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->SetLabel("Renamed"));
    const size_t log = t.LogSize();
    const int32_t result = t.pair->UpdateCertificateAttr(record);
    if (type == 1) {
        // 3.0 does not rewrite the record, and the update still succeeds.
        EXPECT_EQ(result, OK);
        EXPECT_FALSE(WroteToCard(t, log));
        return;
    }
    ASSERT_EQ(result, OK);
    CardCertificateRecord* stored = ByObjectId(t.pair->GetCertificateList(true), kUserCertificate);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Label(stored), "Renamed");
    EXPECT_EQ(t.pair->UpdateCertificateAttr(nullptr), ERR_INVALID_PARAMETER);
}

TEST_P(StarcosCardCertificates, EraseCardKeepsOnlyTheReservedContainers)
{
    // Key pairs are deleted by their own operation, tested with it: this
    // card holds certificates, requests and file storages only.
    for (uint16_t fid : {0x5680, 0x5690}) {
        for (auto& record : MetaFile(t, type, fid)->records)
            record = {0x00};
    }
    ASSERT_NE(t.pair->GetPublicKeyList(true), nullptr);
    ASSERT_NE(t.pair->GetPrivateKeyList(true), nullptr);
    CardContainerRecord* keyContainer = ByObjectId(t.pair->GetContainerList(false), kKeyContainer);
    ASSERT_NE(keyContainer, nullptr);
    const uint8_t request[] = {0x30, 0x03, 0x02, 0x01, 0x00};
    CardFileStorageRecord* requestRecord = nullptr;
    ASSERT_EQ(t.pair->CreateCertificateRequest(request, sizeof(request), keyContainer, &requestRecord), OK);
    const Bytes partner = Pki().Issue("", "Erased Partner", "leaf");
    CardCertificateRecord* made = nullptr;
    ASSERT_EQ(t.pair->CreateCertificatePartner(partner.data(), static_cast<uint32_t>(partner.size()), &made), OK);
    CardContainerRecord* empty = nullptr;
    ASSERT_EQ(t.pair->CreateContainer(L"Empty", 0, 1, &empty, false), OK);
    const uint8_t data[] = {1, 2, 3};
    CardFileStorageRecord* loose = nullptr;
    ASSERT_EQ(t.pair->CreateFileStorage(L"Loose", 0, 0, data, sizeof(data), &loose, false), OK);

    ASSERT_EQ(t.pair->EraseCard(false), OK);
    List<CardContainerRecord>* containers = t.pair->GetContainerList(true);
    ASSERT_NE(containers, nullptr);
    std::vector<uint32_t> left;
    for (uint32_t i = 0; i < containers->Count(); ++i) {
        if (containers->GetAt(i)->recordNumber != 0)
            left.push_back(containers->GetAt(i)->GetObjectId());
    }
    EXPECT_EQ(left, (std::vector<uint32_t>{0x100, 0x101, 0x102}));
    EXPECT_EQ(UsedRecords(t, type, 0x5650), 3u);
    EXPECT_EQ(UsedRecords(t, type, 0x5670), 0u);
    EXPECT_EQ(UsedRecords(t, type, 0x5680), 0u);
    EXPECT_EQ(UsedRecords(t, type, 0x5690), 0u);
    List<CardFileStorageRecord>* storages = t.pair->GetFileStorageList(true);
    ASSERT_NE(storages, nullptr);
    for (uint32_t i = 0; i < storages->Count(); ++i)
        EXPECT_EQ(storages->GetAt(i)->recordNumber, 0);
    EXPECT_EQ(DataFile(t, type, kUserCertificate), nullptr);
    // The built-in root in the reserved container stays.
    EXPECT_NE(DataFile(t, type, 0x180), nullptr);
}

TEST_P(StarcosCardCertificates, EraseCardCanKeepBuiltInRoots)
{
    if (type == 4)
        return; // 3.7 keeps no root certificates on the card
    const Bytes der = Pki().NewCa("Kept Root");
    ASSERT_FALSE(der.empty());
    CardCertificateRecord* root = nullptr;
    ASSERT_EQ(t.pair->CreateCertificateRoot(der.data(), static_cast<uint32_t>(der.size()), &root), OK);
    const uint32_t rootId = root->GetObjectId();
    const uint32_t containerId = t.pair->FindContainerOfCertificate(root)->GetObjectId();
    // The card lists the root's digest among its built-in roots.
    Bytes hash{0x01, SHA_DIGEST_LENGTH};
    hash.resize(2 + SHA_DIGEST_LENGTH);
    SHA1(der.data(), der.size(), hash.data() + 2);
    MetaFile(t, type, 0x5660)->records.push_back(hash);
    ASSERT_NE(t.pair->GetRootHashList(true), nullptr);
    // Read from the card again, not served from what creation left.
    ByObjectId(t.pair->GetCertificateList(false), rootId)->certificate.reset();
    for (uint16_t fid : {0x5680, 0x5690}) {
        for (auto& record : MetaFile(t, type, fid)->records)
            record = {0x00};
    }
    ASSERT_NE(t.pair->GetPublicKeyList(true), nullptr);
    ASSERT_NE(t.pair->GetPrivateKeyList(true), nullptr);

    ASSERT_EQ(t.pair->EraseCard(true), OK);
    EXPECT_NE(ByObjectId(t.pair->GetCertificateList(true), rootId), nullptr);
    EXPECT_NE(ByObjectId(t.pair->GetContainerList(true), containerId), nullptr);
    EXPECT_NE(DataFile(t, type, rootId), nullptr);
    EXPECT_EQ(DataFile(t, type, kUserCertificate), nullptr);

    ASSERT_EQ(t.pair->EraseCard(false), OK);
    EXPECT_EQ(ByObjectId(t.pair->GetCertificateList(true), rootId), nullptr);
    EXPECT_EQ(ByObjectId(t.pair->GetContainerList(true), containerId), nullptr);
    EXPECT_EQ(DataFile(t, type, rootId), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Profiles, StarcosCardCertificates, ::testing::Values(1, 2, 3, 4));

namespace {

// Points this process's CA-certificate storage at a signing key of the
// test's own; false when the storage was built before it could be.
bool ConfigureCaStorage(const TempDir& dir)
{
    const std::string folder = qelwin::ProductDataFolder("Qel Tarnel");
    if (!OpenSsl(dir, {"genrsa", "-out", "store.pem", "2048"}) ||
        !OpenSsl(dir, {"rsa", "-in", "store.pem", "-RSAPublicKey_out", "-outform", "DER", "-out", "store.pub"}) ||
        !OpenSsl(dir, {"base64", "-A", "-in", "store.pub", "-out", "store.pub.b64"}) ||
        !OpenSsl(dir, {"rsa", "-in", "store.pem", "-traditional", "-outform", "DER", "-out", "store.der"}) ||
        !OpenSsl(dir, {"base64", "-A", "-in", "store.der", "-out", "store.der.b64"}))
        return false;
    const Bytes publicKey = TestSupport::ReadFileBytes(dir / "store.pub.b64");
    std::ofstream(folder + "/Tarnel.ini", std::ios::app)
        << "\n[CACertificates]\nUserPublicKey=" << std::string(publicKey.begin(), publicKey.end()) << "\n";
    const std::string keyFile = folder + "/CACertStorage.key";
    TestSupport::WriteFile(keyFile, TestSupport::ReadFileBytes(dir / "store.der.b64"));
    chmod(keyFile.c_str(), 0600);
    return CACertStorage::Instance().SignPayload("[]").has_value();
}

} // namespace

TEST(StarcosCard37Roots, RootCertificatesGoToTheCaStorage)
{
    ASSERT_TRUE(Pki().Ok());
    TestPair t = MakePair(4, Image(4));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    TempDir dir;
    if (!ConfigureCaStorage(dir))
        GTEST_SKIP() << "the CA-certificate storage of this process was built earlier; run this test alone";
    const std::string keyFile = qelwin::ProductDataFolder("Qel Tarnel") + "/CACertStorage.key";
    List<CardCertificateRecord>* list = t.pair->GetCertificateList(false);
    ASSERT_NE(list, nullptr);
    const uint32_t count = list->Count();
    const Bytes der = Pki().NewCa("Stored Root");
    ASSERT_FALSE(der.empty());
    const std::string derText(der.begin(), der.end());

    // The storage refuses to sign with a key that others can read: 135,
    // and the card object's cache gains nothing.
    chmod(keyFile.c_str(), 0644);
    CardCertificateRecord* root = nullptr;
    EXPECT_EQ(t.pair->CreateCertificateRoot(der.data(), static_cast<uint32_t>(der.size()), &root),
              ERR_CA_STORAGE_REFUSED);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(t.pair->GetCertificateList(false)->Count(), count);
    const Bytes junk(64, 0x30);
    EXPECT_EQ(t.pair->CreateCertificateRoot(junk.data(), static_cast<uint32_t>(junk.size()), &root),
              ERR_CA_STORAGE_REFUSED);
    EXPECT_EQ(t.pair->GetCertificateList(false)->Count(), count);

    // Accepted: in the storage and in the cache, nothing on the card.
    chmod(keyFile.c_str(), 0600);
    const size_t log = t.LogSize();
    ASSERT_EQ(t.pair->CreateCertificateRoot(der.data(), static_cast<uint32_t>(der.size()), &root), OK);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->common.flags, 0x88u);
    EXPECT_EQ(t.pair->GetCertificateList(false)->Count(), count + 1);
    EXPECT_FALSE(WroteToCard(t, log));
    CACertStorage& storage = CACertStorage::Instance();
    EXPECT_LT(storage.IndexOf(derText), storage.GetCount());
    CardCertificate* content = t.pair->GetCardCertificate(root, true);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(Bytes(content->Data(), content->Data() + content->Length()), der);

    // Listed again after a fresh read of the card.
    list = t.pair->GetCertificateList(true);
    CardCertificateRecord* listed = nullptr;
    for (uint32_t i = 0; i < list->Count(); ++i) {
        CardCertificateRecord* record = list->GetAt(i);
        if (record->certificate && Bytes(record->certificate->Data(),
                                         record->certificate->Data() + record->certificate->Length()) == der)
            listed = record;
    }
    ASSERT_NE(listed, nullptr);

    // Removed from the storage and the cache, still nothing on the card.
    const uint32_t listedCount = list->Count();
    ASSERT_EQ(t.pair->DeleteCertificate(listed), OK);
    EXPECT_EQ(storage.IndexOf(derText), storage.GetCount());
    EXPECT_EQ(t.pair->GetCertificateList(false)->Count(), listedCount - 1);
    EXPECT_FALSE(WroteToCard(t, log));
    t.pair->CloseCard();
}
