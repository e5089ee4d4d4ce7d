// The CryptoAPI stand-in against openssl: containers, hashes and
// signatures in CryptoAPI's byte order, the decoder, names and stores.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/CryptoApiCertChecks.h"
#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiCertNames.h"
#include "platform/CryptoApiDecode.h"
#include "platform/CryptoApiHash.h"
#include "platform/CryptoApiOid.h"
#include "platform/CryptoApiProvider.h"
#include "platform/CryptoApiSessionKey.h"
#include "platform/CryptoApiStore.h"
#include "platform/CertStore.h"
#include "platform/LastError.h"
#include "platform/OidText.h"
#include "platform/WinError.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/OpenSslCli.h"

using namespace qelwin;
using TestSupport::Bytes;

namespace {

const char* const kAes = "Microsoft Enhanced RSA and AES Cryptographic Provider";
const char* const kFull = "Microsoft Enhanced Cryptographic Provider v1.0";

// A key folder with the container "signer" (key and certificate) in a
// private XDG data folder.
class CryptoApiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TestSupport::TempDir();
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        std::filesystem::create_directories(s_dir->Path() + "/qel-keys");
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                  "qel-keys/signer", "-out", "signer.pem", "-subj",
                                                  "/CN=Jan Novak/O=Qel, a.s./C=CZ", "-days", "30", "-addext",
                                                  "extendedKeyUsage=emailProtection,clientAuth", "-outform", "PEM"}));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"x509", "-in", "signer.pem", "-outform", "DER", "-out",
                                                  "qel-keys/signer.cer"}));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-in", "qel-keys/signer", "-pubout", "-out", "pub.pem"}));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Path(const std::string& name) { return (*s_dir) / name; }

    static HCRYPTPROV Acquire(const char* container, const char* provider, DWORD type, DWORD flags = 0) {
        HCRYPTPROV handle = 0;
        EXPECT_TRUE(CryptAcquireContextA(&handle, container, provider, type, flags)) << std::hex << GetLastError();
        return handle;
    }

    static TestSupport::TempDir* s_dir;
};

TestSupport::TempDir* CryptoApiTest::s_dir = nullptr;

Bytes HashValue(HCRYPTHASH hash) {
    DWORD size = 0;
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &size, 0));
    Bytes value(size);
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value.data(), &size, 0));
    return value;
}

std::string Hex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

template <class T>
std::vector<uint64_t> Decode(LPCSTR type, const Bytes& der) {
    DWORD size = 0;
    if (!CryptDecodeObject(kSignerEncoding, type, der.data(), static_cast<DWORD>(der.size()), 0, nullptr, &size))
        return {};
    std::vector<uint64_t> out((size + 7) / 8);
    EXPECT_TRUE(CryptDecodeObject(kSignerEncoding, type, der.data(), static_cast<DWORD>(der.size()), 0, out.data(),
                                  &size));
    return out;
}

} // namespace

TEST_F(CryptoApiTest, SignatureMadeHereVerifiesWithOpensslReversed) {
    const std::string text = "Podepsana zprava";
    TestSupport::WriteText(Path("data.txt"), text);
    HCRYPTPROV prov = Acquire("signer", kAes, PROV_RSA_AES);
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(prov, CALG_SHA_256, 0, 0, &hash));
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), 0));
    DWORD size = 0;
    ASSERT_TRUE(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, nullptr, &size));
    ASSERT_EQ(size, 256u);
    Bytes signature(size);
    DWORD tooSmall = 10;
    EXPECT_FALSE(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, signature.data(), &tooSmall));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_MORE_DATA));
    ASSERT_TRUE(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, signature.data(), &size));
    CryptDestroyHash(hash);
    CryptReleaseContext(prov, 0);

    std::reverse(signature.begin(), signature.end());
    TestSupport::WriteFile(Path("sig.bin"), signature);
    EXPECT_EQ(TestSupport::RunOpenSsl(s_dir->Path(), {"dgst", "-sha256", "-verify", "pub.pem", "-signature", "sig.bin",
                                                      "data.txt"}),
              0);
    // As made, least significant byte first, openssl refuses it.
    std::reverse(signature.begin(), signature.end());
    TestSupport::WriteFile(Path("sig.bin"), signature);
    EXPECT_NE(TestSupport::RunOpenSsl(s_dir->Path(), {"dgst", "-sha256", "-verify", "pub.pem", "-signature", "sig.bin",
                                                      "data.txt"}),
              0);
}

