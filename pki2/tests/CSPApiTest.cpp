// The static CryptoAPI helpers over the platform stand-in.
#include "CertToolsFixture.h"

#include "pki2/CSPApi.h"
#include "pki2/QelPKI2Exception.h"

#include <platform/CryptoApiCertChecks.h>
#include <platform/CryptoApiDecode.h>
#include <platform/CryptoApiEncode.h>

#include <gtest/gtest.h>

using namespace QelPKI2Lib;
using namespace qelwin;

namespace {

class CSPApiTest : public CertToolsFixture {
protected:
    // Reads a DER file of the fixture and returns an owning handle; the tests pass get() to the
    // helpers and let the handle release the context.
    static CSPApi::CertHandle Context(const std::string& name)
    {
        const TestSupport::Bytes der = Read(name);
        return CSPApi::CreateCertContext(CSPApi::Bytes(der.data(), der.size()));
    }
};

// Returns 0 when the call throws nothing, so an expected number also proves that the exception
// came.
template <class F>
int ErrorOf(F&& call)
{
    try {
        call();
    } catch (const QelPKI2Exception& e) {
        return e.GetErrorNumber();
    }
    return 0;
}

} // namespace

TEST(CSPApi, AlgorithmClassesNamesAndOids)
{
    // CALG_NO_SIGN counts as a signature although it names no real algorithm, and a cipher such as
    // AES falls into none of the three classes.
    const struct {
        ALG_ID id;
        AlgTypes type;
    } classes[] = {{CALG_RSA_KEYX, AlgTypeKey}, {CALG_RSA_SIGN, AlgTypeSignature}, {CALG_SHA1, AlgTypeHash},
                   {CALG_AES_256, AlgTypeNone}, {CALG_NO_SIGN, AlgTypeSignature}};
    for (const auto& c : classes)
        EXPECT_EQ(CSPApi::AlgIdToAlgType(c.id), c.type) << std::hex << c.id;

    // Names are matched without regard to case, and a signature name yields the id of its hash:
    // both sha256RSA and SHA256rsa give CALG_SHA_256. Group 0 searches without limiting the group,
    // and an unknown name gives 0, not an exception.
    const struct {
        const wchar_t* name;
        DWORD group;
        ALG_ID id;
    } names[] = {{L"SHA384", CRYPT_HASH_ALG_OID_GROUP_ID, CALG_SHA_384},
                 {L"sha256RSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_SHA_256},
                 {L"SHA256rsa", 0, CALG_SHA_256},
                 {L"sha512NoSign", 0, CALG_SHA_512},
                 {L"sha512", 0, CALG_SHA_512},
                 {L"no such algorithm", 0, 0}};
    for (const auto& c : names)
        EXPECT_EQ(CSPApi::AlgorithmNameToAlgId(c.name, c.group), c.id) << c.name;

    EXPECT_EQ(CSPApi::AlgIdToOID(CALG_SHA_256), "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(CSPApi::AlgIdToOID(CALG_SHA_512), "2.16.840.1.101.3.4.2.3");
    // An id without an OID gives an empty string, so callers have to test for it.
    EXPECT_EQ(CSPApi::AlgIdToOID(0x1234), "");
}

TEST(CSPApi, TarnelCspByExactName)
{
    EXPECT_TRUE(CSPApi::IsTarnelCSP(L"TarnelCSP"));
    EXPECT_TRUE(CSPApi::IsTarnelCSP(L"_TarnelCSP"));
    // The comparison is exact: a different case or a trailing space is enough to be refused, and
    // the leading underscore is accepted only as a spelling of its own.
    EXPECT_FALSE(CSPApi::IsTarnelCSP(L"tarnelcsp"));
    EXPECT_FALSE(CSPApi::IsTarnelCSP(L"TarnelCSP "));
}

TEST(CSPApi, LoadProvidersOverwritesKnownNames)
{
    const CSPApi::WString aes = L"Microsoft Enhanced RSA and AES Cryptographic Provider";
    // 999 is a wrong type for a known name and has to be replaced, while "Other" is no system
    // provider and must keep its 7.
    std::map<CSPApi::WString, DWORD> providers{{aes, 999}, {L"Other", 7}};
    CSPApi::LoadProviders(providers);
    EXPECT_EQ(providers.at(aes), PROV_RSA_AES);
    EXPECT_EQ(providers.at(L"Other"), 7u);
    EXPECT_GT(providers.size(), 2u);
    EXPECT_EQ(providers.count(aes), 1u);
}

TEST_F(CSPApiTest, ContextsAndCertificateChecks)
{
    const auto root = Context("root.der");
    const auto ca = Context("ca.der");
    const auto user = Context("user.der");
    const auto fromPem = CSPApi::CreateCertContext(ReadText("user.pem"));
    ASSERT_NE(fromPem, nullptr);
    // The PEM form must lead to the same encoded bytes as the DER file, so the two ways of
    // creating a context are interchangeable.
    EXPECT_EQ(TestSupport::Bytes(fromPem->pbCertEncoded, fromPem->pbCertEncoded + fromPem->cbCertEncoded),
              Read("user.der"));

    EXPECT_TRUE(CSPApi::IsRootSimple(root.get()));
    EXPECT_FALSE(CSPApi::IsRootSimple(ca.get()));
    EXPECT_FALSE(CSPApi::IsRootSimple(user.get()));
    EXPECT_FALSE(CSPApi::IsRootSimple(nullptr));

    EXPECT_TRUE(CSPApi::CertVerify(user.get(), ca.get(), CERT_STORE_SIGNATURE_FLAG));
    EXPECT_TRUE(CSPApi::CertVerify(ca.get(), root.get(), CERT_STORE_SIGNATURE_FLAG));
    // The chain runs from user over ca to root, so root did not sign user directly. CertVerify
    // checks one issuer step and does not build the chain; a null subject gives false.
    EXPECT_FALSE(CSPApi::CertVerify(user.get(), root.get(), CERT_STORE_SIGNATURE_FLAG));
    EXPECT_FALSE(CSPApi::CertVerify(nullptr, root.get(), CERT_STORE_SIGNATURE_FLAG));

    EXPECT_EQ(ErrorOf([] { CSPApi::CreateCertContext(CSPApi::Bytes{0x30, 0x03, 0x02, 0x01, 0x00}); }), 219);
    // Text without PEM armour fails with 102 before any certificate is parsed, unlike the 219 for
    // bytes that are no certificate.
    EXPECT_EQ(ErrorOf([] { CSPApi::CreateCertContext(qelstd::QelBasicString<char>("no armour here")); }), 102);
}

TEST_F(CSPApiTest, EncodeAndDecodeThroughTheStandIn)
{
    const TestSupport::Bytes der = Read("user.der");
    // The decoded structure and the data it points to lie in this one buffer, so signedBuffer must
    // outlive signedInfo and the copy made from it below.
    const CSPApi::Bytes signedBuffer =
        CSPApi::DecodeObject(kSignerEncoding, X509_CERT, der.data(), static_cast<DWORD>(der.size()));
    const auto* signedInfo = reinterpret_cast<const CERT_SIGNED_CONTENT_INFO*>(signedBuffer.data());
    EXPECT_EQ(CSPApi::EncodeObject(kSignerEncoding, X509_CERT, signedInfo),
              CSPApi::Bytes(der.data(), der.size()));

    // Only the first 10 bytes are passed, so the encoding is cut short and decoding fails with
    // 100, the number that a failed encoding gives as well.
    EXPECT_EQ(ErrorOf([&] { CSPApi::DecodeObject(kSignerEncoding, X509_CERT, der.data(), 10); }), 100);
    // A shallow copy: its pointers still lead into signedBuffer, and only the OID pointer is
    // exchanged, so the decoded original stays unchanged.
    CERT_SIGNED_CONTENT_INFO broken = *signedInfo;
    char badOid[] = "not an oid";
    broken.SignatureAlgorithm.pszObjId = badOid;
    EXPECT_EQ(ErrorOf([&] { CSPApi::EncodeObject(kSignerEncoding, X509_CERT, &broken); }), 100);
}
