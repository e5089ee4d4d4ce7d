// The system certificate store over the stand-in stores: certificates with
// key-provider records of the CNG key storage get their keys through the
// "cng" engine; CryptoAPI records have no engine here.
#include "library/CryptLibrary.h"
#include "library/X509WinStore.h"

#include <crypt2/CryptException.h>
#include <crypt2/CryptKey.h>

#include <platform/CertStore.h>
#include <platform/NCrypt.h>

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include "TestFolders.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <cstring>

using namespace QelCrypt2Lib;
using namespace TestSupport;

namespace {

const wchar_t kSoftwareProvider[] = L"Microsoft Software Key Storage Provider";
constexpr uint32_t kUserExisting = 0x14000;

class X509WinStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseTestFolders(dir);
        ASSERT_TRUE(InitializeLibrary(1));
    }
    void TearDown() override { FinalizeLibrary(); }

    // A key of the software provider and a certificate for it signed by a
    // new CA; both certificates go into the user's "MY" with `record` as
    // the leaf's key-provider record (none when the provider name is empty).
    X509Certificate MakeLeaf(const qelwin::CertKeyProvInfo& record)
    {
        qelwin::NCRYPT_PROV_HANDLE provider = 0;
        qelwin::NCRYPT_KEY_HANDLE key = 0;
        EXPECT_EQ(qelwin::NCryptOpenStorageProvider(&provider, kSoftwareProvider, 0), 0);
        EXPECT_EQ(qelwin::NCryptCreatePersistedKey(provider, &key, qelwin::BCRYPT_RSA_ALGORITHM, L"leaf key", 0, 0),
                  0);
        EXPECT_EQ(qelwin::NCryptFinalizeKey(key, 0), 0);
        // The public key as a PEM file, from the provider's blob.
        std::vector<unsigned char> blob(2048);
        qelwin::DWORD size = 0;
        EXPECT_EQ(qelwin::NCryptExportKey(key, 0, qelwin::BCRYPT_PUBLIC_KEY_BLOB, nullptr, blob.data(),
                                          static_cast<qelwin::DWORD>(blob.size()), &size, 0),
                  0);
        qelwin::NCryptFreeObject(key);
        qelwin::NCryptFreeObject(provider);
        WritePublicKey(blob);

        EXPECT_TRUE(GenerateKey(dir, "rsa2048", "ca"));
        EXPECT_TRUE(OpenSsl(dir, {"req", "-new", "-x509", "-key", "ca.pem", "-subj", "/CN=Store CA", "-outform", "DER",
                                  "-out", "ca.der"}));
        EXPECT_TRUE(OpenSsl(dir, {"x509", "-new", "-force_pubkey", "leaf-public.pem", "-subj", "/CN=Store Leaf",
                                  "-CA", "ca.der", "-CAform", "DER", "-CAkey", "ca.pem", "-outform", "DER", "-out",
                                  "leaf.der"}));
        auto store = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        EXPECT_TRUE(store);
        std::optional<qelwin::CertContext> ca = qelwin::CertContext::FromDer(ReadFileBytes(dir / "ca.der"));
        std::optional<qelwin::CertContext> leaf = qelwin::CertContext::FromDer(ReadFileBytes(dir / "leaf.der"));
        EXPECT_TRUE(ca && leaf);
        if (!record.providerName.empty())
            leaf->SetKeyProvInfo(record);
        EXPECT_TRUE(store->Add(*ca, qelwin::CERT_STORE_ADD_NEW));
        EXPECT_TRUE(store->Add(*leaf, qelwin::CERT_STORE_ADD_NEW));
        const Bytes der = ReadFileBytes(dir / "leaf.der");
        return X509Certificate(der.data(), static_cast<int>(der.size()));
    }

    void WritePublicKey(const std::vector<unsigned char>& blob)
    {
        qelwin::BCRYPT_RSAKEY_BLOB header = {};
        std::memcpy(&header, blob.data(), sizeof header);
        const unsigned char* e = blob.data() + sizeof header;
        // openssl builds the key from its two numbers.
        std::string text = "asn1=SEQUENCE:rsa\n[rsa]\nn=INTEGER:0x";
        auto hex = [](const unsigned char* bytes, size_t count) {
            std::string out;
            char digits[3];
            for (size_t i = 0; i < count; ++i) {
                std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
                out += digits;
            }
            return out;
        };
        text += hex(e + header.cbPublicExp, header.cbModulus) + "\ne=INTEGER:0x" + hex(e, header.cbPublicExp) + "\n";
        WriteText(dir / "leaf-public.cnf", text);
        ASSERT_TRUE(OpenSsl(dir, {"asn1parse", "-genconf", "leaf-public.cnf", "-out", "leaf-public.der", "-noout"}));
        ASSERT_TRUE(OpenSsl(dir, {"pkey", "-pubin", "-inform", "DER", "-in", "leaf-public.der", "-out",
                                  "leaf-public.pem"}));
    }

    TempDir dir;
};