TEST_F(CryptoApiTest, OpensslSignatureReversedVerifiesHere) {
    const std::string text = "zprava od openssl";
    TestSupport::WriteText(Path("other.txt"), text);
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"dgst", "-sha1", "-sign", "qel-keys/signer", "-out", "other.sig",
                                              "other.txt"}));
    Bytes signature = TestSupport::ReadFileBytes(Path("other.sig"));
    std::reverse(signature.begin(), signature.end());

    // The public key from the certificate, through a verification context
    // of a type-1 provider.
    const Bytes der = TestSupport::ReadFileBytes(Path("qel-keys/signer.cer"));
    PCCERT_CONTEXT cert = CertCreateCertificateContext(kSignerEncoding, der.data(), static_cast<DWORD>(der.size()));
    ASSERT_NE(cert, nullptr);
    HCRYPTPROV prov = Acquire(nullptr, kFull, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptImportPublicKeyInfo(prov, kSignerEncoding, &cert->pCertInfo->SubjectPublicKeyInfo, &key));
    for (bool tamper : {false, true}) {
        HCRYPTHASH hash = 0;
        ASSERT_TRUE(CryptCreateHash(prov, CALG_SHA1, 0, 0, &hash));
        ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), 0));
        Bytes given = signature;
        if (tamper)
            given[0] ^= 1;
        EXPECT_EQ(CryptVerifySignatureA(hash, given.data(), static_cast<DWORD>(given.size()), key, nullptr, 0) != 0,
                  !tamper);
        if (tamper) {
            EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NTE_BAD_SIGNATURE));
        }
        CryptDestroyHash(hash);
    }
    // The exported key blob is the header and the modulus, least significant first.
    DWORD size = 0;
    ASSERT_TRUE(CryptExportKey(key, 0, PUBLICKEYBLOB, 0, nullptr, &size));
    EXPECT_EQ(size, 20u + 256u);
    EXPECT_EQ(CertGetPublicKeyLength(kSignerEncoding, &cert->pCertInfo->SubjectPublicKeyInfo), 2048u);
    CryptDestroyKey(key);
    CryptReleaseContext(prov, 0);
    CertFreeCertificateContext(cert);
}

TEST_F(CryptoApiTest, HashAlgorithmsPerProvider) {
    struct Case {
        const char* provider;
        DWORD type;
        ALG_ID algorithm;
        const char* abcDigest; // empty: the provider refuses it
    };
    const Case cases[] = {
        {kFull, PROV_RSA_FULL, CALG_MD2, ""},
        {kAes, PROV_RSA_AES, CALG_MD2, ""},
        {kFull, PROV_RSA_FULL, CALG_SHA_256, ""},
        {kFull, PROV_RSA_FULL, CALG_MD4, "a448017aaf21d8525fc10ae87aa6729d"},
        {kFull, PROV_RSA_FULL, CALG_MD5, "900150983cd24fb0d6963f7d28e17f72"},
        {kFull, PROV_RSA_FULL, CALG_SHA1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {kAes, PROV_RSA_AES, CALG_SHA_256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const Case& c : cases) {
        HCRYPTPROV prov = Acquire(nullptr, c.provider, c.type, CRYPT_VERIFYCONTEXT);
        HCRYPTHASH hash = 0;
        const bool made = CryptCreateHash(prov, c.algorithm, 0, 0, &hash) != 0;
        EXPECT_EQ(made, *c.abcDigest != '\0') << std::hex << c.algorithm;
        if (made) {
            ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("abc"), 3, 0));
            DWORD hashSize = 0;
            DWORD length = sizeof hashSize;
            ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&hashSize), &length, 0));
            EXPECT_EQ(Hex(HashValue(hash)), c.abcDigest);
            EXPECT_EQ(hashSize * 2, std::string(c.abcDigest).size());
            // Once read, the value is final.
            EXPECT_FALSE(CryptHashData(hash, reinterpret_cast<const BYTE*>("d"), 1, 0));
            CryptDestroyHash(hash);
        } else {
            EXPECT_EQ(GetLastError(), 0x80090008u);
        }
        CryptReleaseContext(prov, 0);
    }
}

