// A card in use personalised with the caller's key pair and a certificate
// issued for it by another key (a CA's), and the key pairs and certificates
// the generator refuses.
#include "CardTestSupport.h"

#include "cardsim/CardKey.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <functional>

using namespace CardSim;
using namespace CardSim::Testing;

namespace {

EVP_PKEY* KeyOf(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

// A certificate of the subject's key, signed with the issuer's key.
Bytes IssuedCertificate(const std::string& subjectPem, const std::string& issuerPem)
{
    EVP_PKEY* subject = KeyOf(subjectPem);
    EVP_PKEY* issuer = KeyOf(issuerPem);
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Card Holder"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(X509_get_issuer_name(cert), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Test CA"), -1, -1, 0);
    X509_set_pubkey(cert, subject);
    X509_sign(cert, issuer, EVP_sha256());
    Bytes der(static_cast<size_t>(i2d_X509(cert, nullptr)));
    unsigned char* p = der.data();
    i2d_X509(cert, &p);
    X509_free(cert);
    EVP_PKEY_free(subject);
    EVP_PKEY_free(issuer);
    return der;
}

const CardFile* FindFile(const CardFile& dir, const std::function<bool(const CardFile&)>& match)
{
    if (match(dir))
        return &dir;
    for (const auto& child : dir.children)
        if (const CardFile* found = FindFile(*child, match))
            return found;
    return nullptr;
}

struct Keys {
    std::string card = CardKey::GenerateRsa(2048);
    std::string ca = CardKey::GenerateRsa(2048);
    Bytes certificate = IssuedCertificate(card, ca);
};

const Keys& TestKeys()
{
    static const Keys keys;
    return keys;
}

ImageOptions InUse37()
{
    ImageOptions options;
    options.type = 4;
    options.state = "in-use";
    options.smMacKey = kMacKey;
    options.smEncKey = kEncKey;
    options.snIfd = kSnIfd;
    return options;
}

TEST(CardSimUserKeyPair, CardHoldsTheGivenKeyAndItsIssuedCertificate)
{
    ImageOptions options = InUse37();
    options.userKeyPem = TestKeys().card;
    options.userCertificate = TestKeys().certificate;
    CardState state = GenerateImage(options);
    const CardFile* key = FindFile(*state.mf, [](const CardFile& f) { return !f.keyPem.empty(); });
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->keyPem, TestKeys().card);
    const CardFile* cert = FindFile(*state.mf, [](const CardFile& f) { return f.data == TestKeys().certificate; });
    EXPECT_NE(cert, nullptr) << "the issued certificate is on the card as given";

    // The card answers with the key's public half (the public-key file of
    // the key's folder), so that the certificate and the key agree there too.
    Card card(std::move(state));
    const Bytes expected = card.PublicKeyContent(CardKey::PublicOf(TestKeys().card));
    const CardFile* pub = FindFile(*card.State().mf, [&](const CardFile& f) {
        return f.data.size() >= expected.size() && std::equal(expected.begin(), expected.end(), f.data.begin());
    });
    EXPECT_NE(pub, nullptr);
}

TEST(CardSimUserKeyPair, KeyWithoutCertificateGetsASelfSignedOne)
{
    ImageOptions options = InUse37();
    options.userKeyPem = TestKeys().card;
    CardState state = GenerateImage(options);
    EVP_PKEY* key = KeyOf(TestKeys().card);
    const CardFile* cert = FindFile(*state.mf, [&](const CardFile& f) {
        const unsigned char* p = f.data.data();
        X509* x509 = f.data.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(f.data.size()));
        const bool ofKey = x509 && X509_check_private_key(x509, key) == 1;
        X509_free(x509);
        return ofKey;
    });
    EVP_PKEY_free(key);
    EXPECT_NE(cert, nullptr);
}

TEST(CardSimUserKeyPair, RefusesWhatTheContainerCannotHold)
{
    const std::string otherKey = CardKey::GenerateRsa(2048);
    const struct {
        const char* why;
        std::string state;
        std::string key;
        Bytes certificate;
    } cases[] = {
        {"a 1024-bit key", "in-use", CardKey::GenerateRsa(1024), {}},
        {"an EC key", "in-use", CardKey::GenerateEcP384(), {}},
        {"no PEM at all", "in-use", "not a key", {}},
        {"a certificate of another key", "in-use", TestKeys().card, IssuedCertificate(otherKey, TestKeys().ca)},
        {"a certificate with bytes after it", "in-use", TestKeys().card,
         Concat({TestKeys().certificate, {0x00}})},
        {"a damaged certificate", "in-use", TestKeys().card, Bytes(TestKeys().certificate.begin(),
                                                                   TestKeys().certificate.end() - 1)},
        {"a certificate without its key", "in-use", "", TestKeys().certificate},
        {"a fresh card", "fresh", TestKeys().card, TestKeys().certificate},
    };
    for (const auto& c : cases) {
        ImageOptions options = InUse37();
        options.state = c.state;
        options.userKeyPem = c.key;
        options.userCertificate = c.certificate;
        EXPECT_THROW(GenerateImage(options), std::invalid_argument) << c.why;
    }
}

} // namespace
