// CMS and CAdES functions through the C interface in process: signing,
// co-signing (checked before it is handed out), upgrading with the local
// TSA, and the handles that look into the result; openssl cms checks the
// signatures.
#include "PadesTestFiles.h"

#include <pennon/QelPennon.h>

#include <testsupport/Spawn.h>
#include <tsa/PeerProcess.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace PadesTest;
using TestSupport::ReadFileBytes;
using TestSupport::TempDir;

namespace {

// Fixture for tests that share one temporary directory with the signer's files and one TSA
// process, while each test gets its own initialised library and its own store handle. A test
// therefore starts with no handles from the previous one, but finds the same keys and
// certificates.
class OvkCmsFunctionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The directory has to exist before MakeSigner writes into it. The TSA process is started
        // last, and SetUp asks it for its port.
        s_dir = new TempDir;
        ASSERT_TRUE(MakeSigner(*s_dir));
        s_tsa = new QelTesting::PeerProcess({"python3", QelTesting::TsaServerScript(), QelTesting::TsaPkiDirectory()},
                                            QelTesting::TsaPkiDirectory());
    }
    static void TearDownTestSuite()
    {
        delete s_tsa;
        delete s_dir;
    }

    void SetUp() override
    {
        // The library is initialised before any other call. Then the store is opened from the
        // PKCS#12 file, and the time-stamp options are set last, so a test can upgrade a signature
        // without further preparation.
        ASSERT_EQ(OvkInitializeLibrary(nullptr), 0);
        const std::string p12 = Base64(ReadFileBytes(*s_dir / "signer.p12"));
        ASSERT_EQ(OvkOpenMemCertStore(p12.c_str(), u"secret", &m_store), 0);
        const Bytes pem = ReadFileBytes(*s_dir / "signer.crt");
        m_certificate.assign(pem.begin(), pem.end());
        const std::string url = "http://127.0.0.1:" + std::to_string(s_tsa->Port()) + "/tsa";
        // Copying char by char into UTF-16 is right only because the URL is plain ASCII.
        m_url = std::u16string(url.begin(), url.end());
        // The braces zero the fields that are not set below, so no option carries a stray value
        // into the library.
        TimeStampOptions options{};
        options.clientKind = 1;
        // This points into m_url, a member, so the text lives as long as the test and not just
        // until SetUp returns.
        options.tsaUrl = m_url.c_str();
        options.hashAlgorithm = 3;
        ASSERT_EQ(OvkSetTimeStampOptions(&options), 0);
    }
    void TearDown() override
    {
        // The store is closed while the library is still initialised; finalising comes last.
        OvkCloseCertStore(m_store);
        OvkFinalizeLibrary();
    }

    // Copies a text the library handed out and gives the buffer back, so the pointer must not be
    // used afterwards. A null pointer becomes an empty string.
    static std::string Take(char* out)
    {
        std::string text = out != nullptr ? out : "";
        OvkFreeBuffer(out);
        return text;
    }

    // openssl cms -verify of the Base64 message (over `content` when
    // detached); the number of signers it lists.
    int VerifiedSigners(const std::string& message, const std::string& content, bool detached)
    {
        // The count returned is the library's own, read through OvkGetCmsCountSignatures once
        // openssl has accepted the message. The files have fixed names and are overwritten by each
        // call.
        const Bytes der = FromBase64(message.c_str());
        TestSupport::WriteFile(*s_dir / "msg.der", der);
        TestSupport::WriteText(*s_dir / "content.bin", content);
        // -binary keeps openssl from translating line ends, which matters for content that ends in
        // a bare LF. "-purpose any" lifts the demand that the signer's certificate be fit for
        // S/MIME.
        std::vector<std::string> verify = {"cms", "-verify", "-binary", "-inform", "DER", "-in", "msg.der", "-CAfile",
                                           "ca.crt", "-purpose", "any", "-out", "out.bin"};
        if (detached) {
            verify.push_back("-content");
            verify.push_back("content.bin");
        }
        // -1 can equal no expected count, so a message openssl refuses fails the caller's
        // comparison.
        if (!TestSupport::OpenSsl(*s_dir, verify))
            return -1;
        // An attached message carries its content, and what openssl extracts must be the signed
        // bytes exactly. For a detached one the content was supplied above, so there is nothing to
        // compare.
        if (!detached) {
            const Bytes out = ReadFileBytes(*s_dir / "out.bin");
            EXPECT_EQ(std::string(out.begin(), out.end()), content);
        }
        CmsHandle* handle = nullptr;
        EXPECT_EQ(OvkOpenCms(message.c_str(), &handle), 0);
        int32_t count = -1;
        EXPECT_EQ(OvkGetCmsCountSignatures(handle, &count), 0);
        OvkCloseCms(handle);
        return count;
    }

    // Both pointers are owned by the suite: filled in SetUpTestSuite and deleted in
    // TearDownTestSuite, the process before the directory.
    static TempDir* s_dir;
    static QelTesting::PeerProcess* s_tsa;
    CertStoreHandle* m_store = nullptr;
    std::string m_certificate;
    std::u16string m_url;
};