TEST_F(CryptoApiTest, ProvidersContainersAndAlgorithms) {
    std::vector<std::pair<std::string, DWORD>> providers;
    for (DWORD i = 0;; ++i) {
        DWORD type = 0;
        DWORD size = 0;
        if (!CryptEnumProvidersA(i, nullptr, 0, &type, nullptr, &size)) {
            EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_NO_MORE_ITEMS));
            break;
        }
        std::string name(size, '\0');
        ASSERT_TRUE(CryptEnumProvidersA(i, nullptr, 0, &type, name.data(), &size));
        providers.emplace_back(name.c_str(), type);
    }
    EXPECT_EQ(providers.size(), 4u);
    EXPECT_NE(std::find(providers.begin(), providers.end(), std::make_pair(std::string(kAes), DWORD{24})),
              providers.end());

    // Containers: a missing one and a path are refused, the wrong type too.
    HCRYPTPROV prov = 0;
    EXPECT_FALSE(CryptAcquireContextA(&prov, "missing", kAes, PROV_RSA_AES, 0));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NTE_BAD_KEYSET));
    EXPECT_FALSE(CryptAcquireContextA(&prov, "../qel-keys/signer", kAes, PROV_RSA_AES, 0));
    EXPECT_FALSE(CryptAcquireContextA(&prov, "signer.cer", kAes, PROV_RSA_AES, 0)); // a certificate file
    // Names as short as the certificate suffix are names too.
    std::filesystem::copy_file(Path("qel-keys/signer"), Path("qel-keys/abc"), std::filesystem::copy_options::overwrite_existing);
    prov = Acquire("abc", kAes, PROV_RSA_AES);
    CryptReleaseContext(prov, 0);
    EXPECT_FALSE(CryptAcquireContextA(&prov, nullptr, kAes, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));

    prov = Acquire("signer", kFull, PROV_RSA_FULL);
    std::vector<ALG_ID> algorithms;
    PROV_ENUMALGS_EX row{};
    DWORD size = sizeof row;
    for (DWORD flags = CRYPT_FIRST; CryptGetProvParam(prov, PP_ENUMALGS_EX, reinterpret_cast<BYTE*>(&row), &size, flags);
         flags = 0)
        algorithms.push_back(row.aiAlgid);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_NO_MORE_ITEMS));
    // The legacy algorithms are offered, MD2 is not.
    for (ALG_ID offered : {CALG_SHA1, CALG_MD4, CALG_DES, CALG_RC2, CALG_RC4})
        EXPECT_NE(std::find(algorithms.begin(), algorithms.end(), offered), algorithms.end()) << std::hex << offered;
    EXPECT_EQ(std::find(algorithms.begin(), algorithms.end(), CALG_SHA_256), algorithms.end());
    EXPECT_EQ(std::find(algorithms.begin(), algorithms.end(), CALG_MD2), algorithms.end());

    // The container's certificate through its key.
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(prov, AT_SIGNATURE, &key));
    DWORD certSize = 0;
    ASSERT_TRUE(CryptGetKeyParam(key, KP_CERTIFICATE, nullptr, &certSize, 0));
    Bytes cert(certSize);
    ASSERT_TRUE(CryptGetKeyParam(key, KP_CERTIFICATE, cert.data(), &certSize, 0));
    EXPECT_EQ(cert, TestSupport::ReadFileBytes(Path("qel-keys/signer.cer")));
    CryptDestroyKey(key);
    EXPECT_FALSE(CryptDestroyKey(key));
    CryptReleaseContext(prov, 0);
    EXPECT_FALSE(CryptReleaseContext(prov, 0));
}

