/*
 * Takes RSA and EC keys apart with the library, builds them again from the numbers, and lets the
 * openssl program judge the result. Keys and certificates come from openssl as PEM files in a
 * temporary directory; a rebuilt key is saved there, and openssl's public key output for it must
 * equal that for the original file. Failing calls go through ErrorOf, which checks the exception's
 * number and returns its message for comparison. Where log texts matter, a recorder is installed
 * before the call and read afterwards. The last test needs no files and compares lookups with
 * fixed numbers.
 */
#include "RecordingHost.h"

#include "pki2/OpenSSL_Utils.h"
#include "pki2/QelPKI2Exception.h"

#include <testsupport/OpenSslCli.h>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace QelPKI2Lib;
using TestSupport::TempDir;

namespace {

// One deleter serves both smart pointers, the overload being picked by the pointer type.
// unique_ptr does not call it for null, so a failed load needs no special care.
struct KeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, KeyFree>;

// Gives a null Key when the file does not open or holds no readable private key.
Key LoadKey(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    EVP_PKEY* key = file ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
    // fclose must not be given a null pointer, so it runs only for a file that was opened.
    if (file)
        std::fclose(file);
    return Key(key);
}

Cert LoadCert(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    X509* cert = file ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr;
    if (file)
        std::fclose(file);
    return Cert(cert);
}

// Returns void because ASSERT_NE can only be used in such a function; its failure leaves this
// helper, not the calling test.
void SavePrivate(EVP_PKEY* key, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // No cipher and no password: openssl can then read the key without asking for one.
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Closing flushes the buffered text, which has to be on disk before openssl opens the file.
    std::fclose(file);
}

void SavePublic(EVP_PKEY* key, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    PEM_write_PUBKEY(file, key);
    std::fclose(file);
}

// The public key of a PEM file as `openssl pkey` writes it.
std::string OpensslPublic(const TempDir& dir, const std::string& in, bool isPublic)
{
    const std::string out = in + ".pub";
    std::vector<std::string> args = {"pkey", "-in", in, "-pubout", "-out", out};
    // Goes right after "pkey", the subcommand. Without it openssl would look for a private key in
    // the file and not find one.
    if (isPublic)
        args.insert(args.begin() + 1, "-pubin");
    TestSupport::OpenSsl(dir, args);
    const auto bytes = TestSupport::ReadFileBytes(dir / out);
    return std::string(bytes.begin(), bytes.end());
}

// Returns the message so that the caller can compare it. When nothing is thrown, the failure is
// recorded here and the empty text also fails the caller's comparison. An exception of another
// type passes through to gtest.
std::wstring ErrorOf(const std::function<void()>& call, int number)
{
    try {
        call();
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), number);
        return e.GetErrorMessage();
    }
    ADD_FAILURE() << "no exception";
    return L"";
}

// CKA_EC_PARAMS and CKA_EC_POINT of a key.
void Pkcs11Attributes(EVP_PKEY* key, Bytes& params, Bytes& point)
{
    std::string oid;
    Bytes x, y, d;
    ExtractEcKey(key, x, y, d, oid);
    // The 1 accepts only the dotted number form, not names.
    ASN1_OBJECT* object = OBJ_txt2obj(oid.c_str(), 1);
    // With a null pointer here i2d_ASN1_OBJECT allocates the buffer itself, which is why
    // OPENSSL_free releases it.
    unsigned char* der = nullptr;
    const int length = i2d_ASN1_OBJECT(object, &der);
    params.assign(der, der + length);
    OPENSSL_free(der);
    ASN1_OBJECT_free(object);
    unsigned char encoded[200];
    // The same pointer receives a second allocated buffer; the first was already freed above.
    const size_t size = EVP_PKEY_get1_encoded_public_key(key, &der);
    std::copy(der, der + size, encoded);
    OPENSSL_free(der);
    point.clear();
    point.push_back(0x04);
    // DER lengths above 127 need the long form: 0x81, then one length byte. A P-256 point has 65
    // bytes and gets 04 41; a P-521 point has 133 and gets 04 81 85.
    if (size > 127)
        point.push_back(0x81);
    point.push_back(static_cast<unsigned char>(size));
    point.insert(point.end(), encoded, encoded + size);
}

} // namespace

