// A key pair's whole life on each profile against a simulated card: made
// on the card, certified by a test CA, the certificate stored and read back
// byte for byte, a signature checked by openssl under the certificate's
// key, then the container deleted with its contents and the card erased
// down to its reserved containers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/OpenSslCli.h"
#include "common/CoreResult.h"
#include "core/CardCertificate.h"
#include "core/Hash.h"
#include "support/CardKeyFiles.h"
#include "support/ProfileTestCards.h"
#include "support/TestPki.h"

using namespace Tarnel::Core;
using namespace profiletest;
using TestSupport::Bytes;
using TestSupport::OpenSsl;
using TestSupport::TempDir;

namespace {

const char kMessage[] = "signed with a key that never left the card";

TestSupport::TestPki& Pki()
{
    static TestSupport::TestPki pki;
    return pki;
}

CardSim::CardFile* DataDirectory(const TestPair& t, int type)
{
    return type >= 3 ? FileAt(t.card, {0x3F50, 0x3F20}) : FileAt(t.card, {0x3F20});
}

// The key-pair directories (DFs) in the card's data directory.
size_t KeyDirectories(const TestPair& t, int type)
{
    size_t count = 0;
    for (const auto& child : DataDirectory(t, type)->children)
        count += child->IsDf();
    return count;
}

class StarcosCardKeyLifecycle : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(StarcosCardKeyLifecycle, GenerateCertifySignDeleteErase)
{
    const int type = GetParam();
    ASSERT_TRUE(Pki().Ok());
    TestPair t = MakePair(type, Image(type));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    ASSERT_EQ(t.pair->Login(1, reinterpret_cast<const uint8_t*>("123456"), 6, 0), OK);
    const size_t directoriesBefore = KeyDirectories(t, type);
    const uint32_t publicKeysBefore = t.pair->GetPublicKeyList(false)->Count();

    CardContainerRecord* container = nullptr;
    ASSERT_EQ(t.pair->CreateContainer(L"Lifecycle", 0, 1, &container, true), OK);
    CardPrivateKeyRecord* privateKey = nullptr;
    CardPublicKeyRecord* publicKey = nullptr;
    ASSERT_EQ(t.pair->GenerateKeyPair(container, 0x20 | 0x10, &privateKey, &publicKey, nullptr), OK);
    EXPECT_EQ(KeyDirectories(t, type), directoriesBefore + 1);

    // Certified by the test CA for the exported public key.
    TempDir dir;
    const std::string publicPem = Pki().Dir() / ("card" + std::to_string(type) + ".pub.pem");
    ASSERT_TRUE(TestSupport::WritePublicPem(t.pair->GetCardPublicKey(publicKey, false), publicPem));
    const Bytes der = Pki().IssueForPublicKey(publicPem, "Lifecycle Holder", "leaf");
    ASSERT_FALSE(der.empty());
    CardCertificateRecord* certificate = nullptr;
    ASSERT_EQ(t.pair->CreateCertificateClient(der.data(), static_cast<uint32_t>(der.size()), publicKey, &certificate),
              OK);
    CardCertificate* stored = t.pair->GetCardCertificate(certificate, true);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Bytes(stored->Data(), stored->Data() + stored->Length()), der);
    TestSupport::WriteFile(dir / "cert.der", der);
    TestSupport::WriteFile(dir / "ca.der", Pki().CaDer());
    ASSERT_TRUE(OpenSsl(dir, {"x509", "-inform", "DER", "-in", "cert.der", "-out", "cert.pem"}));
    ASSERT_TRUE(OpenSsl(dir, {"x509", "-inform", "DER", "-in", "ca.der", "-out", "ca.pem"}));
    EXPECT_TRUE(OpenSsl(dir, {"verify", "-CAfile", "ca.pem", "cert.pem"}));

    // The card signs; openssl checks with the certificate's key.
    HashSha256 hash;
    hash.Update(reinterpret_cast<const uint8_t*>(kMessage), sizeof(kMessage) - 1);
    Bytes signature(256);
    uint32_t length = static_cast<uint32_t>(signature.size());
    ASSERT_EQ(t.pair->Sign(privateKey, &hash, signature.data(), &length, 0), OK);
    signature.resize(length);
    TestSupport::WriteFile(dir / "sig.bin", signature);
    TestSupport::WriteText(dir / "data.txt", kMessage);
    ASSERT_TRUE(OpenSsl(dir, {"x509", "-in", "cert.pem", "-pubkey", "-noout", "-out", "certpub.pem"}));
    EXPECT_TRUE(OpenSsl(dir, {"dgst", "-sha256", "-verify", "certpub.pem", "-signature", "sig.bin", "data.txt"}));

    // The container goes with its key pair and certificate.
    ASSERT_EQ(t.pair->DeleteContainer(container, true, false), OK);
    EXPECT_EQ(KeyDirectories(t, type), directoriesBefore);
    EXPECT_EQ(t.pair->GetPublicKeyList(false)->Count(), publicKeysBefore);
    EXPECT_EQ(t.pair->GetPublicKeyList(true)->Count(), publicKeysBefore) << "as the card holds them";

    // Erasing leaves the reserved containers only, the image's key pair
    // included in what goes.
    ASSERT_EQ(t.pair->EraseCard(false), OK);
    List<CardContainerRecord>* containers = t.pair->GetContainerList(true);
    ASSERT_NE(containers, nullptr);
    std::vector<uint32_t> left;
    for (uint32_t i = 0; i < containers->Count(); ++i)
        left.push_back(containers->GetAt(i)->GetObjectId());
    EXPECT_EQ(left, (std::vector<uint32_t>{0x100, 0x101, 0x102}));
    EXPECT_EQ(KeyDirectories(t, type), 0u);
    EXPECT_EQ(t.pair->GetPublicKeyList(true)->Count(), 0u);
    EXPECT_EQ(t.pair->GetPrivateKeyList(true)->Count(), 0u);
    EXPECT_EQ(t.pair->GetFileStorageList(true)->Count(), 0u);
    t.pair->CloseCard();
}

INSTANTIATE_TEST_SUITE_P(Profiles, StarcosCardKeyLifecycle, ::testing::Values(1, 2, 3, 4));