TEST_F(CryptoApiTest, CertificateNamesUsagesAndChecks) {
    const Bytes der = TestSupport::ReadFileBytes(Path("qel-keys/signer.cer"));
    PCCERT_CONTEXT cert = CertCreateCertificateContext(kSignerEncoding, der.data(), static_cast<DWORD>(der.size()));
    ASSERT_NE(cert, nullptr);
    char text[256];
    CertNameToStrA(kSignerEncoding, &cert->pCertInfo->Subject, CERT_X500_NAME_STR, text, sizeof text);
    EXPECT_STREQ(text, "CN=Jan Novak, O=\"Qel, a.s.\", C=CZ");
    CertGetNameStringA(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "Jan Novak");
    EXPECT_EQ(CertGetNameStringA(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0), 10u);

    DWORD size = 0;
    ASSERT_TRUE(CertGetEnhancedKeyUsage(cert, 0, nullptr, &size));
    std::vector<uint64_t> buffer((size + 7) / 8);
    ASSERT_TRUE(CertGetEnhancedKeyUsage(cert, 0, reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data()), &size));
    const auto* usage = reinterpret_cast<const CERT_ENHKEY_USAGE*>(buffer.data());
    ASSERT_EQ(usage->cUsageIdentifier, 2u);
    EXPECT_STREQ(usage->rgpszUsageIdentifier[0], "1.3.6.1.5.5.7.3.4");
    EXPECT_STREQ(usage->rgpszUsageIdentifier[1], "1.3.6.1.5.5.7.3.2");

    // Self-signed: its own issuer, valid now.
    DWORD flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG;
    ASSERT_TRUE(CertVerifySubjectCertificateContext(cert, cert, &flags));
    EXPECT_EQ(flags, 0u);
    Bytes damaged = der;
    damaged[damaged.size() - 5] ^= 0x40;
    PCCERT_CONTEXT bad = CertCreateCertificateContext(kSignerEncoding, damaged.data(), static_cast<DWORD>(damaged.size()));
    ASSERT_NE(bad, nullptr);
    flags = CERT_STORE_SIGNATURE_FLAG;
    ASSERT_TRUE(CertVerifySubjectCertificateContext(bad, cert, &flags));
    EXPECT_EQ(flags, CERT_STORE_SIGNATURE_FLAG);
    CertFreeCertificateContext(bad);

    // A memory store finds it by issuer and serial number.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    ASSERT_TRUE(CertAddCertificateContextToStore(store, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    PCCERT_CONTEXT found = CertGetSubjectCertificateFromStore(store, kSignerEncoding, cert->pCertInfo);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Bytes(found->pbCertEncoded, found->pbCertEncoded + found->cbCertEncoded), der);
    EXPECT_EQ(CertEnumCertificatesInStore(store, found), nullptr);

    // A duplicate handle outlives the original and sees the same store.
    HCERTSTORE duplicate = CertDuplicateStore(store);
    ASSERT_NE(duplicate, nullptr);
    CertCloseStore(store, 0);
    PCCERT_CONTEXT kept = CertEnumCertificatesInStore(duplicate, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Bytes(kept->pbCertEncoded, kept->pbCertEncoded + kept->cbCertEncoded), der);
    CertFreeCertificateContext(kept);
    CertCloseStore(duplicate, 0);
    EXPECT_EQ(CertDuplicateStore(nullptr), nullptr);
    CertFreeCertificateContext(cert);
}