TEST(OpenSslKeyUtilities, RsaKeysSplitAndRebuiltMatchOpenssl)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", "a"));
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", "b"));
    Key a = LoadKey(dir / "a.pem"), b = LoadKey(dir / "b.pem");
    Bytes n, e, d, p, q, dmp1, dmq1, iqmp;
    ExtractRsaKey(a.get(), n, e, d, p, q, dmp1, dmq1, iqmp);
    EXPECT_EQ(n.size(), 256u);
    // A 2048-bit modulus fills 256 bytes exactly, so neither a sign byte nor padding may stand in
    // front.
    EXPECT_NE(n[0], 0);

    Key rebuilt(MakeRSAPublicPrivateKeyPair(n, e, d, p, q, dmp1, dmq1, iqmp));
    SavePrivate(rebuilt.get(), dir / "rebuilt.pem");
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"pkey", "-in", "rebuilt.pem", "-check", "-noout"}));
    EXPECT_EQ(OpensslPublic(dir, "rebuilt.pem", false), OpensslPublic(dir, "a.pem", false));

    Key publicOnly(MakeRSAPublicKey(n, e));
    SavePublic(publicOnly.get(), dir / "public.pem");
    EXPECT_EQ(OpensslPublic(dir, "public.pem", true), OpensslPublic(dir, "a.pem", false));

    // The second key only supplies p2, a prime that does not divide the first key's n. All parts
    // are then present but do not fit together, which gives 101; a missing part gives 102.
    Bytes n2, e2, d2, p2, q2, dmp12, dmq12, iqmp2;
    ExtractRsaKey(b.get(), n2, e2, d2, p2, q2, dmp12, dmq12, iqmp2);
    EXPECT_EQ(ErrorOf([&] { MakeRSAPublicPrivateKeyPair(n, e, d, p2, q, dmp1, dmq1, iqmp); }, 101),
              L"MakeRSAPublicPrivateKeyPair() Created RSA key is not VALID!");
    EXPECT_EQ(ErrorOf([&] { MakeRSAPublicPrivateKeyPair(n, e, d, p, q, dmp1, dmq1, Bytes()); }, 102),
              L"MakeRSAPublicPrivateKeyPair() one from input parametrs is empty!");
    EXPECT_EQ(ErrorOf([&] { MakeRSAPublicKey(Bytes(), e); }, 102),
              L"MakeRSAPublicKey() one from input parametrs is empty!");
}

TEST(OpenSslKeyUtilities, EcKeysSplitRebuiltAndFromPkcs11Attributes)
{
    struct Case {
        const char* curve;
        const char* oid;
        int nid;
        std::vector<unsigned char> pointHeader;
    };
    // The header is the octet string tag, the length and the 04 of an uncompressed point. For
    // P-256 the length is 1 + 2 * 32 = 65 (0x41), for P-521 it is 1 + 2 * 66 = 133 (0x81 0x85).
    const Case cases[] = {{"P-256", "1.2.840.10045.3.1.7", NID_X9_62_prime256v1, {0x04, 0x41, 0x04}},
                          {"P-521", "1.3.132.0.35", NID_secp521r1, {0x04, 0x81, 0x85, 0x04}}};
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(TestSupport::GenerateKey(dir, c.curve, "k"));
        Key key = LoadKey(dir / "k.pem");
        std::string oid;
        Bytes x, y, d;
        ExtractEcKey(key.get(), x, y, d, oid);
        EXPECT_EQ(oid, c.oid);
        EXPECT_EQ(GetCurveOid(key.get()), c.oid);

        Key pair(MakeECCPublicPrivateKeyPair(x, y, d, c.nid));
        SavePrivate(pair.get(), dir / "pair.pem");
        EXPECT_TRUE(TestSupport::OpenSsl(dir, {"pkey", "-in", "pair.pem", "-check", "-noout"}));
        EXPECT_EQ(OpensslPublic(dir, "pair.pem", false), OpensslPublic(dir, "k.pem", false)) << c.curve;

        Key publicOnly(MakeECCPublicKey(x, y, c.nid));
        SavePublic(publicOnly.get(), dir / "pub.pem");
        EXPECT_EQ(OpensslPublic(dir, "pub.pem", true), OpensslPublic(dir, "k.pem", false)) << c.curve;
        // A key without its private number cannot be split: d has no value to return.
        EXPECT_EQ(ErrorOf([&] { ExtractEcKey(publicOnly.get(), x, y, d, oid); }, 101),
                  L"Error occured while parsing EC key!");

        Bytes params, point;
        Pkcs11Attributes(key.get(), params, point);
        ASSERT_TRUE(std::equal(c.pointHeader.begin(), c.pointHeader.end(), point.begin())) << c.curve;
        Key fromAttributes(MakeECCPublicKeyFromPKCS11(params, point));
        SavePublic(fromAttributes.get(), dir / "attr.pem");
        EXPECT_EQ(OpensslPublic(dir, "attr.pem", true), OpensslPublic(dir, "k.pem", false)) << c.curve;

        PKI2Test::InstalledRecorder recorder;
        Bytes offCurve = point;
        // The last byte belongs to y. The length and header stay right, so only the check against
        // the curve can refuse the point.
        offCurve.back() ^= 0x01;
        EXPECT_EQ(ErrorOf([&] { MakeECCPublicKeyFromPKCS11(params, offCurve); }, 101),
                  L"Failed to get point parameters from DER.");
        // Malformed attributes never read past their end.
        const std::vector<Bytes> malformed = {Bytes(), Bytes{0x04}, Bytes{0x04, 0x81}, Bytes{0x04, 0x41, 0x04},
                                              Bytes(point.begin(), point.end() - 1), Bytes{0x03, 0x01, 0x00}};
        // In order: nothing, a tag without length, a long form without its length byte, 65 bytes
        // announced but one present, the last byte missing, and a wrong tag.
        for (const Bytes& bad : malformed)
            EXPECT_EQ(ErrorOf([&] { MakeECCPublicKeyFromPKCS11(params, bad); }, 101),
                      L"Failed to get point parameters from DER.");
        // An object identifier tag announcing one byte that is not there. The point is valid, so
        // the error must come from the parameters.
        EXPECT_EQ(ErrorOf([&] { MakeECCPublicKeyFromPKCS11(Bytes{0x06, 0x01}, point); }, 101),
                  L"Failed to convert EC parameters from DER");
        Bytes offX = x;
        offX.back() ^= 0x01;
        EXPECT_EQ(ErrorOf([&] { MakeECCPublicKey(offX, y, c.nid); }, 101),
                  L"MakeECCPublicKey() Can not set public key from coordinates to EC_KEY!");
        EXPECT_EQ(ErrorOf([&] { MakeECCPublicPrivateKeyPair(x, y, Bytes(), c.nid); }, 102),
                  L"MakeECCPublicPrivateKeyPair() d parametr is empty!");
    }
}

