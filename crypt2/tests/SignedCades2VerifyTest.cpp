// Long-term verification of CAdES messages with a validation data store: a
// signer whose certificate expired after its signature time stamp, archive
// time stamps v3 made here with their ATS hash index, and the level of the
// long-term view.
#include "TestPkiBuilder.h"
#include "TestSupport.h"
#include "TimeStampTokens.h"

#include "cms/SignedCades2.h"
#include "crypt2/CryptHash.h"
#include "crypt2/ValidationDataStore.h"
#include "crypt2/VerifierCms.h"
#include "crypt2/X509Chain.h"
#include "crypt2/X509ChainPolicy.h"
#include "crypt2/X509Store.h"

#include <tsp/TspTimeStamp.h>

#include <gtest/gtest.h>

#include <openssl/cms.h>

#include <ctime>
#include <memory>
#include <string>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

const char kContent[] = "content kept for the long term";
// The signature time stamp: 2021-06-01, while expired.pem (2021) was valid.
constexpr CryptTime kStamped = 1622505600;
const std::string kSignatureStampType("\x06\x0B\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x02\x0E", 13);

std::string Sha256(const std::string& bytes)
{
    CryptHash hash(3);
    hash.Update(bytes.data(), bytes.size());
    ByteArray digest;
    hash.Final(digest);
    return ToString(digest);
}

// A CAdES-T of `leaf` whose signature time stamp was made at `genTime`; the
// signature by `openssl cms -sign -cades`, which signs with an expired
// certificate too.
ByteArray CadesT(const std::string& leaf, CryptTime genTime, bool detached = false)
{
    TempDir dir;
    WriteFile(dir.File("content"), kContent);
    int status = -1;
    const std::string said = RunCommand(std::string("openssl cms -sign -cades ") + (detached ? "" : "-nodetach ") +
                                            "-binary -md sha256 -outform DER -in " +
                                            dir.File("content") + " -signer " + PkiFile("chain/" + leaf) +
                                            " -inkey " + PkiFile("chain/leaf.key") + " -out " +
                                            dir.File("signed.der") + " 2>&1",
                                        &status);
    EXPECT_EQ(status, 0) << said;
    SignedCades cades(ToBytes(kContent));
    cades.Decode(ToBytes(ReadFile(dir.File("signed.der"))));
    const std::string token = MakeTimeStampTokenAt(ToString(cades.GetSigner(0)->GetSignature()), genTime);
    cades.GetSigner(0)->AddUnsignedAttribute(TimeStampAttribute::CreateFromTimeStamp(
        0, reinterpret_cast<const unsigned char*>(token.data()), static_cast<int>(token.size())));
    return cades.Encode();
}

// The chain folder's root as anchor, supplied validation data taken from
// the caller's store, which holds the intermediate and CRLs of both CAs
// from the time stamp's days and from now.
struct LongTerm {
    X509MemoryStore trust;
    X509ChainPolicy policy;
    VerifierCades verifier;
    ValidationDataStore store;
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    LongTerm()
    {
        trust.AddCertificate(ChainCert("root.pem"));
        policy.SetChainBuildMode(4);
        policy.SetRevocationOption(0);
        policy.SetTrustStore(&trust);
        verifier.SetChainPolicy(&policy);
        AddChainPoe(store, kStamped + 86400, kStamped + 2 * 86400);
        AddChainPoe(store, now - 3600, now - 1000);
    }
};

