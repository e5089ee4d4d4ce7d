/*
 * Compares the size that QEL_PKCS7_GetSignSize predicts for a CMS SignedData message with the size
 * of messages OpenSSL really makes. Make builds keys and certificates and Content builds
 * repeatable text; Estimate and RealSize then take the same signer, chain, content, flags, digest
 * and signing time, so a test can set the two numbers side by side. The bound is mainly one-sided:
 * an estimate may be too large by a little, but not too small. The last test takes its message
 * from the openssl program instead of the library.
 */
#include "common/QelSignSize.h"

#include <gtest/gtest.h>

#include <openssl/cms.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// 2049-12-31 23:59:59 and 2050-01-01 00:00:00 UTC.
constexpr int64_t kLastUtcTime = 2524607999;
// One second after kLastUtcTime. X.509 and CMS write times up to 2049 as UTCTime and later ones as
// GeneralizedTime, so the two constants sit on either side of that switch.
constexpr int64_t kFirstGeneralizedTime = 2524608000;

// Owns both pointers. Pass it by reference: a copy would free the same key and certificate a
// second time. Members left null are fine, as both free functions accept null.
struct KeyAndCert {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~KeyAndCert()
    {
        EVP_PKEY_free(key);
        X509_free(cert);
    }
};

// A key and a certificate for it, issued by `issuer` (self-signed without).
void Make(KeyAndCert& out, bool rsa, const char* commonName, const KeyAndCert* issuer = nullptr)
{
    // The argument list is variadic and OpenSSL reads the RSA bit count back as a size_t, so the
    // cast is needed; a plain int literal could be read wrongly.
    out.key = rsa ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048))
                  : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    // GoogleTest's ASSERT macros need a function that returns void, so the result travels through
    // `out`. A failure here leaves Make only; the calling test runs on.
    ASSERT_NE(out.key, nullptr);
    out.cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(out.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), 0x1234567);
    X509_NAME* name = X509_get_subject_name(out.cert);
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("CZ"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1,
                               -1, 0);
    // X509_set_issuer_name copies the name, so the subject must be complete by now. Without an
    // issuer the certificate's own subject is copied, which makes it self-signed.
    X509_set_issuer_name(out.cert, issuer ? X509_get_subject_name(issuer->cert) : name);
    X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), 86400L * 365);
    X509_set_pubkey(out.cert, out.key);
    // Signing comes last because the signature covers all the fields set above. X509_sign returns
    // the signature length, or 0 on failure.
    ASSERT_GT(X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256()), 0);
}

std::string Content(size_t size)
{
    std::string text;
    for (size_t i = 0; text.size() < size; ++i)
        text += "line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
    text.resize(size);
    return text;
}

// Opens a fresh BIO for each call, since reading uses a BIO up. The BIO points into `content`
// without copying it, so the string must outlive the call.
long Estimate(const KeyAndCert& signer, STACK_OF(X509)* certs, const std::string& content, int flags,
              const EVP_MD* md, int64_t signingTime, STACK_OF(X509_ATTRIBUTE)* unsignedAttrs = nullptr)
{
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    const long size =
        QEL_PKCS7_GetSignSize(signer.cert, signer.key, certs, in, flags, md, nullptr, unsignedAttrs, signingTime);
    BIO_free(in);
    return size;
}

// DER size of the SignedData that OpenSSL's CMS code makes; the signing
// time is set when one is given.
long RealSize(const KeyAndCert& signer, STACK_OF(X509)* certs, const std::string& content, int flags,
              const EVP_MD* md, int64_t signingTime)
{
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    // CMS_PARTIAL leaves the message open, so that a signer with a chosen digest and a signing
    // time can be added before CMS_final digests the content and signs.
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, certs, nullptr, flags | CMS_PARTIAL);
    CMS_SignerInfo* si = CMS_add1_signer(cms, signer.cert, signer.key, md, flags);
    // With signingTime 0 the attribute isn't set here, and OpenSSL adds the current time itself
    // when it signs. With CMS_NOATTR there are no signed attributes to extend.
    if (si && signingTime != 0 && !(flags & CMS_NOATTR)) {
        ASN1_TIME* t = ASN1_TIME_set(nullptr, static_cast<time_t>(signingTime));
        // ASN1_TIME_set picked UTCTime or GeneralizedTime by the year, and t->type carries that
        // choice into the attribute. The value is copied, so `t` is still freed here.
        CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, t->type, t, -1);
        ASN1_TIME_free(t);
    }
    long size = -1;
    // Must follow the attribute, because the signature covers it. With a null output pointer i2d
    // only returns the length. If the signer or the signing fails, the result stays -1.
    if (si && CMS_final(cms, in, nullptr, flags))
        size = i2d_CMS_ContentInfo(cms, nullptr);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    return size;
}

