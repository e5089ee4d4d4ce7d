// The token's object list loaded from a simulated Starcos 3.5 card in
// this process, and the private keys' operations on that card.
#include <gtest/gtest.h>

#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/CardRecords.h"
#include "core/ConfigCore.h"
#include "core/Certificate.h"
#include "core/ReaderCardPair.h"
#include "core/RsaPublicKey.h"
#include "core/StarcosCard.h"
#include "objects/AsymPrivateKey.h"
#include "objects/AttributeBlock.h"
#include "objects/FileStorage.h"
#include "objects/ObjectKinds.h"
#include "objects/Pkcs11ObjectList.h"

using namespace Tarnel;

namespace {

// An unset variable comes back as an empty string, so callers can append to the result; building a
// std::string from the null pointer that getenv returns would be undefined.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// One settings folder and one configuration load serve the whole suite, while each test gets a
// fresh pair_ and list_ with the card of reader 1 already loaded. list_ is declared after pair_,
// so it is destroyed first and its objects are gone before the pair they came from.
class ObjectCard : public ::testing::Test {
protected:
    // The card core's settings with a connection time-out, from a
    // Tarnel.ini of the test's own.
    static void SetUpTestSuite()
    {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qel-pkcs11-objects-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const std::string settings = folder_ + "/Qel Tarnel";
        ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // Load runs below.
        std::ofstream(settings + "/Tarnel.ini") << "[Core]\nConnectTimeout=10000\n";
        // The variable names the folder above "Qel Tarnel" and has to be set before Load is
        // called.
        setenv("QEL_PROGRAMDATA", folder_.c_str(), 1);
        static int anchor = 0;
        Core::GetConfigCore().Load(&anchor);
        // The factory is installed before the first SetUp, whose Connect calls CreateCard.
        Core::StarcosCard::InstallCardFactory();
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    void SetUp() override
    {
        // A failed ASSERT in Connect leaves Connect alone, not SetUp; GoogleTest still skips the
        // test body, since the fatal failure is recorded.
        Connect(pair_, 1);
        ASSERT_EQ(list_.AddAllObjectsFromCard(pair_), static_cast<CK_RV>(CKR_OK));
    }

    // A pair on the card of the harness's reader `n`.
    static void Connect(Core::ReaderCardPair& pair, int n)
    {
        // For n = 1 the variable is CARDSIM_READER_1. pcscd adds two numbers to the configured
        // reader name, here " 00 00".
        const std::string reader = Env(("CARDSIM_READER_" + std::to_string(n)).c_str()) + " 00 00";
        // The reader comes first, because the card type is then detected through it.
        ASSERT_EQ(pair.CreateReader(pair.DetectReaderType(reader.c_str()), reader.c_str()), Core::OK) << reader;
        ASSERT_EQ(pair.CreateCard(pair.DetectCardType()), Core::OK);
    }

    // The first RSA private key whose card gives its public key, and the
    // handle of that public key in the list.
    const Core::AsymPrivateKey* KeyWithPublicKey(uint32_t& publicHandle)
    {
        for (uint32_t handle : list_.Handles()) {
            const auto* key = dynamic_cast<const Core::AsymPrivateKey*>(list_.FindObject(handle));
            if (key == nullptr || key->GetKeyType() != Core::Key::TypeRsaPrivate)
                continue;
            // The identifier is what ties the two halves of a key pair together; the inner loop
            // looks for a public key carrying the same bytes.
            const std::vector<uint8_t> id = Core::GetCryptokiIdBytes(*key);
            for (uint32_t other : list_.Handles()) {
                const Core::CoreObject* object = list_.FindObject(other);
                // An empty identifier matches nothing; otherwise two objects without one would
                // pass for a pair.
                if (Pkcs11::KeyTypeOf(*object) == Core::Key::TypeRsaPublic && !id.empty() &&
                    Core::GetCryptokiIdBytes(*object) == id) {
                    publicHandle = other;
                    return key;
                }
            }
        }
        // publicHandle is left untouched here. A key that is returned above still belongs to
        // list_.
        return nullptr;
    }

    // Static, because the suite-level functions run without a fixture object.
    static std::string folder_;
    Core::ReaderCardPair pair_;
    Pkcs11::Pkcs11ObjectList list_;
};

std::string ObjectCard::folder_;

} // namespace

// Walks the handles once and checks numbering, order and attributes together, then loads again to
// see that nothing is added.
TEST_F(ObjectCard, LoadingNumbersTheKindsInOrderOnce)
{
    EXPECT_TRUE(list_.IsLoaded());
    for (uint32_t mask : {Pkcs11::Pkcs11ObjectList::LoadedCertificates, Pkcs11::Pkcs11ObjectList::LoadedPrivateKeys,
                          Pkcs11::Pkcs11ObjectList::LoadedPublicKeys, Pkcs11::Pkcs11ObjectList::LoadedData})
        EXPECT_TRUE(list_.IsLoaded(mask)) << mask;
    // IsLoaded() without a mask is true while mask 8 is not, so a complete load does not depend on
    // that bit.
    EXPECT_FALSE(list_.IsLoaded(8)) << "no secret keys";
    // Certificates, public keys, private keys, data files; handles from 1.
    const std::map<CK_OBJECT_CLASS, int> rank = {
        {CKO_CERTIFICATE, 0}, {CKO_PUBLIC_KEY, 1}, {CKO_PRIVATE_KEY, 2}, {CKO_DATA, 3}};
    std::map<int, int> counts;
    // The rank may stay or rise from one handle to the next: 0, 0, 1, 2, 2 passes, while 0, 2, 1
    // fails at handle 3.
    int last = 0;
    uint32_t expectedHandle = 1;
    for (uint32_t handle : list_.Handles()) {
        EXPECT_EQ(handle, expectedHandle++);
        Core::CoreObject* object = list_.FindObject(handle);
        ASSERT_NE(object, nullptr);
        // A class outside the map makes at() throw, which fails the test.
        const int kind = rank.at(Pkcs11::Pkcs11ObjectList::GetPkcs11KeyClass(*object));
        EXPECT_GE(kind, last) << "handle " << handle;
        last = kind;
        ++counts[kind];
        const Core::AttributeBlock block = Core::AttributeBlock::Of(*object);
        EXPECT_TRUE(block.token);
        EXPECT_EQ(block.isPrivate, kind == 2);
        EXPECT_NE(object->GetCardObjectId(), 0u);
        if (Pkcs11::IsCertificate(*object)) {
            EXPECT_EQ(Core::GetCryptokiIdBytes(*object).size(), 20u);
        }
    }
    // Rank 3, the data files, is left out: a card without any still passes.
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_GT(counts[kind], 0) << kind;
    for (Core::CoreObjectList::LoadedKind kind :
         {Core::CoreObjectList::Certificates, Core::CoreObjectList::PublicKeys, Core::CoreObjectList::PrivateKeys})
        EXPECT_TRUE(list_.IsKindLoaded(kind)) << kind;
    // A kind loaded once is not loaded again.
    const uint32_t count = list_.GetCount();
    EXPECT_EQ(list_.AddAllFromCard(&pair_), Core::OK);
    EXPECT_EQ(list_.GetCount(), count);
}

// Each step feeds the next: the record gives the authentication code for the login, and the
// fetched public key gives the buffer sizes and checks what the private key did.
TEST_F(ObjectCard, APrivateKeyWorksThroughItsCardRecord)
{
    uint32_t publicHandle = 0;
    const Core::AsymPrivateKey* key = KeyWithPublicKey(publicHandle);
    ASSERT_NE(key, nullptr) << "a private key shares its identifier with its public key";
    const auto* publicKey = dynamic_cast<const Core::RsaPublicKey*>(list_.FindObject(publicHandle));
    ASSERT_NE(publicKey, nullptr);

    const Core::CardPrivateKeyRecord* record = key->FindCardRecord(&pair_);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetObjectId(), key->GetCardObjectId());
    const uint32_t authCode = Core::AsymPrivateKey::AuthCodeOf(*record);
    EXPECT_TRUE(authCode >= 1 && authCode <= 5) << authCode;