// An archive time stamp v3 over the first signer of `message` as it stands:
// the token's imprint covers the signer's parts and an ats-hash-index-v3 of
// the message's certificates and unsigned attribute values, which the
// token's signer then carries (unless not `withIndex`). `imprintOf`
// replaces the imprint input.
ByteArray WithArchiveV3(const ByteArray& message, CryptTime genTime, const std::string& imprintOf = "",
                        bool withIndex = true)
{
    const DerElement contentInfo = DerChildren(message, DerWhole(message)).at(0);
    const DerElement signedData = DerChildren(message, DerChildren(message, contentInfo).at(1)).at(0);
    const std::vector<DerElement> fields = DerChildren(message, signedData);
    const auto bytes = [&](size_t from, size_t to) { return std::string(message.begin() + from, message.begin() + to); };
    std::string certificates;
    std::string attributes;
    for (const DerElement& field : fields)
        if (field.tag == 0xA0)
            for (const DerElement& cert : DerChildren(message, field))
                certificates += Tlv(0x04, Sha256(bytes(cert.start, cert.end)));
    const DerElement signer = DerChildren(message, fields.back()).at(0);
    std::string signerParts;
    for (const DerElement& part : DerChildren(message, signer)) {
        if (part.tag != 0xA1) {
            signerParts += bytes(part.start, part.end);
            continue;
        }
        for (const DerElement& attribute : DerChildren(message, part)) {
            const std::vector<DerElement> typeAndValues = DerChildren(message, attribute);
            for (const DerElement& value : DerChildren(message, typeAndValues.at(1)))
                attributes += Tlv(0x04, Sha256(bytes(typeAndValues[0].start, typeAndValues[0].end) +
                                               bytes(value.start, value.end)));
        }
    }
    const std::string index = Tlv(0x30, Tlv(0x30, certificates) + Tlv(0x30, "") + Tlv(0x30, attributes));
    const DerElement encap = fields.at(2);
    const std::vector<DerElement> encapParts = DerChildren(message, encap);
    // The content's digest: of eContent, or of the detached content.
    std::string contentDigest = Sha256(kContent);
    if (encapParts.size() > 1) {
        const DerElement eContent = DerChildren(message, encapParts[1]).at(0);
        contentDigest = Sha256(bytes(eContent.content, eContent.end));
    }
    const std::string input = bytes(encapParts[0].start, encapParts[0].end) + contentDigest + signerParts + index;
    const std::string token = MakeTimeStampTokenAt(imprintOf.empty() ? input : imprintOf, genTime);

    // The index goes into the token's signer as an unsigned attribute.
    const unsigned char* in = reinterpret_cast<const unsigned char*>(token.data());
    std::unique_ptr<CMS_ContentInfo, void (*)(CMS_ContentInfo*)> cms(
        d2i_CMS_ContentInfo(nullptr, &in, static_cast<long>(token.size())), CMS_ContentInfo_free);
    EXPECT_NE(cms, nullptr);
    CMS_SignerInfo* tsa = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
    std::unique_ptr<ASN1_OBJECT, void (*)(ASN1_OBJECT*)> oid(OBJ_txt2obj("0.4.0.19122.1.5", 1), ASN1_OBJECT_free);
    std::unique_ptr<ASN1_STRING, void (*)(ASN1_STRING*)> value(ASN1_STRING_new(), ASN1_STRING_free);
    ASN1_STRING_set(value.get(), index.data(), static_cast<int>(index.size()));
    if (withIndex) {
        EXPECT_EQ(CMS_unsigned_add1_attr_by_OBJ(tsa, oid.get(), V_ASN1_SEQUENCE, value.get(), -1), 1);
    }
    unsigned char* der = nullptr;
    const int size = i2d_CMS_ContentInfo(cms.get(), &der);
    EXPECT_GT(size, 0);
    SignedCades cades(ToBytes(kContent));
    cades.Decode(message);
    cades.GetSigner(0)->AddUnsignedAttribute(TimeStampAttribute::CreateFromTimeStamp(2, der, size));
    OPENSSL_free(der);
    return cades.Encode();
}