TempDir* OvkCmsFunctionsTest::s_dir = nullptr;
QelTesting::PeerProcess* OvkCmsFunctionsTest::s_tsa = nullptr;

// A letter outside ASCII and a bare LF at the end: a recoding or a line-end change on the way
// would alter the bytes and break the signature.
const std::string kContent = "Smlouva o dílo\n";

// Three forms go through the same steps: attached CMS, detached CAdES and detached CMS. The same
// certificate signs both times, so a count of 2 also shows that a second signature by one signer
// is added and does not replace the first.
TEST_F(OvkCmsFunctionsTest, SignaturesAndCoSignaturesVerifyWithOpenssl)
{
    const std::string content = Base64(kContent);
    char* out = nullptr;
    ASSERT_EQ(OvkSignCms(m_store, m_certificate.c_str(), content.c_str(), &out), 0);
    const std::string cms = Take(out);
    EXPECT_EQ(VerifiedSigners(cms, kContent, false), 1);
    ASSERT_EQ(OvkCoSignCms(m_store, m_certificate.c_str(), cms.c_str(), &out), 0);
    EXPECT_EQ(VerifiedSigners(Take(out), kContent, false), 2);

    ASSERT_EQ(OvkSignCadesDetached(1, m_store, m_certificate.c_str(), content.c_str(), &out), 0);
    const std::string cades = Take(out);
    EXPECT_EQ(VerifiedSigners(cades, kContent, true), 1);
    // A detached message does not contain what it signs, so co-signing needs the content again
    // beside the message.
    ASSERT_EQ(OvkCoSignCadesDetached(1, m_store, m_certificate.c_str(), cades.c_str(), content.c_str(), &out), 0);
    EXPECT_EQ(VerifiedSigners(Take(out), kContent, true), 2);

    ASSERT_EQ(OvkSignCmsDetached(m_store, m_certificate.c_str(), content.c_str(), &out), 0);
    const std::string detached = Take(out);
    ASSERT_EQ(OvkCoSignCmsDetached(m_store, m_certificate.c_str(), detached.c_str(), content.c_str(), &out), 0);
    EXPECT_EQ(VerifiedSigners(Take(out), kContent, true), 2);
}

TEST_F(OvkCmsFunctionsTest, ACoSignatureOverABrokenSignatureIsRefused)
{
    const std::string content = Base64(kContent);
    char* out = nullptr;
    ASSERT_EQ(OvkSignCms(m_store, m_certificate.c_str(), content.c_str(), &out), 0);
    Bytes der = FromBase64(Take(out).c_str());
    // Flipping one bit keeps every length as it was, so the message still parses and only the
    // signature check can fail.
    der.back() ^= 0x01; // the last byte of the signature value
    const std::string broken = Base64(der);
    // A marker that no allocation returns. It must still be there after the refusal, and it must
    // never reach Take, which would try to free it.
    out = reinterpret_cast<char*>(0x1);
    EXPECT_NE(OvkCoSignCms(m_store, m_certificate.c_str(), broken.c_str(), &out), 0);
    EXPECT_EQ(out, reinterpret_cast<char*>(0x1)) << "no co-signature is handed out";
}

