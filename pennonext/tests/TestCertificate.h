// User certificates for the extension's tests, made with OpenSSL in the
// process: one P-256 key and one issuer for all, with the subject, serial
// number, validity, key usage and qualified statement a test asks for.
#pragma once

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace PennonExtTest {

// Builds throwaway X.509 certificates in memory for the tests. A test fills in a spec and passes
// it to MakeCertificate, which sets names, serial and validity, adds extensions through
// AddExtension, signs, and returns the same certificate as DER and PEM. The certificates share one
// process-wide key, which is both subject key and signing key, so the issuer name stands for no
// separate key pair.
struct CertificateSpec {
    std::string commonName = "Test Holder";
    std::string givenName;
    std::string surname;
    std::string subjectEmail; // in the subject's name
    std::string altEmail;     // as a subject alternative name
    std::string serialHex = "01";
    // Both defaults are worked out when a spec is created: valid from one day (86400 seconds) ago
    // to 30 days ahead.
    time_t notBefore = time(nullptr) - 86400;
    time_t notAfter = time(nullptr) + 30 * 86400;
    std::string keyUsage; // e.g. "digitalSignature"; empty: no extension
    bool qualified = false;
};

struct TestCertificate {
    std::vector<uint8_t> der;
    std::string pem;
};

// Generated at the first call and kept for the rest of the process; callers must not free it.
inline EVP_PKEY* TestKey()
{
    static EVP_PKEY* key = EVP_EC_gen("P-256");
    return key;
}

// A failed ASSERT_NE leaves just this helper, so MakeCertificate carries on without the extension
// while the test is marked failed. X509_add_ext stores a copy, hence the free here.
inline void AddExtension(X509* cert, X509V3_CTX* ctx, const char* name, const std::string& value)
{
    X509_EXTENSION* ext = X509V3_EXT_nconf(nullptr, ctx, name, value.c_str());
    ASSERT_NE(ext, nullptr) << name << " = " << value;
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

inline TestCertificate MakeCertificate(const CertificateSpec& spec)
{
    TestCertificate out;
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(cert, 2);
    BIGNUM* serial = nullptr;
    BN_hex2bn(&serial, spec.serialHex.c_str());
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert));
    BN_free(serial);
    // X509_time_adj_ex takes a pointer to non-const time_t, so the const spec's times are copied
    // first.
    time_t notBefore = spec.notBefore;
    time_t notAfter = spec.notAfter;
    X509_time_adj_ex(X509_getm_notBefore(cert), 0, 0, &notBefore);
    X509_time_adj_ex(X509_getm_notAfter(cert), 0, 0, &notAfter);
    X509_NAME* subject = X509_get_subject_name(cert);
    // Empty values are skipped, so the subject holds just the fields the spec sets.
    auto add = [&](int nid, const std::string& value) {
        if (!value.empty())
            X509_NAME_add_entry_by_NID(subject, nid, MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
    };
    add(NID_commonName, spec.commonName);
    add(NID_givenName, spec.givenName);
    add(NID_surname, spec.surname);
    add(NID_pkcs9_emailAddress, spec.subjectEmail);
    X509_NAME* issuer = X509_NAME_new();
    X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Test Issuer"), -1,
                               -1, 0);
    X509_set_issuer_name(cert, issuer);
    X509_NAME_free(issuer);
    X509_set_pubkey(cert, TestKey());
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, nullptr, cert, nullptr, nullptr, 0);
    AddExtension(cert, &ctx, "basicConstraints", "CA:FALSE");
    if (!spec.keyUsage.empty())
        AddExtension(cert, &ctx, "keyUsage", "critical," + spec.keyUsage);
    if (!spec.altEmail.empty())
        AddExtension(cert, &ctx, "subjectAltName", "email:" + spec.altEmail);
    // The DER: prefix makes OpenSSL take the hex digits as the extension's encoded value,
    // unparsed.
    if (spec.qualified)
        AddExtension(cert, &ctx, "1.3.6.1.5.5.7.1.3", "DER:300A3008060604008E460101");
    // Signing comes after every field and extension is set, because the signature covers them all.
    EXPECT_GT(X509_sign(cert, TestKey(), EVP_sha256()), 0);
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    out.der.assign(der, der + length);
    OPENSSL_free(der);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* text = nullptr;
    // The text still belongs to the BIO, so it is copied before BIO_free.
    const long size = BIO_get_mem_data(bio, &text);
    out.pem.assign(text, static_cast<size_t>(size));
    BIO_free(bio);
    X509_free(cert);
    return out;
}

} // namespace PennonExtTest