TEST(SignedCades2Verify, ExpiredAfterItsTimeStampVerifiesWithProofOfExistence)
{
    const ByteArray message = CadesT("expired.pem", kStamped);
    LongTerm s;
    SignedCades2 longTerm(ToBytes(kContent));
    longTerm.Decode(message);
    ASSERT_EQ(longTerm.GetSignerCount(), 1u);
    EXPECT_EQ(longTerm.GetSigner(0)->GetLevel2(), 2);
    // It reads and verifies; it does not complete signers.
    EXPECT_EQ(CodeOf([&] { longTerm.Upgrade(3, nullptr, nullptr); }), 138);
    int verified = 0;
    EXPECT_EQ(CodeOf([&] { verified = longTerm.Verify(s.verifier, &s.store, 0); }), 0);
    EXPECT_EQ(verified, 1);
    const SignedCades2::SignerInfo* signer = longTerm.GetSigner(0);
    EXPECT_EQ(signer->GetResult(), 0x1u | 0x2u | 0x4u | 0x8u | 0x10u);
    ASSERT_NE(signer->GetVerificationData()->GetVerificationTime(), nullptr);
    EXPECT_EQ(*signer->GetVerificationData()->GetVerificationTime(), kStamped) << "the proven time";
    ASSERT_NE(signer->GetVerificationChain(), nullptr);
    EXPECT_EQ(signer->GetVerificationChain()->GetElementCount(), 3u);
    CryptTime proven = 0;
    ASSERT_TRUE(s.store.FindKind5(signer->GetSignature(), proven));
    EXPECT_EQ(proven, kStamped);

    // Judged now, the certificate has expired.
    SignedCades plain(ToBytes(kContent));
    plain.Decode(message);
    X509MemoryStore extra;
    extra.AddCertificate(ChainCert("inter.pem"));
    s.policy.SetExtraStore(&extra);
    EXPECT_EQ(CodeOf([&] { plain.Verify(s.verifier, 1); }), 118);
    // The long-term view without the signature time stamp (Type 1) proves
    // nothing older than now either.
    LongTerm t;
    EXPECT_EQ(CodeOf([&] { longTerm.Verify(t.verifier, &t.store, 1); }), 118);
}

TEST(SignedCades2Verify, ArchiveTimeStampsEachWithItsOwnResult)
{
    LongTerm s;
    const ByteArray t = CadesT("expired.pem", kStamped);
    const ByteArray archived = WithArchiveV3(t, s.now - 600);
    SignedCades2 one(ToBytes(kContent));
    one.Decode(archived);
    ASSERT_EQ(one.GetSigner(0)->GetArchiveV3TimeStamps().size(), 1u);
    EXPECT_EQ(one.GetSigner(0)->GetLevel2(), 4);
    EXPECT_EQ(CodeOf([&] { one.Verify(s.verifier, &s.store, 0); }), 0);
    const SignedCades2::SignerInfo* signer = one.GetSigner(0);
    EXPECT_EQ(signer->GetResult(), 0x1u | 0x2u | 0x4u | 0x8u | 0x10u | 0x20u);
    ASSERT_NE(signer->GetArchiveVerificationData(), nullptr);
    ASSERT_EQ(signer->GetArchiveVerificationData()->size(), 1u);
    EXPECT_FALSE(signer->GetArchiveVerificationData()->at(0).GetInnerException().IsSet());
    EXPECT_NE(signer->GetArchiveVerificationData()->at(0).GetChain(), nullptr);

    // A second archive time stamp whose imprint is not the signer's: its
    // failure stays in its result, the first still verifies, the signature
    // is valid, and 0x20 tells that not all of them verified.
    const ByteArray broken = WithArchiveV3(archived, s.now - 300, "not the signer");
    LongTerm u;
    SignedCades2 two(ToBytes(kContent));
    two.Decode(broken);
    ASSERT_EQ(two.GetSigner(0)->GetArchiveV3TimeStamps().size(), 2u);
    EXPECT_EQ(CodeOf([&] { two.Verify(u.verifier, &u.store, 0); }), 0);
    const SignedCades2::SignerInfo* both = two.GetSigner(0);
    EXPECT_EQ(both->GetResult() & 0x20u, 0u);
    EXPECT_EQ(both->GetResult() & 0x1u, 0x1u);
    const std::vector<TimeStampVerificationData>& results = *both->GetArchiveVerificationData();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].GetTimeStamp()->GetGenTime(), s.now - 600) << "in generation-time order";
    EXPECT_FALSE(results[0].GetInnerException().IsSet());
    ASSERT_TRUE(results[1].GetInnerException().IsSet());
    EXPECT_EQ(results[1].GetInnerException().Get()->GetErrorNumber(), 136);

    // A token without an ATS hash index cannot be checked.
    LongTerm w;
    SignedCades2 noIndex(ToBytes(kContent));
    noIndex.Decode(WithArchiveV3(t, s.now - 600, "", false));
    EXPECT_EQ(CodeOf([&] { noIndex.Verify(w.verifier, &w.store, 0); }), 0);
    EXPECT_EQ(noIndex.GetSigner(0)->GetResult() & 0x20u, 0u);
    ASSERT_TRUE(noIndex.GetSigner(0)->GetArchiveVerificationData()->at(0).GetInnerException().IsSet());
    EXPECT_EQ(noIndex.GetSigner(0)->GetArchiveVerificationData()->at(0).GetInnerException().Get()->GetErrorNumber(),
              109);

    // Below Type 4 the archive time stamps are not looked at.
    LongTerm v;
    EXPECT_EQ(CodeOf([&] { two.Verify(v.verifier, &v.store, 2); }), 0);
    EXPECT_EQ(two.GetSigner(0)->GetArchiveVerificationData(), nullptr);
}