    const std::unique_ptr<Core::AsymPublicKey> fetched = key->GetPublicKey(&pair_);
    const auto* rsa = dynamic_cast<const Core::RsaPublicKey*>(fetched.get());
    ASSERT_NE(rsa, nullptr);
    // The key fetched through the private key must equal the one the list loaded for itself. Its
    // length also sizes the buffers below, since an RSA result is as long as the modulus.
    const std::vector<uint8_t> modulus(rsa->GetModulus(), rsa->GetModulus() + rsa->GetModulusLength());
    EXPECT_EQ(modulus,
              std::vector<uint8_t>(publicKey->GetModulus(), publicKey->GetModulus() + publicKey->GetModulusLength()));

    ASSERT_EQ(pair_.OpenCard(), Core::OK);
    const uint8_t pin[] = {'1', '2', '3', '4', '5', '6'};
    ASSERT_EQ(pair_.Login(authCode, pin, sizeof pin, 0), Core::OK);
    const std::vector<uint8_t> data(20, 0x5C);
    std::vector<uint8_t> signature(modulus.size());
    // In: the room in the buffer. Out: the bytes written.
    uint32_t length = static_cast<uint32_t>(signature.size());
    EXPECT_EQ(key->Sign(&pair_, data.data(), static_cast<uint32_t>(data.size()), signature.data(), &length, 0),
              Core::OK);
    EXPECT_EQ(length, modulus.size());
    // The verifier holds nothing but the fetched modulus and exponent, so a good signature proves
    // that they belong to the card's private key.
    Core::RsaPublicKey verifier;
    ASSERT_EQ(verifier.SetKey(rsa->GetModulus(), rsa->GetModulusLength(), rsa->GetExponent(),
                              rsa->GetExponentLength()),
              Core::OK);
    EXPECT_EQ(verifier.VerifyRaw(data.data(), static_cast<uint32_t>(data.size()), signature.data(), length), Core::OK);