TEST(CryptoApiDecode, StructuresAndFailures) {
    // OCTET STRING and its size protocol.
    const Bytes octets = {0x04, 0x03, 0x55, 0x1D, 0x20};
    DWORD size = 0;
    ASSERT_TRUE(CryptDecodeObject(kSignerEncoding, X509_OCTET_STRING, octets.data(), 5, 0, nullptr, &size));
    std::vector<uint64_t> out((size + 7) / 8);
    DWORD small = size - 1;
    EXPECT_FALSE(CryptDecodeObject(kSignerEncoding, X509_OCTET_STRING, octets.data(), 5, 0, out.data(), &small));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_MORE_DATA));
    EXPECT_EQ(small, size);
    ASSERT_TRUE(CryptDecodeObject(kSignerEncoding, X509_OCTET_STRING, octets.data(), 5, 0, out.data(), &size));
    const auto* blob = reinterpret_cast<const CRYPT_DATA_BLOB*>(out.data());
    EXPECT_EQ(Bytes(blob->pbData, blob->pbData + blob->cbData), (Bytes{0x55, 0x1D, 0x20}));

    // A sequence of two elements, their whole encodings.
    auto seq = Decode<CRYPT_SEQUENCE_OF_ANY>(X509_SEQUENCE_OF_ANY, {0x30, 0x06, 0x06, 0x01, 0x2A, 0x02, 0x01, 0x05});
    ASSERT_FALSE(seq.empty());
    const auto* any = reinterpret_cast<const CRYPT_SEQUENCE_OF_ANY*>(seq.data());
    ASSERT_EQ(any->cValue, 2u);
    EXPECT_EQ(Bytes(any->rgValue[1].pbData, any->rgValue[1].pbData + any->rgValue[1].cbData), (Bytes{0x02, 0x01, 0x05}));

    // A UTCTime.
    auto time = Decode<FILETIME>(PKCS_UTC_TIME, {0x17, 0x0D, '2', '4', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z'});
    ASSERT_FALSE(time.empty());
    const auto* ft = reinterpret_cast<const FILETIME*>(time.data());
    EXPECT_EQ((uint64_t{ft->dwHighDateTime} << 32 | ft->dwLowDateTime), 133485408000000000ull);

    // Name values: UTF-8 comes as UTF-16.
    auto value = Decode<CERT_NAME_VALUE>(X509_NAME_VALUE, {0x0C, 0x02, 0xC3, 0xA1});
    ASSERT_FALSE(value.empty());
    const auto* nv = reinterpret_cast<const CERT_NAME_VALUE*>(value.data());
    EXPECT_EQ(nv->dwValueType, CERT_RDN_UTF8_STRING);
    EXPECT_EQ(Bytes(nv->Value.pbData, nv->Value.pbData + nv->Value.cbData), (Bytes{0xE1, 0x00}));

    struct Bad {
        LPCSTR type;
        Bytes der;
        uint32_t code;
    };
    const Bad bad[] = {
        {X509_OCTET_STRING, {0x06, 0x01, 0x2A}, static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG)},
        {X509_OCTET_STRING, {0x04}, CRYPT_E_ASN1_EOD},
        {X509_OCTET_STRING, {0x04, 0x05, 0x01}, CRYPT_E_ASN1_CORRUPT},
        {X509_OCTET_STRING, {0x04, 0x01, 0x01, 0x00}, CRYPT_E_ASN1_CORRUPT},
        {X509_SEQUENCE_OF_ANY, {0x30, 0x03, 0x02, 0x05, 0x00}, CRYPT_E_ASN1_CORRUPT},
        {X509_NAME, {0x30, 0x04, 0x31, 0x02, 0x30, 0x00}, CRYPT_E_ASN1_EOD},
        {X509_NAME_VALUE, {0x0C, 0x01, 0xFF}, CRYPT_E_ASN1_CORRUPT},
        {PKCS_UTC_TIME, {0x17, 0x03, '2', '4', 'Z'}, CRYPT_E_ASN1_CORRUPT},
        {reinterpret_cast<LPCSTR>(999), {0x05, 0x00}, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)},
    };
    for (const Bad& b : bad) {
        DWORD length = 0;
        EXPECT_FALSE(CryptDecodeObject(kSignerEncoding, b.type, b.der.data(), static_cast<DWORD>(b.der.size()), 0,
                                       nullptr, &length));
        EXPECT_EQ(GetLastError(), b.code) << Hex(b.der);
    }
}

