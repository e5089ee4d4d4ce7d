// The signing side of the long-term CAdES message: its AddSignerCades always
// writes the signature policy, its UpdateSignerCades writes a view back into
// its own signer list, and the fixed forms of the ATS hash index look-up.
#include "TestPkiBuilder.h"
#include "TestSupport.h"

#include "cms/SignedCades2.h"
#include "crypt2/CryptException.h"
#include "crypt2/SignaturePolicy.h"
#include "crypt2/SignerCms.h"
#include "crypt2/VerifierCms.h"

#include <gtest/gtest.h>

#include <openssl/cms.h>
#include <openssl/objects.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

const char kContent[] = "signed for the long term";

using CmsPtr = std::unique_ptr<CMS_ContentInfo, void (*)(CMS_ContentInfo*)>;
using AttributePtr = std::unique_ptr<X509_ATTRIBUTE, void (*)(X509_ATTRIBUTE*)>;

SignaturePolicy Policy()
{
    SignaturePolicy policy;
    policy.SetOID("1.2.203.9999.7.1");
    policy.SetHashAlgorithmNID(NID_sha256);
    policy.SetHashValue(ByteArray(32, 0x3C));
    return policy;
}

SignerCades Signer(const SignaturePolicy* policy)
{
    SignerCades signer(SignerCertificate("full.pem", "leaf.key"));
    signer.SetCertificateOption(1);
    signer.SetAttributeProperties(1);
    signer.SetHashAlgorithm(3);
    signer.SetSignaturePolicy(policy);
    return signer;
}

// A SignedData still to be signed, without signers.
CmsPtr PartialCms()
{
    return CmsPtr(CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_PARTIAL | CMS_BINARY), CMS_ContentInfo_free);
}

int SignerCount(CMS_ContentInfo* cms)
{
    return sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms));
}

// The DER of the message signed over the content, then given the unsigned
// attributes.
ByteArray Finish(CMS_ContentInfo* cms, CMS_SignerInfo* info, const std::vector<AttributePtr>& unsignedAttrs = {})
{
    std::unique_ptr<BIO, decltype(&BIO_free)> content(BIO_new_mem_buf(kContent, -1), BIO_free);
    EXPECT_TRUE(CMS_final(cms, content.get(), nullptr, CMS_BINARY));
    for (const AttributePtr& attribute : unsignedAttrs)
        EXPECT_TRUE(CMS_unsigned_add1_attr(info, attribute.get()));
    unsigned char* der = nullptr;
    const int size = i2d_CMS_ContentInfo(cms, &der);
    ByteArray out(der, der + (size > 0 ? size : 0));
    OPENSSL_free(der);
    return out;
}

// The code and the detail text of the library exception the call throws.
std::pair<int, std::wstring> FailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CryptException& e) {
        return {e.GetCode(), e.GetErrorMessage()};
    }
    return {0, L""};
}

std::string OidOf(const X509_ATTRIBUTE* attribute)
{
    char text[80] = {};
    OBJ_obj2txt(text, sizeof text, X509_ATTRIBUTE_get0_object(const_cast<X509_ATTRIBUTE*>(attribute)), 1);
    return text;
}

} // namespace