TEST(QelSignSize, NeverBelowWhatOpenSslMakes)
{
    KeyAndCert ca, rsa, ec;
    Make(ca, true, "Test CA");
    Make(rsa, true, "RSA signer Příliš", &ca);
    Make(ec, false, "EC signer", &ca);
    STACK_OF(X509)* chain = sk_X509_new_null();
    // The stack borrows the certificate without taking a reference; `ca` remains its owner.
    sk_X509_push(chain, ca.cert);
    const struct {
        int flags;
        size_t contentSize;
        int64_t signingTime;
    } rows[] = {
        {CMS_BINARY, 1000, 0},
        {CMS_BINARY | CMS_DETACHED, 100000, 0},
        {CMS_BINARY | CMS_NOCERTS, 10, 0},
        {CMS_BINARY | CMS_NOATTR, 129, 0},
        {CMS_BINARY | CMS_NOSMIMECAP, 70000, 0},
        {0, 5000, 0}, // text content: CR LF canonical form
        {CMS_BINARY, 0, kLastUtcTime},
        {CMS_BINARY | CMS_DETACHED, 0, kFirstGeneralizedTime},
        {CMS_BINARY | CMS_NOSMIMECAP | CMS_DETACHED, 0, kFirstGeneralizedTime},
    };
    // Runs each row for 2 signers, 3 digests, and without and with the chain: 2 * 3 * 2 * 9 rows =
    // 108 comparisons.
    for (const KeyAndCert* signer : {&rsa, &ec})
        for (const EVP_MD* md : {EVP_sha1(), EVP_sha256(), EVP_sha512()})
            for (STACK_OF(X509)* certs : {static_cast<STACK_OF(X509)*>(nullptr), chain})
                for (const auto& row : rows) {
                    const std::string content = Content(row.contentSize);
                    const long estimate = Estimate(*signer, certs, content, row.flags, md, row.signingTime);
                    const long real = RealSize(*signer, certs, content, row.flags, md, row.signingTime);
                    // A failed signing gives -1, which the lower bound below would accept, so it
                    // has to stop the test here.
                    ASSERT_GT(real, 0);
                    EXPECT_GE(estimate, real) << "flags " << row.flags << " content " << row.contentSize << " time "
                                              << row.signingTime << " " << EVP_MD_get0_name(md);
                    // Equality can't be asked for: an ECDSA signature holds two DER integers whose
                    // lengths change from one signing to the next. 80 bytes is the surplus
                    // allowed.
                    EXPECT_LE(estimate, real + 80) << "the estimate stays close";
                }
    // Frees the stack alone. sk_X509_pop_free would also free ca.cert, which the destructor of
    // `ca` frees again.
    sk_X509_free(chain);
}

TEST(QelSignSize, SigningTimeFrom2050CountsAsGeneralizedTime)
{
    KeyAndCert rsa;
    Make(rsa, true, "Signer");
    const long before = Estimate(rsa, nullptr, "", CMS_DETACHED, EVP_sha256(), kLastUtcTime);
    const long after = Estimate(rsa, nullptr, "", CMS_DETACHED, EVP_sha256(), kFirstGeneralizedTime);
    // UTCTime has 13 characters (YYMMDDHHMMSSZ) and GeneralizedTime 15 (YYYYMMDDHHMMSSZ), so the
    // estimate must grow by 15 - 13 = 2.
    EXPECT_EQ(after - before, 2) << "GeneralizedTime carries the century";
    // An exact difference between two real messages works because an RSA signature has a fixed
    // length for its key; with the EC key it could vary.
    EXPECT_EQ(RealSize(rsa, nullptr, "", CMS_DETACHED, EVP_sha256(), kFirstGeneralizedTime) -
                  RealSize(rsa, nullptr, "", CMS_DETACHED, EVP_sha256(), kLastUtcTime),
              2);
}