TEST(CryptoApiOid, TablesAndDottedText) {
    EXPECT_EQ(CertOIDToAlgId("1.2.840.113549.1.1.11"), CALG_SHA_256);
    EXPECT_EQ(CertOIDToAlgId("2.16.840.1.101.3.4.2.1"), CALG_SHA_256);
    EXPECT_EQ(CertOIDToAlgId("1.2.840.10045.4.3.2"), CALG_OID_INFO_CNG_ONLY);
    EXPECT_EQ(CertOIDToAlgId("1.2.3"), 0u);
    EXPECT_STREQ(CertAlgIdToOID(CALG_SHA1), "1.3.14.3.2.26");
    const ALG_ID sha256 = CALG_SHA_256;
    const CRYPT_OID_INFO* info = CryptFindOIDInfo(CRYPT_OID_INFO_ALGID_KEY, &sha256, CRYPT_SIGN_ALG_OID_GROUP_ID);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->pszOID, "1.2.840.113549.1.1.11");
    EXPECT_EQ(info->ExtraInfo.cbData, 12u);
    EXPECT_NE(CryptFindOIDInfo(CRYPT_OID_INFO_NAME_KEY, u"SHA256RSA", 0), nullptr);

    std::vector<uint8_t> content;
    ASSERT_TRUE(OidTextToContent("1.3.6.1.4.1.58213.4.3", content));
    EXPECT_EQ(content, (std::vector<uint8_t>{0x2B, 0x06, 0x01, 0x04, 0x01, 0x83, 0xC6, 0x65, 0x04, 0x03}));
    std::string text;
    ASSERT_TRUE(OidContentToText(content.data(), content.size(), ".", text));
    EXPECT_EQ(text, "1.3.6.1.4.1.58213.4.3");
    for (const char* wrong : {"1", "3.1", "1.40", "1..2", "1.02", "1.2.", "1.2.x"})
        EXPECT_FALSE(OidTextToContent(wrong, content)) << wrong;
}

