// The ESS signing-certificate v2 and signature-policy identifier items and
// their creators.
#include "common/QelCadesAsn1.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace {

// A self-signed P-256 certificate with the given serial.
std::unique_ptr<X509, void (*)(X509*)> MakeCert(long serial)
{
    // The tests tell certificates apart by serial number, since they all carry the same name.
    std::unique_ptr<X509, void (*)(X509*)> cert(X509_new(), X509_free);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Ess Test"), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    // Signing comes last because the signature covers the fields set above.
    X509_sign(cert.get(), key.get(), EVP_sha256());
    return cert;
}

// With a null output pointer, i2d allocates the buffer itself, to be released with OPENSSL_free. A
// failed encoding gives an empty string.
std::string Der(const QEL_ESS_SIGNING_CERT_V2* value)
{
    unsigned char* der = nullptr;
    const int n = i2d_QEL_ESS_SIGNING_CERT_V2(value, &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n > 0 ? n : 0));
    OPENSSL_free(der);
    return out;
}

TEST(QelCadesAsn1, CertIdV2HashAlgorithmAndIssuerSerial)
{
    auto cert = MakeCert(77);
    struct Case {
        const EVP_MD* md;
        // SHA-256 is the default of this field in the standard, and DER leaves defaults out, so no
        // algorithm is expected there. A null digest means SHA-1, which is not the default and
        // must be named.
        int nid; // NID_undef: hashAlgorithm left out
        int size;
    };
    for (const Case& c : {Case{EVP_sha256(), NID_undef, 32}, Case{EVP_sha512(), NID_sha512, 64},
                          Case{nullptr, NID_sha1, 20}}) {
        std::unique_ptr<QEL_ESS_CERT_ID_V2, void (*)(QEL_ESS_CERT_ID_V2*)> id(
            QEL_ESS_CERT_ID_V2_new_init(cert.get(), 1, c.md), QEL_ESS_CERT_ID_V2_free);
        ASSERT_NE(id, nullptr);
        if (c.nid == NID_undef) {
            EXPECT_EQ(id->hash_alg, nullptr);
        } else {
            ASSERT_NE(id->hash_alg, nullptr);
            EXPECT_EQ(OBJ_obj2nid(id->hash_alg->algorithm), c.nid);
            // The parameter has to be absent altogether, not an ASN.1 NULL.
            EXPECT_EQ(id->hash_alg->parameter, nullptr);
        }
        unsigned char expected[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // The expected value is computed apart from the creator, with the same fallback to SHA-1
        // for a null digest.
        ASSERT_TRUE(X509_digest(cert.get(), c.md ? c.md : EVP_sha1(), expected, &length));
        ASSERT_EQ(ASN1_STRING_length(id->hash), c.size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(id->hash)), length),
                  std::string(reinterpret_cast<const char*>(expected), length));
        ASSERT_NE(id->issuer_serial, nullptr);
        EXPECT_EQ(ASN1_INTEGER_get(id->issuer_serial->serial), 77);
        // The issuer is a list of general names, here with one entry that must be a directory
        // name.
        ASSERT_EQ(sk_GENERAL_NAME_num(id->issuer_serial->issuer), 1);
        const GENERAL_NAME* issuer = sk_GENERAL_NAME_value(id->issuer_serial->issuer, 0);
        ASSERT_EQ(issuer->type, GEN_DIRNAME);
        EXPECT_EQ(X509_NAME_cmp(issuer->d.directoryName, X509_get_issuer_name(cert.get())), 0);
    }
    // The same call with 0 as its second argument leaves out the issuer and serial number.
    std::unique_ptr<QEL_ESS_CERT_ID_V2, void (*)(QEL_ESS_CERT_ID_V2*)> bare(
        QEL_ESS_CERT_ID_V2_new_init(cert.get(), 0, EVP_sha256()), QEL_ESS_CERT_ID_V2_free);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->issuer_serial, nullptr);
    EXPECT_EQ(QEL_ESS_CERT_ID_V2_new_init(nullptr, 1, EVP_sha256()), nullptr);
}

