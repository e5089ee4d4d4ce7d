// The PKCS#11 provider over our own module on the simulated Starcos 3.5
// card behind a private pcscd: the module names the provider, and a key the
// card makes signs through it; on the eSign card a qualified key asks for
// its PIN at every signature.
#include "pki2/IPrivateKey.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/RequestPkcs10.h"
#include "pki2/Utils.h"

#include <certmgr/ModuleList.h>

#include "ModuleUnderTest.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace QelPKI2Lib;

namespace {

class CardPin : public QelCertMgrc::PINDialog {
public:
    int shown = 0;
    bool Show(int, int) override
    {
        ++shown;
        return true;
    }
    std::wstring GetPIN() override { return L"123456"; }
    std::wstring GetNewPIN() override { return std::wstring(); }
};

} // namespace

TEST(Pkcs11TarnelCard, TheModuleNamesTheProviderAndTheCardSigns)
{
    // The module's settings of the simulated cards, a triple-DES proof key
    // of the test's own (the 3.5 card's key-origin proofs need one) and a
    // log of its own.
    p11test::Module module;
    ASSERT_EQ(module.Load("[Core]\nProofKeyStarcos3x=00112233445566778899AABBCCDDEEFF\n"), "");
    try {
    QelCertMgrc::ModuleList modules;
    ProviderPkcs11 provider(modules, Utils::MultiByte2WideChar(QEL_PKCS11_MODULE, "UTF-8"));
    EXPECT_EQ(provider.GetProviderName(), L"Qel Tarnel PKCS#11 Library");
    EXPECT_TRUE(provider.IsTarnel());
    std::vector<std::unique_ptr<CardIdentifier>> cards = provider.GetCards(IProvider::WString());
    ASSERT_EQ(cards.size(), 1u);
    provider.SetCard(cards[0]);
    CardPin pin;
    provider.GetCurrentCard().SetPINDialog(&pin);

    // A key made by the card signs what OpenSSL verifies with its public key.
    std::shared_ptr<IPrivateKey> rsa = provider.GenerateKeyRSA(2048, L"Card key", Sign, nullptr);
    ASSERT_NE(rsa, nullptr);
    EXPECT_EQ(pin.shown, 1);
    EXPECT_EQ(rsa->GetKeySize(), 2048);
    IPrivateKey::Bytes digest(32);
    SHA256(reinterpret_cast<const unsigned char*>("card"), 4, digest.data());
    IPrivateKey::Bytes signature;
    rsa->SignData("Sha256", 1, digest, signature);
    EXPECT_EQ(pin.shown, 2);
    EVP_PKEY* publicKey = rsa->GetPublicEVP_PKEY();
    ASSERT_NE(publicKey, nullptr);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(publicKey, nullptr);
    ASSERT_EQ(EVP_PKEY_verify_init(context), 1);
    EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(context, EVP_sha256());
    EXPECT_EQ(EVP_PKEY_verify(context, signature.data(), signature.size(), digest.data(), digest.size()), 1);
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(publicKey);

    // The card proves the origin of the key it made: the module answers the
    // proof's length first, then the proof, which becomes the authority's
    // smart-card-info attribute.
    std::string oid;
    IPrivateKey::Bytes info;
    rsa->GetAttributeSmartCardInfo(oid, info);
    EXPECT_EQ(oid, "1.3.6.1.4.1.58213.4.1") << "the 3.5 card's proof of the first format";
    const unsigned char* cursor = info.data();
    ASN1_SEQUENCE_ANY* sequence = d2i_ASN1_SEQUENCE_ANY(nullptr, &cursor, static_cast<long>(info.size()));
    ASSERT_NE(sequence, nullptr) << "a DER SEQUENCE";
    EXPECT_EQ(cursor, info.data() + info.size()) << "and nothing after it";
    sk_ASN1_TYPE_pop_free(sequence, ASN1_TYPE_free);

    // The attribute in a request the card signs: the request verifies and
    // carries the attribute's DER as it is.
    RequestPkcs10 request;
    request.AddSubjectAttribute("2.5.4.3", "Card holder", V_ASN1_UTF8STRING);
    request.AddAttribute(RequestPkcs10::String(oid), info);
    RequestPkcs10::String skid;
    const RequestPkcs10::Bytes der = request.Create(rsa, "SHA256", skid, 1);
    EVP_PKEY* requestKey = rsa->GetPublicEVP_PKEY();
    EXPECT_TRUE(RequestPkcs10::VerifySignature(der, requestKey));
    EVP_PKEY_free(requestKey);
    EXPECT_NE(std::search(der.begin(), der.end(), info.begin(), info.end()), der.end());

    // The key is found again by its identifier, then deleted with its
    // private half.
    const IProvider::WString id = rsa->GetKeyID();
    ASSERT_FALSE(id.empty());
    ASSERT_NE(provider.GetKey(id, static_cast<int>(Sign | SignDecrypt)), nullptr);
    rsa->DeleteKey();
    EXPECT_EQ(provider.GetKey(id, static_cast<int>(Sign | SignDecrypt)), nullptr);

    } catch (const qelstd::QelException& e) {
        const std::string log = module.Log();
        FAIL() << Utils::WideChar2String(e.ToString().c_str(), "UTF-8") << "\n"
               << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    }
}

// On the 3.5 eSign card (a run of its own): a qualified key wants its PIN at
// every signature besides the session's login, so each signature prompts
// twice; OpenSSL verifies it.
TEST(Pkcs11TarnelCard, QualifiedKeyPromptsTwiceForEachSignature)
{
    p11test::Module module;
    ASSERT_EQ(module.Load(), "");
    try {
    QelCertMgrc::ModuleList modules;
    ProviderPkcs11 provider(modules, Utils::MultiByte2WideChar(QEL_PKCS11_MODULE, "UTF-8"));
    std::vector<std::unique_ptr<CardIdentifier>> cards = provider.GetCards(IProvider::WString());
    ASSERT_EQ(cards.size(), 1u);
    provider.SetCard(cards[0]);
    CardPin pin;
    provider.GetCurrentCard().SetPINDialog(&pin);

    std::shared_ptr<IPrivateKey> esign = provider.GenerateKeyRSA(2048, L"eSign key", Sign | ESign, nullptr);
    ASSERT_NE(esign, nullptr);
    EVP_PKEY* publicKey = esign->GetPublicEVP_PKEY();
    ASSERT_NE(publicKey, nullptr);
    IPrivateKey::Bytes digest(32);
    SHA256(reinterpret_cast<const unsigned char*>("qualified"), 9, digest.data());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int before = pin.shown;
        IPrivateKey::Bytes signature;
        esign->SignData("Sha256", 1, digest, signature);
        EXPECT_EQ(pin.shown - before, 2) << "the user's login and the key's own";
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(publicKey, nullptr);
        ASSERT_EQ(EVP_PKEY_verify_init(context), 1);
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
        EVP_PKEY_CTX_set_signature_md(context, EVP_sha256());
        EXPECT_EQ(EVP_PKEY_verify(context, signature.data(), signature.size(), digest.data(), digest.size()), 1);
        EVP_PKEY_CTX_free(context);
    }
    EVP_PKEY_free(publicKey);
    // The key stays: the run's card is a copy of the image.
    } catch (const qelstd::QelException& e) {
        const std::string log = module.Log();
        FAIL() << Utils::WideChar2String(e.ToString().c_str(), "UTF-8") << "\n"
               << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    }
}