// A container made, given a key, a certificate and removed again through
// the acquisition flags; private blobs leave only exportable keys.
TEST_F(CryptoApiTest, ContainerLifeCycleAndPrivateBlobs) {
    const std::u16string name = u"life-cycle";
    const std::u16string provider = u"Microsoft Enhanced RSA and AES Cryptographic Provider";
    HCRYPTPROV context = 0;
    ASSERT_TRUE(CryptAcquireContextW(&context, name.c_str(), provider.c_str(), PROV_RSA_AES, CRYPT_NEWKEYSET));
    HCRYPTPROV again = 0;
    EXPECT_FALSE(CryptAcquireContextW(&again, name.c_str(), provider.c_str(), PROV_RSA_AES, CRYPT_NEWKEYSET));
    EXPECT_EQ(GetLastError(), NTE_EXISTS);
    HCRYPTKEY key = 0;
    EXPECT_FALSE(CryptGetUserKey(context, AT_SIGNATURE, &key));
    ASSERT_TRUE(CryptGenKey(context, AT_SIGNATURE, (1024u << 16), &key));
    HCRYPTKEY second = 0;
    EXPECT_FALSE(CryptGenKey(context, AT_KEYEXCHANGE, 0, &second));
    EXPECT_EQ(GetLastError(), NTE_EXISTS);
    DWORD size = 0;
    EXPECT_FALSE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY_STATE);

    // The certificate of the "signer" container, set and cleared.
    const Bytes der = TestSupport::ReadFileBytes(Path("qel-keys/signer.cer"));
    ASSERT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, der.data(), 0));
    EXPECT_EQ(TestSupport::ReadFileBytes(Path("qel-keys/life-cycle.cer")), der);
    const Bytes junk(40, 0x30);
    EXPECT_FALSE(CryptSetKeyParam(key, KP_CERTIFICATE, junk.data(), 0));
    ASSERT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, nullptr, 0));
    EXPECT_FALSE(std::filesystem::exists(Path("qel-keys/life-cycle.cer")));

    HCRYPTKEY duplicate = 0;
    ASSERT_TRUE(CryptDuplicateKey(key, nullptr, 0, &duplicate));
    EXPECT_TRUE(CryptDestroyKey(key));
    DWORD bits = 0;
    size = sizeof bits;
    EXPECT_TRUE(CryptGetKeyParam(duplicate, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &size, 0));
    EXPECT_EQ(bits, 1024u);
    EXPECT_TRUE(CryptDestroyKey(duplicate));
    EXPECT_TRUE(CryptReleaseContext(context, 0));

    HCRYPTPROV deleted = 1;
    ASSERT_TRUE(CryptAcquireContextW(&deleted, name.c_str(), provider.c_str(), PROV_RSA_AES, CRYPT_DELETEKEYSET));
    EXPECT_EQ(deleted, 0u);
    EXPECT_FALSE(std::filesystem::exists(Path("qel-keys/life-cycle")));

    // An exportable key comes back as the blob it was imported from.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"rsa", "-in", "qel-keys/signer", "-outform", "MSBLOB", "-out", "signer.blob"}));
    const Bytes blob = TestSupport::ReadFileBytes(Path("signer.blob"));
    ASSERT_TRUE(CryptAcquireContextW(&context, u"exported", provider.c_str(), PROV_RSA_AES, CRYPT_NEWKEYSET));
    ASSERT_TRUE(CryptImportKey(context, blob.data(), static_cast<DWORD>(blob.size()), 0, CRYPT_EXPORTABLE, &key));
    size = 0;
    ASSERT_TRUE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size));
    Bytes exported(size);
    ASSERT_TRUE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, exported.data(), &size));
    EXPECT_EQ(exported, blob);
    CryptDestroyKey(key);
    CryptReleaseContext(context, 0);
    EXPECT_TRUE(CryptAcquireContextW(&context, u"exported", provider.c_str(), PROV_RSA_AES, CRYPT_DELETEKEYSET));
}

// A container's key and certificate are put in place whole: a write that
// fails midway leaves the container as it was, with no part of the key.
TEST_F(CryptoApiTest, FailedWritesLeaveTheContainerAsItWas) {
    HCRYPTPROV source = Acquire("kept-source", kAes, PROV_RSA_AES, CRYPT_NEWKEYSET);
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGenKey(source, AT_KEYEXCHANGE, (1024u << 16) | CRYPT_EXPORTABLE, &key));
    DWORD size = 0;
    ASSERT_TRUE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size));
    Bytes blob(size);
    ASSERT_TRUE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, blob.data(), &size));
    CryptDestroyKey(key);
    CryptReleaseContext(source, 0);
    EXPECT_TRUE(CryptAcquireContextA(&source, "kept-source", kAes, PROV_RSA_AES, CRYPT_DELETEKEYSET));
    const auto mode = [](const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    const auto strayFiles = [] {
        int stray = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Path("qel-keys")))
            stray += entry.path().filename().string().rfind(".qel-", 0) == 0;
        return stray;
    };

    HCRYPTPROV context = Acquire("kept", kAes, PROV_RSA_AES, CRYPT_NEWKEYSET);
    const std::string keyFile = Path("qel-keys/kept");
    BOOL imported = 1;
    // Writes past 200 bytes fail, as on a full disk.
    TestSupport::WithFileSizeLimit(200, [&] {
        imported = CryptImportKey(context, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key);
    });
    EXPECT_FALSE(imported);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_FAIL));
    EXPECT_TRUE(TestSupport::ReadFileBytes(keyFile).empty()) << "no part of the key is on disk";
    EXPECT_EQ(strayFiles(), 0);
    ASSERT_TRUE(CryptImportKey(context, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &key));
    EXPECT_GT(TestSupport::ReadFileBytes(keyFile).size(), 500u);
    EXPECT_EQ(mode(keyFile), 0600u);

    const Bytes der = TestSupport::ReadFileBytes(Path("qel-keys/signer.cer"));
    const std::string certificateFile = Path("qel-keys/kept.cer");
    const mode_t mask = umask(077);
    umask(mask);
    ASSERT_TRUE(CryptSetKeyParam(key, KP_CERTIFICATE, der.data(), 0));
    EXPECT_EQ(mode(certificateFile), 0600u & ~mask);
    BOOL set = 1;
    TestSupport::WithFileSizeLimit(100, [&] { set = CryptSetKeyParam(key, KP_CERTIFICATE, der.data(), 0); });
    EXPECT_FALSE(set);
    EXPECT_EQ(TestSupport::ReadFileBytes(certificateFile), der) << "the old certificate is whole";
    EXPECT_EQ(strayFiles(), 0);
    CryptDestroyKey(key);
    CryptReleaseContext(context, 0);
    HCRYPTPROV deleted = 0;
    EXPECT_TRUE(CryptAcquireContextA(&deleted, "kept", kAes, PROV_RSA_AES, CRYPT_DELETEKEYSET));
}