TEST(QelCadesAsn1, SigningCertificateV2ListsSignerFirstAndRoundTrips)
{
    auto signer = MakeCert(1);
    auto a = MakeCert(2);
    auto b = MakeCert(3);
    // The stack only borrows the certificates, which `a` and `b` own, so it is released with
    // sk_X509_free. sk_X509_pop_free would free them a second time.
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> others(sk_X509_new_null(),
                                                                       [](STACK_OF(X509)* s) { sk_X509_free(s); });
    sk_X509_push(others.get(), a.get());
    sk_X509_push(others.get(), b.get());
    std::unique_ptr<QEL_ESS_SIGNING_CERT_V2, void (*)(QEL_ESS_SIGNING_CERT_V2*)> one(
        QEL_Attr_SigningCertificateV2_Create(signer.get(), nullptr, EVP_sha256(), 1), QEL_ESS_SIGNING_CERT_V2_free);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(sk_QEL_ESS_CERT_ID_V2_num(one->cert_ids), 1);
    EXPECT_EQ(one->policy_info, nullptr);
    std::unique_ptr<QEL_ESS_SIGNING_CERT_V2, void (*)(QEL_ESS_SIGNING_CERT_V2*)> three(
        QEL_Attr_SigningCertificateV2_Create(signer.get(), others.get(), EVP_sha256(), 1),
        QEL_ESS_SIGNING_CERT_V2_free);
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(sk_QEL_ESS_CERT_ID_V2_num(three->cert_ids), 3);
    // Serials 1, 2 and 3 at positions 0, 1 and 2 show the signer first, then the others in stack
    // order.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ASN1_INTEGER_get(sk_QEL_ESS_CERT_ID_V2_value(three->cert_ids, i)->issuer_serial->serial), i + 1);
    const std::string der = Der(three.get());
    // d2i moves this pointer forward, so it is a separate variable and `der` stays whole for the
    // comparison.
    const unsigned char* in = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<QEL_ESS_SIGNING_CERT_V2, void (*)(QEL_ESS_SIGNING_CERT_V2*)> back(
        d2i_QEL_ESS_SIGNING_CERT_V2(nullptr, &in, static_cast<long>(der.size())), QEL_ESS_SIGNING_CERT_V2_free);
    ASSERT_NE(back, nullptr);
    // Comparing the encodings covers every field at once.
    EXPECT_EQ(Der(back.get()), der);
}

TEST(QelCadesAsn1, SignaturePolicyIdentifier)
{
    // Longer than a SHA-256 digest on purpose, with a different value in each byte.
    unsigned char hash[40];
    for (int i = 0; i < 40; ++i)
        hash[i] = static_cast<unsigned char>(i);
    struct Case {
        const char* uri;
        const char* notice;
        int qualifiers;
        // With both qualifiers present the URI comes before the notice; with one, that one is
        // first.
        int first; // NID of the first qualifier
    };
    for (const Case& c : {Case{"http://p.example/p.der", "Pouziti", 2, NID_id_smime_spq_ets_sqt_uri},
                          Case{nullptr, "Pouziti", 1, NID_id_smime_spq_ets_sqt_unotice},
                          Case{"http://p.example/p.der", nullptr, 1, NID_id_smime_spq_ets_sqt_uri},
                          Case{nullptr, nullptr, 0, NID_undef}}) {
        std::unique_ptr<QEL_ESI_SIGNATURE_POLICY_IDENTIFIER, void (*)(QEL_ESI_SIGNATURE_POLICY_IDENTIFIER*)> value(
            QEL_Attr_SignaturePolicyIdentifier_Create("1.2.3.4.5", EVP_sha256(), hash, 40, c.uri, c.notice),
            QEL_ESI_SIGNATURE_POLICY_IDENTIFIER_free);
        ASSERT_NE(value, nullptr);
        // Type 0 selects the signaturePolicyId member of the union, so it has to be checked before
        // that member is read.
        ASSERT_EQ(value->type, 0);
        const QEL_ESI_SIGNATURE_POLICY_ID* id = value->d.signaturePolicyId;
        EXPECT_EQ(OBJ_obj2nid(id->sigPolicyHash->hashAlgorithm->algorithm), NID_sha256);
        EXPECT_EQ(id->sigPolicyHash->hashAlgorithm->parameter, nullptr);
        // The first 32 of the 40 bytes.
        EXPECT_EQ(ASN1_STRING_length(id->sigPolicyHash->hashValue), 32);
        if (c.qualifiers == 0) {
            // With neither URI nor notice, the list is left out rather than encoded empty.
            EXPECT_EQ(id->sigPolicyQualifiers, nullptr);
            continue;
        }
        ASSERT_EQ(sk_QEL_ESI_SIG_POLICY_QUALIFIER_INFO_num(id->sigPolicyQualifiers), c.qualifiers);
        EXPECT_EQ(OBJ_obj2nid(sk_QEL_ESI_SIG_POLICY_QUALIFIER_INFO_value(id->sigPolicyQualifiers, 0)
                                  ->sigPolicyQualifierId),
                  c.first);
    }
    // Too short a hash, a named OID and missing arguments give nothing.
    EXPECT_EQ(QEL_Attr_SignaturePolicyIdentifier_Create("1.2.3", EVP_sha256(), hash, 31, nullptr, nullptr), nullptr);
    // "sha256" is a name OpenSSL can resolve to an OID, yet it is refused here: the policy has to
    // be given in dotted numbers, as in "1.2.3.4.5" above. The hash has its full 32 bytes, so the
    // name alone causes the refusal.
    EXPECT_EQ(QEL_Attr_SignaturePolicyIdentifier_Create("sha256", EVP_sha256(), hash, 32, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(QEL_Attr_SignaturePolicyIdentifier_Create(nullptr, EVP_sha256(), hash, 32, nullptr, nullptr), nullptr);
}

} // namespace