TEST_F(X509WinStoreTest, KeyOfAKeyStorageProviderComesThroughTheCngEngine)
{
    X509Certificate leaf = MakeLeaf({L"leaf key", kSoftwareProvider, 0, 0, 1});
    X509WinStore store;
    ASSERT_TRUE(store.Open(L"MY", kUserExisting));
    EXPECT_EQ(store.GetCertificates().size(), 2u);

    X509Certificate withoutKey = leaf;
    EXPECT_TRUE(store.FindCertificate(withoutKey, false));
    EXPECT_EQ(withoutKey.GetPrivateKey(), nullptr);

    ASSERT_TRUE(store.FindCertificate(leaf, true));
    ASSERT_NE(leaf.GetPrivateKey(), nullptr);
    EXPECT_TRUE(leaf.CheckPrivateKey());
    // The key signs, and the signature verifies with the certificate.
    EVP_PKEY* key = leaf.GetPrivateKey()->GetEvpPkey();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::vector<unsigned char> signature(256);
    size_t length = signature.size();
    const std::string data = "signed in the provider";
    ASSERT_EQ(EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key), 1);
    ASSERT_EQ(EVP_DigestSign(context, signature.data(), &length, reinterpret_cast<const unsigned char*>(data.data()),
                             data.size()),
              1);
    EVP_MD_CTX_free(context);
    signature.resize(length);
    WriteFile(dir / "data.sig", signature);
    WriteText(dir / "data.txt", data);
    EXPECT_TRUE(OpenSsl(dir, {"dgst", "-sha256", "-verify", "leaf-public.pem", "-signature", "data.sig", "data.txt"}));

    X509Certificate issuer;
    ASSERT_TRUE(store.FindIssuer(leaf, issuer));
    EXPECT_EQ(issuer.GetSubjectString(0x1010008), L"CN=Store CA");
    X509Certificate bySubject;
    ASSERT_TRUE(store.FindBySubject(leaf.GetSubjectName(), bySubject));
    EXPECT_TRUE(bySubject.Equals(leaf));
}

TEST_F(X509WinStoreTest, CryptoApiRecordHasNoEngineAndNoRecordMeansNoKey)
{
    X509Certificate leaf = MakeLeaf({L"leaf key", L"Microsoft Enhanced Cryptographic Provider v1.0", 1, 0, 1});
    X509WinStore store;
    ASSERT_TRUE(store.Open(L"MY", kUserExisting));
    try {
        store.FindCertificate(leaf, true);
        FAIL() << "a CryptoAPI key was loaded";
    } catch (const CryptException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 101);
        EXPECT_EQ(e.GetErrorMessage(), L"Cannot set up engine.");
    }
}

TEST_F(X509WinStoreTest, CertificateWithoutRecordIsFoundWithoutKey)
{
    X509Certificate leaf = MakeLeaf({});
    X509WinStore store;
    ASSERT_TRUE(store.Open(L"my", kUserExisting));
    EXPECT_TRUE(store.FindCertificate(leaf, true));
    EXPECT_EQ(leaf.GetPrivateKey(), nullptr);
}

TEST_F(X509WinStoreTest, UnknownOrClosedStoreFindsNothing)
{
    X509WinStore store;
    EXPECT_FALSE(store.Open(L"NoSuchStore", kUserExisting));
    EXPECT_FALSE(store.Open(L"MY", 0x24000)) << "the machine's MY does not exist";
    X509Certificate leaf = MakeLeaf({});
    X509Certificate out;
    EXPECT_FALSE(store.FindCertificate(leaf, false));
    EXPECT_FALSE(store.FindIssuer(leaf, out));
    EXPECT_FALSE(store.FindBySubject(leaf.GetSubjectName(), out));
    EXPECT_TRUE(store.GetCertificates().empty());
    ASSERT_TRUE(store.Open(L"MY", kUserExisting));
    store.CloseStore();
    EXPECT_TRUE(store.GetCertificates().empty());
}

} // namespace