// A detached message verified through its digest: the digest given is the
// content part of the archive time stamp's imprint.
TEST(SignedCades2Verify, DetachedArchiveTimeStampWithTheGivenDigest)
{
    LongTerm s;
    const ByteArray archived = WithArchiveV3(CadesT("good.pem", kStamped, true), s.now - 600);
    SignedCades2 cades;
    cades.Decode(archived);
    ASSERT_TRUE(cades.IsDetached());
    const std::string digest = Sha256(kContent);
    EXPECT_EQ(CodeOf([&] { cades.GetSigner(0)->VerifyDigest(ToBytes(digest), s.verifier, &s.store, 0); }), 0);
    EXPECT_EQ(cades.GetSigner(0)->GetResult() & 0x21u, 0x21u);
    // Without content bytes Verify has nothing to digest.
    LongTerm t;
    EXPECT_EQ(CodeOf([&] { cades.Verify(t.verifier, &t.store, 0); }), 121);
}

// Which store a verification works on, and what it refuses first.
TEST(SignedCades2Verify, StoreOfTheCallerOnlyWhenThePolicySaysSo)
{
    const ByteArray message = CadesT("good.pem", kStamped);
    SignedCades2 cades(ToBytes(kContent));
    cades.Decode(message);
    // Option 2 needs a chain policy before anything else.
    VerifierCades noPolicy;
    ValidationDataStore store;
    EXPECT_EQ(CodeOf([&] { cades.Verify(noPolicy, &store, 0); }), 102);
    EXPECT_EQ(cades.GetSigner(0)->GetResult(), 0u);
    EXPECT_TRUE(store.GetItems(ValidationDataPOEItem::SignatureValue).empty());

    // The signature values of the signer and of the time-stamping authority
    // go into the caller's store only with 0x4.
    const std::pair<uint32_t, size_t> rows[] = {{0, 0u}, {2, 0u}, {4, 2u}};
    for (const auto& row : rows) {
        X509ChainPolicy policy;
        policy.SetChainBuildMode(row.first);
        VerifierCades signatureOnly;
        signatureOnly.SetVerifyOption(0);
        signatureOnly.SetChainPolicy(&policy);
        ValidationDataStore callers;
        EXPECT_EQ(CodeOf([&] { cades.Verify(signatureOnly, &callers, 0); }), 0);
        EXPECT_EQ(callers.GetItems(ValidationDataPOEItem::SignatureValue).size(), row.second) << row.first;
        EXPECT_EQ(cades.GetSigner(0)->GetResult(), 0x1u | 0x4u | 0x8u | 0x10u);
    }
}

} // namespace