    const std::vector<uint8_t> secret = {'s', 'e', 'c', 'r', 'e', 't', ' ', 'k', 'e', 'y'};
    std::vector<uint8_t> cryptogram(modulus.size());
    uint32_t cryptogramLength = static_cast<uint32_t>(cryptogram.size());
    ASSERT_EQ(verifier.Encrypt(secret.data(), static_cast<uint32_t>(secret.size()), cryptogram.data(),
                               &cryptogramLength, Core::PaddingPkcs1),
              Core::OK);
    std::vector<uint8_t> plain(modulus.size());
    uint32_t plainLength = static_cast<uint32_t>(plain.size());
    EXPECT_EQ(key->Decrypt(&pair_, cryptogram.data(), cryptogramLength, plain.data(), &plainLength, 0), Core::OK);
    // Decrypt answers the length without the padding, here 10, so the buffer is cut from the
    // modulus length before the comparison.
    plain.resize(plainLength);
    EXPECT_EQ(plain, secret);

    // A key whose record is gone answers 106 and leaves the card alone.
    Core::RsaPrivateKey gone(0x7FFF7FFF);
    // The first Sign overwrote the length, so the room is given anew.
    length = static_cast<uint32_t>(signature.size());
    EXPECT_EQ(gone.Sign(&pair_, data.data(), static_cast<uint32_t>(data.size()), signature.data(), &length, 0),
              Core::ERR_OPERATION_FAILED);
    EXPECT_EQ(gone.Decrypt(&pair_, cryptogram.data(), cryptogramLength, plain.data(), &plainLength, 0),
              Core::ERR_OPERATION_FAILED);
    EXPECT_EQ(gone.GetPublicKey(&pair_), nullptr);
    pair_.Logout();
    pair_.CloseCard();
}

// Uses a pair and a list of its own; the fixture's list is already loaded from reader 1.
TEST_F(ObjectCard, AFailedLoadingIsTriedAgain)
{
    // The second card's first certificate record is damaged.
    Core::ReaderCardPair damaged;
    Connect(damaged, 2);
    Pkcs11::Pkcs11ObjectList list;
    // Had the first failure set a loaded flag, the second call could skip the card and answer
    // success.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(list.AddAllObjectsFromCard(damaged), static_cast<CK_RV>(CKR_FUNCTION_FAILED));
        EXPECT_FALSE(list.IsLoaded());
        EXPECT_FALSE(list.IsKindLoaded(Core::CoreObjectList::Certificates));
    }
}