// The key folder holds keys only when it is the process' own and no one
// else may write it: root run with another user's HOME neither writes a key
// through that user's link to a file of root's, nor makes a container in
// that user's folder or in a folder of root's the user linked in its place
// or on the way to it from that home.
TEST(CryptoApiKeyFolder, OnlyAFolderOfTheProcessOwnHoldsKeys) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root and another user's folder";
    namespace fs = std::filesystem;
    constexpr uid_t kNobody = 65534;
    TestSupport::TempDir dir;
    const std::string victim = dir.Path() + "/victim", rootKeys = dir.Path() + "/root-keys";
    std::ofstream(victim).close();
    fs::create_directory(rootKeys);
    fs::permissions(rootKeys, fs::perms(0700));
    const std::string usersData = dir.Path() + "/users", linkedData = dir.Path() + "/linked";
    fs::create_directories(usersData + "/qel-keys");
    fs::permissions(usersData + "/qel-keys", fs::perms(0700));
    fs::create_symlink(victim, usersData + "/qel-keys/linked");
    fs::create_directory(linkedData);
    fs::create_directory_symlink(rootKeys, linkedData + "/qel-keys");
    const std::string home = dir.Path() + "/home";
    fs::create_directory(home);
    fs::create_directory_symlink(rootKeys, home + "/.local");
    for (const std::string& data : {usersData, linkedData, home}) {
        ASSERT_EQ(chown(data.c_str(), kNobody, kNobody), 0);
        for (const auto& entry : fs::recursive_directory_iterator(data))
            ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    struct Case {
        const char* name;
        std::string data; // empty: the data folder below HOME
        const char* container;
        DWORD flags;
    } cases[] = {
        {"a container the user linked to root's file", usersData, "linked", 0},
        {"a new container in the user's folder", usersData, "new", CRYPT_NEWKEYSET},
        {"a new container in root's folder the user linked", linkedData, "new", CRYPT_NEWKEYSET},
        {"a new container below the user's home, linked to root's folder", "", "new", CRYPT_NEWKEYSET},
    };
    for (const Case& c : cases) {
        const pid_t child = fork();
        if (child == 0) {
            if (c.data.empty())
                unsetenv("XDG_DATA_HOME");
            else
                setenv("XDG_DATA_HOME", c.data.c_str(), 1);
            setenv("HOME", home.c_str(), 1);
            HCRYPTPROV prov = 0;
            HCRYPTKEY key = 0;
            const bool made = CryptAcquireContextA(&prov, c.container, kAes, PROV_RSA_AES, c.flags) &&
                              CryptGenKey(prov, AT_SIGNATURE, 1024u << 16, &key);
            _exit(made ? 1 : 0);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        EXPECT_EQ(fs::file_size(victim), 0u) << c.name;
        EXPECT_TRUE(fs::is_empty(rootKeys)) << c.name;
        EXPECT_FALSE(fs::exists(usersData + "/qel-keys/new")) << c.name;
    }
}