TEST(QelSignSize, DetachedNeverReadsAndEmptyUnsignedListCountsItsHeaders)
{
    KeyAndCert rsa;
    Make(rsa, true, "Signer");
    BIO* unreadable = BIO_new(BIO_s_mem()); // reading an empty memory BIO would fail the copy
    // Makes an empty BIO answer a read with -1 instead of 0, so that a read can't pass for an
    // ordinary end of content.
    BIO_set_mem_eof_return(unreadable, -1);
    EXPECT_GT(QEL_PKCS7_GetSignSize(rsa.cert, rsa.key, nullptr, unreadable, CMS_DETACHED, EVP_sha256(), nullptr,
                                    nullptr, 0),
              0);
    BIO_free(unreadable);

    // An empty list is not the same as a null one. The two calls differ in this argument alone, so
    // the 4 bytes come from the list itself.
    STACK_OF(X509_ATTRIBUTE)* empty = sk_X509_ATTRIBUTE_new_null();
    const long without = Estimate(rsa, nullptr, "abc", CMS_BINARY, EVP_sha256(), kLastUtcTime);
    const long with = Estimate(rsa, nullptr, "abc", CMS_BINARY, EVP_sha256(), kLastUtcTime, empty);
    EXPECT_EQ(with - without, 4);
    sk_X509_ATTRIBUTE_free(empty);
}

TEST(QelSignSize, MissingArgumentsAnswerMinusOne)
{
    KeyAndCert rsa;
    Make(rsa, true, "Signer");
    BIO* in = BIO_new_mem_buf("x", 1);
    // Each call leaves out one argument and keeps the others valid, so the -1 can be put down to
    // that argument. Flags 0 mean attached content, which is why the null BIO in the third call
    // counts as missing.
    EXPECT_EQ(QEL_PKCS7_GetSignSize(nullptr, rsa.key, nullptr, in, 0, EVP_sha256(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(QEL_PKCS7_GetSignSize(rsa.cert, nullptr, nullptr, in, 0, EVP_sha256(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(QEL_PKCS7_GetSignSize(rsa.cert, rsa.key, nullptr, nullptr, 0, EVP_sha256(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(QEL_PKCS7_GetSignSize(rsa.cert, rsa.key, nullptr, in, 0, nullptr, nullptr, nullptr, 0), -1);
    BIO_free(in);
}

// The message the openssl command line makes is no larger than the estimate.
TEST(QelSignSize, OpensslCommandLineMessage)
{
    KeyAndCert rsa;
    Make(rsa, true, "CLI signer");
    const std::string dir = ::testing::TempDir();
    const std::string key = dir + "/signsize_key.pem", cert = dir + "/signsize_cert.pem",
                      data = dir + "/signsize_data.bin", out = dir + "/signsize_out.der";
    FILE* f = fopen(key.c_str(), "w");
    // Without a cipher the key is written unencrypted, so the command below has no password to ask
    // for. The fclose must come before the command, or buffered data might not be in the file yet.
    PEM_write_PrivateKey(f, rsa.key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(f);
    f = fopen(cert.c_str(), "w");
    PEM_write_X509(f, rsa.cert);
    fclose(f);
    const std::string content = Content(3000);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before openssl reads it. Binary mode keeps the mixed line endings as they are.
    std::ofstream(data, std::ios::binary) << content;
    // "-nodetach" puts the content into the message; with the empty mode openssl leaves it out,
    // its default.
    for (const char* mode : {"-nodetach", ""}) {
        const std::string command = "openssl cms -sign -binary -md sha256 -outform DER " + std::string(mode) +
                                    " -in " + data + " -signer " + cert + " -inkey " + key + " -out " + out;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<char> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Has to mirror the command: "-nodetach" gives CMS_BINARY alone, the empty string adds
        // CMS_DETACHED.
        const int flags = CMS_BINARY | (*mode ? 0 : CMS_DETACHED);
        EXPECT_GE(Estimate(rsa, nullptr, content, flags, EVP_sha256(), 0), static_cast<long>(der.size())) << mode;
    }
}

} // namespace