TEST_F(OvkCmsFunctionsTest, CadesProfilesAndTimeStamps)
{
    const std::string content = Base64(kContent);
    // Whichever of these three numbers is asked for, the result reports profile 1 and has no time
    // stamp.
    for (int32_t profile : {0, 1, 7}) {
        SCOPED_TRACE(profile);
        char* out = nullptr;
        ASSERT_EQ(OvkSignCades(profile, m_store, m_certificate.c_str(), content.c_str(), &out), 0);
        const std::string signature = Take(out);
        CadesHandle* handle = nullptr;
        ASSERT_EQ(OvkOpenCades(signature.c_str(), &handle), 0);
        int32_t answer = 0;
        EXPECT_EQ(OvkGetCadesSignatureProfile(handle, 0, &answer), 0);
        EXPECT_EQ(answer, 1);
        // The markers show that the call writes both outputs. An absent time stamp is a success
        // with null and 0, whereas an absent signature, index 1 of a message with one, is a
        // parameter error.
        unsigned char* der = reinterpret_cast<unsigned char*>(0x1);
        int32_t length = -1;
        EXPECT_EQ(OvkGetCadesSignatureTimeStampDer(handle, 0, 0, &der, &length), 0);
        EXPECT_EQ(der, nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(OvkGetCadesSignatureProfile(handle, 1, &answer), OVK_NTE_INVALID_PARAMETER);
        OvkCloseCades(handle);
    }
    char* out = nullptr;
    ASSERT_EQ(OvkSignCades(1, m_store, m_certificate.c_str(), content.c_str(), &out), 0);
    const std::string bes = Take(out);
    // Going from profile 1 to 2 fetches a time stamp from the TSA set in SetUp, hence the count of
    // 1 below.
    ASSERT_EQ(OvkUpgradeCades(2, bes.c_str(), &out), 0);
    const std::string upgraded = Take(out);
    CadesHandle* handle = nullptr;
    ASSERT_EQ(OvkOpenCades(upgraded.c_str(), &handle), 0);
    int32_t answer = 0;
    EXPECT_EQ(OvkGetCadesSignatureProfile(handle, 0, &answer), 0);
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(OvkGetCadesSignatureCountTimeStamps(handle, 0, &answer), 0);
    EXPECT_EQ(answer, 1);
    unsigned char* tokenDer = nullptr;
    int32_t tokenLength = 0;
    ASSERT_EQ(OvkGetCadesSignatureTimeStampDer(handle, 0, 0, &tokenDer, &tokenLength), 0);
    EXPECT_GT(tokenLength, 0);
    OvkFreeBuffer(tokenDer);
    TimeStampHandle* token = nullptr;
    ASSERT_EQ(OvkGetCadesSignatureTimeStamp(handle, 0, 0, &token), 0);
    ASSERT_NE(token, nullptr);
    char* policy = nullptr;
    EXPECT_EQ(OvkGetTimeStampPolicyOid(token, &policy), 0);
    EXPECT_STREQ(policy, "1.2.3.4.5.1");
    OvkFreeBuffer(policy);
    // The token and the certificate taken from it are separate handles, and each is freed by its
    // own function.
    CertificateHandle* tsa = nullptr;
    EXPECT_EQ(OvkGetTimeStampCertificate(token, &tsa), 0);
    EXPECT_NE(tsa, nullptr);
    OvkFreeCertificate(tsa);
    OvkFreeTimeStamp(token);
    unsigned char* der = nullptr;
    int32_t length = 0;
    ASSERT_EQ(OvkGetCadesSignatureCertificateDer(handle, 0, &der, &length), 0);
    TestSupport::OpenSsl(*s_dir, {"x509", "-in", "signer.crt", "-outform", "DER", "-out", "signer.der"});
    // The certificate found in the signature must equal, byte for byte, openssl's DER form of the
    // signer's file.
    EXPECT_EQ(Bytes(der, der + length), ReadFileBytes(*s_dir / "signer.der"));
    OvkFreeBuffer(der);
    OvkCloseCades(handle);
}

TEST_F(OvkCmsFunctionsTest, RefusalsBeforeAnyWork)
{
    const std::string content = Base64(kContent);
    char* out = nullptr;
    // A missing store is a handle error, a missing text a parameter error; callers can tell the
    // two apart.
    EXPECT_EQ(OvkSignCms(nullptr, m_certificate.c_str(), content.c_str(), &out), OVK_NTE_INVALID_HANDLE);
    EXPECT_EQ(OvkSignCms(m_store, m_certificate.c_str(), nullptr, &out), OVK_NTE_INVALID_PARAMETER);
    // The first text is plain content and no CMS message. The answer is still the one for the null
    // argument, so that check comes before any parsing.
    EXPECT_EQ(OvkCoSignCmsDetached(m_store, m_certificate.c_str(), content.c_str(), nullptr, &out),
              OVK_NTE_INVALID_PARAMETER);
    EXPECT_EQ(OvkUpgradeCadesDetached(2, content.c_str(), nullptr, &out), OVK_NTE_INVALID_PARAMETER);
    const Bytes ca = ReadFileBytes(*s_dir / "ca.crt");
    // A certificate whose private key cannot be found in the store gets a code of its own,
    // different from the two argument errors above.
    EXPECT_EQ(OvkSignCms(m_store, std::string(ca.begin(), ca.end()).c_str(), content.c_str(), &out),
              static_cast<int32_t>(0x8781006A))
        << "the store holds the CA's certificate without its key";
}

} // namespace