TEST(OpenSslKeyUtilities, CertificateHashesAndPssParameters)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", "k"));
    struct Case {
        std::vector<std::string> options;
        const char* pssHash; // empty: not PSS
    };
    const Case cases[] = {
        {{"-sha256", "-sigopt", "rsa_padding_mode:pss"}, "2.16.840.1.101.3.4.2.1"},
        {{"-sha1", "-sigopt", "rsa_padding_mode:pss"}, "1.3.14.3.2.26"},
        {{"-sha256"}, ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The files are c0.pem to c2.pem in the order of the cases; c2.pem, the one without PSS,
        // is used again after the loop.
        const std::string name = "c" + std::to_string(index++) + ".pem";
        std::vector<std::string> args = {"req", "-x509", "-new", "-key", "k.pem", "-subj", "/CN=t", "-days", "1",
                                         "-out", name};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(TestSupport::OpenSsl(dir, args));
        Cert cert = LoadCert(dir / name);
        ASSERT_NE(cert, nullptr);
        // A new recorder for each certificate, so a warning found below was caused by this one.
        PKI2Test::InstalledRecorder recorder;
        EXPECT_EQ(GetRSA_PSS_HashAlg(cert.get()), c.pssHash);
        if (std::string(c.pssHash).empty()) {
            const auto texts = recorder.host.Texts();
            EXPECT_NE(std::find(texts.begin(), texts.end(), L"WARN: Signature algorithm is not RSA-PSS!"),
                      texts.end());
        }
        // The expected hash is openssl's own, the key identifier it wrote into the certificate.
        // The pointer belongs to cert and is not freed here.
        const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(cert.get());
        ASSERT_NE(ski, nullptr);
        const Bytes expected(ASN1_STRING_get0_data(ski), ASN1_STRING_get0_data(ski) + ASN1_STRING_length(ski));
        EXPECT_EQ(GetPublicKeyHash(X509_get0_pubkey(cert.get())), expected);
        EXPECT_EQ(GetPublicKeyHash(X509_get_X509_PUBKEY(cert.get())), expected);
    }
    // The certificate holds an RSA key. The temporary Cert lives until the whole call has ended,
    // so the raw pointer stays valid.
    EXPECT_EQ(ErrorOf([&] { GetCurveOid(LoadCert(dir / "c2.pem").get()); }, 102),
              L"Public key is not ECC type can not get curve OID!");
    // The cast picks the EVP_PKEY overload. A null key gives an empty hash and no exception.
    EXPECT_TRUE(GetPublicKeyHash(static_cast<const EVP_PKEY*>(nullptr)).empty());
}

TEST(OpenSslKeyUtilities, HashTables)
{
    EXPECT_STREQ(HashID::GetByNid(NID_sha256)->name, "Sha256");
    EXPECT_STREQ(HashID::GetByNid(NID_md4)->name, "md4");
    PKI2Test::InstalledRecorder recorder;
    EXPECT_EQ(ErrorOf([] { HashID::GetByNid(NID_sha224); }, 102), L"hash alg nid");
    // The whole list is compared, so the refused lookup must log exactly this one text.
    EXPECT_EQ(recorder.host.Texts(),
              std::vector<std::wstring>{L"ERR: HashID::GetByNid: Unsupported hash algorithm. NID = 675 (SHA224)."});
    const std::pair<int, int> signatures[] = {{65, 64}, {793, 675}, {668, 672}, {795, 673}, {670, 674}, {912, 0}};
    for (const auto& [signature, hash] : signatures)
        EXPECT_EQ(SignatureNidToHashNid(signature), hash) << signature;
    // These continue the table above: signature 65 gives hash 64, which gives number 1. 675 has
    // number 2 here although GetByNid refuses it, and 4, which has no number, gives 0.
    const std::pair<int, int> hashes[] = {{64, 1}, {675, 2}, {672, 3}, {673, 4}, {674, 5}, {4, 0}};
    for (const auto& [hash, number] : hashes)
        EXPECT_EQ(HashNidToHashAlgorithm(hash), number) << hash;
}