// The long-term message's own form requires the policy whatever the Type and
// always writes it; the base's form reaches through a base reference too.
TEST(SignedCades2Signing, AddSignerCadesAlwaysWritesThePolicy)
{
    const SignaturePolicy policy = Policy();
    struct Row {
        bool longTerm;
        int type;
        bool withPolicy;
        int code;
        bool policyWritten;
    };
    const Row rows[] = {
        {false, 1, false, 0, false}, {false, 1, true, 0, false}, {false, 2, false, 153, false},
        {false, 2, true, 0, true},   {true, 0, false, 153, false}, {true, 1, false, 153, false},
        {true, 2, false, 153, false}, {true, 1, true, 0, true},   {true, 2, true, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "long term " << row.longTerm << " type " << row.type << " policy "
                                        << row.withPolicy);
        SignedCades cades;
        SignedCades2 cades2;
        SignedCades& message = row.longTerm ? cades2 : cades;
        const SignerCades signer = Signer(row.withPolicy ? &policy : nullptr);
        CmsPtr cms = PartialCms();
        CMS_SignerInfo* info = nullptr;
        EXPECT_EQ(CodeOf([&] { info = message.AddSignerCades(cms.get(), signer, row.type, CMS_PARTIAL | CMS_BINARY); }),
                  row.code);
        if (row.code != 0) {
            EXPECT_EQ(SignerCount(cms.get()), 0);
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(CMS_signed_get_attr_by_NID(info, NID_id_smime_aa_ets_sigPolicyId, -1) >= 0, row.policyWritten);
        const ByteArray der = Finish(cms.get(), info);
        TempDir dir;
        EXPECT_TRUE(OpensslVerifies(dir, der, "ca.pem", ""));
        SignedCades2 decoded(ToBytes(kContent));
        decoded.Decode(der);
        ASSERT_EQ(decoded.GetSignerCount(), 1u);
        // EPES without time stamps is level 0 of the long-term view, BES 1.
        EXPECT_EQ(decoded.GetSigner(0)->GetLevel2(), row.policyWritten ? 0 : 1);
    }
}

TEST(SignedCades2Signing, AddSignerCadesWithoutMessageNamesItsClass)
{
    const SignaturePolicy policy = Policy();
    const SignerCades signer = Signer(&policy);
    SignedCades cades;
    SignedCades2 cades2;
    EXPECT_EQ(FailureOf([&] { cades.AddSignerCades(nullptr, signer, 2, 0); }),
              std::make_pair(102, std::wstring(L"SignedCades - pCms=NULL")));
    EXPECT_EQ(FailureOf([&] { cades2.AddSignerCades(nullptr, signer, 2, 0); }),
              std::make_pair(102, std::wstring(L"SignedCades2 - pCms=NULL")));
}

// Sign of the base keeps the base's form: a BES without policy is made.
TEST(SignedCades2Signing, SignKeepsTheBaseForm)
{
    SignedCades2 message(ToBytes(kContent));
    message.Sign(Signer(nullptr), 1, false);
    ASSERT_EQ(message.GetSignerCount(), 1u);
    EXPECT_EQ(message.GetSigner(0)->GetLevel2(), 1);
    EXPECT_EQ(message.GetSigner(0)->GetSignaturePolicy(), nullptr);
}

TEST(SignedCades2Signing, UpdateSignerCadesWritesTheViewBack)
{
    SignedCades bes(ToBytes(kContent));
    bes.Sign(Signer(nullptr), 1, false);
    const ByteArray der = bes.Encode();
    SignedCades2 message(ToBytes(kContent));
    message.Decode(der);
    ASSERT_EQ(message.GetSignerCount(), 1u);

    // A verified copy carries results the entry does not have yet.
    SignedCades2::SignerInfo copy(*message.GetSigner(0));
    VerifierCades signatureOnly;
    signatureOnly.SetVerifyOption(0);
    copy.Verify(signatureOnly, nullptr, 0);
    ASSERT_NE(copy.GetVerificationData(), nullptr);
    ASSERT_NE(copy.GetResult(), 0u);
    EXPECT_EQ(message.GetSigner(0)->GetVerificationData(), nullptr);

    SignedCades2::SignerInfo& entry = message.UpdateSignerCades(copy);
    EXPECT_EQ(&entry, message.GetSigner(0));
    EXPECT_NE(entry.GetVerificationData(), nullptr);
    EXPECT_EQ(entry.GetResult(), copy.GetResult());
    EXPECT_EQ(entry.GetLevel2(), 1);
    // The entry itself comes back as it is.
    EXPECT_EQ(&message.UpdateSignerCades(entry), &entry);
    EXPECT_EQ(entry.GetResult(), copy.GetResult());

    // A view of another message over equal bytes is not one of its signers.
    SignedCades2 other(ToBytes(kContent));
    other.Decode(der);
    EXPECT_EQ(FailureOf([&] { message.UpdateSignerCades(*other.GetSigner(0)); }),
              std::make_pair(102, std::wstring(L"SignedCades2 - signer not found")));
    SignedCades2 empty;
    EXPECT_EQ(FailureOf([&] { empty.UpdateSignerCades(copy); }),
              std::make_pair(101, std::wstring(L"SignedCades2 - m_pvSigners=NULL")));
    // The base's list of a long-term message stays absent.
    const SignedCades::SignerInfo& asBase = copy;
    EXPECT_EQ(FailureOf([&] { message.UpdateSignerCades(asBase); }),
              std::make_pair(101, std::wstring(L"SignedCades - m_pvSigners=NULL")));

    // The base message writes into its own list the same way.
    SignedCades::SignerInfo baseCopy(*bes.GetSigner(0));
    EXPECT_EQ(&bes.UpdateSignerCades(baseCopy), bes.GetSigner(0));
    SignedCades otherBase(ToBytes(kContent));
    otherBase.Decode(der);
    EXPECT_EQ(FailureOf([&] { bes.UpdateSignerCades(*otherBase.GetSigner(0)); }),
              std::make_pair(102, std::wstring(L"SignedCades - signer not found")));
}

// Each fixed form reads its own OID: found once, missing (156) or doubled
// (157), with the OID as the detail.
TEST(SignedCades2Signing, FixedAtsHashIndexForms)
{
    const char* const oids[] = {"0.4.0.1733.2.5", "0.4.0.19122.1.4", "0.4.0.19122.1.5"};
    using View = SignedCades2::SignerInfo;
    const std::function<X509_ATTRIBUTE*(const View&)> forms[] = {
        [](const View& view) { return view.GetATSHashIndex(); },
        [](const View& view) { return view.GetATSHashIndexV2(); },
        [](const View& view) { return view.GetATSHashIndexV3(); },
    };
    const SignaturePolicy policy = Policy();
    const std::vector<std::vector<int>> counts = {{1, 2, 0}, {2, 0, 1}, {0, 1, 2}};
    for (const std::vector<int>& row : counts) {
        SCOPED_TRACE(testing::Message() << row[0] << row[1] << row[2]);
        SignedCades2 signing;
        CmsPtr cms = PartialCms();
        CMS_SignerInfo* info = signing.AddSignerCades(cms.get(), Signer(&policy), 2, CMS_PARTIAL | CMS_BINARY);
        std::vector<AttributePtr> attributes;
        for (size_t form = 0; form < 3; ++form) {
            for (int n = 0; n < row[form]; ++n) {
                std::unique_ptr<ASN1_OBJECT, void (*)(ASN1_OBJECT*)> oid(OBJ_txt2obj(oids[form], 1), ASN1_OBJECT_free);
                attributes.emplace_back(X509_ATTRIBUTE_create_by_OBJ(nullptr, oid.get(), V_ASN1_UTF8STRING,
                                                                     reinterpret_cast<const unsigned char*>("i"), 1),
                                        X509_ATTRIBUTE_free);
            }
        }
        SignedCades2 message(ToBytes(kContent));
        message.Decode(Finish(cms.get(), info, attributes));
        const SignedCades2::SignerInfo& signer = *message.GetSigner(0);
        for (size_t form = 0; form < 3; ++form) {
            const std::wstring oid(oids[form], oids[form] + std::char_traits<char>::length(oids[form]));
            if (row[form] == 1) {
                X509_ATTRIBUTE* found = forms[form](signer);
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(OidOf(found), oids[form]);
            } else {
                EXPECT_EQ(FailureOf([&] { forms[form](signer); }), std::make_pair(row[form] == 0 ? 156 : 157, oid));
            }
        }
    }
}
