// Upgrading a CAdES-T to CAdES-C and X-L over the chain folder of the test
// PKI: the test supplies the revocation data (CRLs and OCSP answers made at
// exact times); the library fetches nothing.
#include "TestPkiBuilder.h"
#include "TestSupport.h"
#include "TimeStampTokens.h"

#include "cms/SignedCades.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/SignerCms.h"
#include "crypt2/VerifierCms.h"
#include "crypt2/X509Store.h"

#include <tsp/TspCertificate.h>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

const char kContent[] = "content completed to CAdES-X-L";

// A CAdES-T of good.pem whose signature time stamp was made at `genTime`.
ByteArray TimeStampedAt(int64_t genTime, bool detached = false)
{
    SignerCades signer(SignerCertificate("chain/good.pem", "chain/leaf.key"));
    signer.SetCertificateOption(1);
    signer.SetAttributeProperties(1);
    signer.SetHashAlgorithm(3);
    SignedCades cades(ToBytes(kContent));
    cades.Sign(signer, 1, detached);
    const std::string token =
        MakeTimeStampTokenAt(ToString(cades.GetSigner(0)->GetSignature()), genTime);
    cades.GetSigner(0)->AddUnsignedAttribute(TimeStampAttribute::CreateFromTimeStamp(
        0, reinterpret_cast<const unsigned char*>(token.data()), static_cast<int>(token.size())));
    return cades.Encode();
}

// The chain folder's root as anchor, its intermediate and the revocation
// data the test made in the extra store; the signer's own certificate is
// checked (option 1).
struct Supplied {
    X509MemoryStore trust;
    X509MemoryStore extra;
    X509ChainPolicy policy;
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    CryptTime genTime = now - 7200;
    Supplied(int mode)
    {
        trust.AddCertificate(ChainCert("root.pem"));
        extra.AddCertificate(ChainCert("inter.pem"));
        policy.SetChainBuildMode(4);
        policy.SetRevocationOption(1);
        policy.SetRevocationMode(mode);
        policy.SetTrustStore(&trust);
        policy.SetExtraStore(&extra);
    }
    // A CRL of the intermediate issued after the time stamp.
    void AddCrl()
    {
        X509* inter = LoadCert(PkiFile("chain/inter.pem"));
        EVP_PKEY* key = LoadKey(PkiFile("chain/inter.key"));
        CrlSpec spec;
        spec.thisUpdate = genTime + 600;
        spec.nextUpdate = now + 86400;
        spec.number = 42;
        extra.AddCrl(X509Crl(MakeCrl(inter, key, spec), X509TakeOver));
        X509_free(inter);
        EVP_PKEY_free(key);
    }
    // OCSP answers of the intermediate for the signer and for the
    // time-stamping authority, given after the time stamp.
    void AddOcsp()
    {
        for (const char* subject : {"good.pem", "tsa.pem"}) {
            OcspSpec spec;
            spec.subject = subject;
            spec.thisUpdate = genTime + 600;
            spec.nextUpdate = now + 86400;
            const std::string der = MakeOcspResponse(spec);
            QelOcsp2Lib::OcspResponse response;
            response.Decode(reinterpret_cast<const unsigned char*>(der.data()), der.size());
            extra.AddOcspResponse(response);
        }
    }
};

TEST(SignedCadesValidationData, UpgradeWithCrlsToCAndXl)
{
    Supplied s(X509ChainPolicy::revCrl);
    s.AddCrl();
    const ByteArray t = TimeStampedAt(s.genTime);

    SignedCades c(ToBytes(kContent));
    c.Decode(t);
    ASSERT_EQ(c.GetSigner(0)->GetCadesLevel(), 3);
    c.Upgrade(4, nullptr, &s.policy);
    const SignedCades::SignerInfo* refs = c.GetSigner(0);
    EXPECT_EQ(refs->GetCadesLevel(), 4);
    // The path without the signer: intermediate and root.
    ASSERT_EQ(refs->GetCertificateRefs().GetCertificateIdentifiers().size(), 2u);
    ASSERT_EQ(refs->GetRevocationRefs().GetCrlIdentifiers().size(), 1u);
    EXPECT_EQ(*refs->GetRevocationRefs().GetCrlIdentifiers()[0].GetCrlNumber(), 42);
    EXPECT_TRUE(refs->GetCertificateValues().GetCertificates().empty());
    EXPECT_EQ(c.GetCrls().size(), 0u) << "references only: nothing added to the SignedData";

    SignedCades xl(ToBytes(kContent));
    xl.Decode(t);
    xl.Upgrade(5, nullptr, &s.policy);
    const SignedCades::SignerInfo* values = xl.GetSigner(0);
    EXPECT_EQ(values->GetCadesLevel(), 5);
    EXPECT_EQ(values->GetCertificateValues().GetCertificates().size(), 2u);
    ASSERT_EQ(values->GetRevocationValues().GetCrls().size(), 1u);
    EXPECT_EQ(xl.GetCrls().size(), 1u);
    // The authority inside the time stamp got its validation data too.
    const ByteArray token = values->GetTimeStamps().at(0).GetTokenDer();
    SignedCades inner;
    inner.Decode(token);
    EXPECT_EQ(inner.GetSigner(0)->GetCertificateValues().GetCertificates().size(), 2u);
    EXPECT_EQ(inner.GetSigner(0)->GetRevocationRefs().GetCrlIdentifiers().size(), 1u);
    // Still a valid signature, read back from its DER.
    SignedCades reread(ToBytes(kContent));
    reread.Decode(xl.Encode());
    EXPECT_EQ(reread.GetSigner(0)->GetCadesLevel(), 5);
    VerifierCades verifier;
    verifier.SetVerifyOption(0);
    EXPECT_EQ(CodeOf([&] { reread.Verify(verifier, 1); }), 0);
    TempDir dir;
    EXPECT_TRUE(OpensslVerifies(dir, xl.Encode(), "chain/root.pem", ""));
    // A second Upgrade to X-L adds nothing.
    const ByteArray once = xl.Encode();
    xl.Upgrade(5, nullptr, &s.policy);
    EXPECT_EQ(xl.Encode(), once);
}

// The intermediate's CRL as `openssl ca` issued it, the time stamp an hour
// older than the CRL.
TEST(SignedCadesValidationData, OpensslCaCrlToXl)
{
    Supplied s(X509ChainPolicy::revCrl);
    const X509Crl crl = ChainCrl("inter.crl.der");
    s.extra.AddCrl(crl);
    s.genTime = crl.GetThisUpdate() - 3600;
    SignedCades xl(ToBytes(kContent));
    xl.Decode(TimeStampedAt(s.genTime));
    xl.Upgrade(5, nullptr, &s.policy);
    SignedCades reread(ToBytes(kContent));
    reread.Decode(xl.Encode());
    const SignedCades::SignerInfo* signer = reread.GetSigner(0);
    EXPECT_EQ(signer->GetCadesLevel(), 5);
    ASSERT_EQ(signer->GetRevocationRefs().GetCrlIdentifiers().size(), 1u);
    EXPECT_EQ(*signer->GetRevocationRefs().GetCrlIdentifiers()[0].GetIssuedTime(), crl.GetThisUpdate());
    ASSERT_EQ(signer->GetRevocationValues().GetCrls().size(), 1u);
    EXPECT_EQ(X509_CRL_cmp(signer->GetRevocationValues().GetCrls()[0].GetX509Crl(), crl.GetX509Crl()), 0);
}

// The authority's validation data goes into the token the attribute stands
// for, once.
TEST(SignedCadesValidationData, TimeStampAttributeExtendsItsTokenOnce)
{
    Supplied s(X509ChainPolicy::revCrl);
    s.AddCrl();
    SignedCades cades(ToBytes(kContent));
    cades.Decode(TimeStampedAt(s.genTime));
    const TimeStampAttribute& stamp = cades.GetSigner(0)->GetTimeStamps().at(0);
    const CryptTime genTime = stamp.GetTimeStamp().GetGenTime();
    stamp.AddValidationData(&s.policy, &genTime, false);
    EXPECT_EQ(stamp.GetTokenDer().size(), cades.GetSigner(0)->GetTimeStamps().at(0).GetTokenDer().size())
        << "the attribute object keeps the old token";
    SignedCades once(ToBytes(kContent));
    once.Decode(cades.Encode());
    const TimeStampAttribute& extended = once.GetSigner(0)->GetTimeStamps().at(0);
    SignedCades inner;
    inner.Decode(extended.GetTokenDer());
    EXPECT_EQ(inner.GetSigner(0)->GetCertificateValues().GetCertificates().size(), 2u);
    // A second time: the authority has its values already.
    const ByteArray before = once.Encode();
    extended.AddValidationData(&s.policy, &genTime, false);
    EXPECT_EQ(once.Encode(), before);
    EXPECT_EQ(CodeOf([&] { TimeStampAttribute().AddValidationData(&s.policy, &genTime, false); }), 152);
}

TEST(SignedCadesValidationData, OcspAnswersReachCButNotXl)
{
    Supplied s(X509ChainPolicy::revOcsp);
    s.AddOcsp();
    const ByteArray t = TimeStampedAt(s.genTime);
    SignedCades c(ToBytes(kContent));
    c.Decode(t);
    c.Upgrade(4, nullptr, &s.policy);
    EXPECT_EQ(c.GetSigner(0)->GetCadesLevel(), 4);
    ASSERT_EQ(c.GetSigner(0)->GetRevocationRefs().GetOcspIdentifiers().size(), 1u);
    EXPECT_TRUE(c.GetSigner(0)->GetRevocationRefs().GetCrlIdentifiers().empty());

    SignedCades xl(ToBytes(kContent));
    xl.Decode(t);
    EXPECT_EQ(CodeOf([&] { xl.Upgrade(5, nullptr, &s.policy); }), 180);
    EXPECT_EQ(xl.Encode(), t) << "a failed Upgrade leaves the message";
}

// Validation data is gathered only while the authority's certificate stays
// valid a day longer than the time stamp.
TEST(SignedCadesValidationData, TimeStampAuthorityExpiringWithinADay)
{
    const X509Certificate tsa = ChainCert("tsa.pem");
    for (const int hours : {23, 25}) {
        Supplied s(X509ChainPolicy::revCrl);
        const ByteArray t = TimeStampedAt(tsa.GetNotAfter() - hours * 3600);
        SignedCades cades(ToBytes(kContent));
        cades.Decode(t);
        const int code = CodeOf([&] { cades.Upgrade(4, nullptr, &s.policy); });
        if (hours < 24) {
            EXPECT_EQ(code, 187);
        } else {
            EXPECT_NE(code, 187) << "the rule lets it proceed";
        }
        EXPECT_EQ(cades.Encode(), t);
    }
}

} // namespace

namespace {

// The archive time stamp v2 digest of the first signer, read off the
// message's DER: the parts in order, the unsigned attributes without the
// list's own header (less the last `dropped` ones), the content after
// encapContentInfo when detached.
ByteArray ArchiveV2Digest(const ByteArray& der, const std::string& detachedContent, size_t dropped = 0)
{
    const DerElement contentInfo = DerChildren(der, DerWhole(der)).at(0);
    const DerElement signedData = DerChildren(der, DerChildren(der, contentInfo).at(1)).at(0);
    const std::vector<DerElement> fields = DerChildren(der, signedData);
    std::string input;
    const auto add = [&](size_t from, size_t to) { input.append(der.begin() + from, der.begin() + to); };
    add(fields.at(2).start, fields.at(2).end);
    input += detachedContent;
    for (size_t i = 3; i + 1 < fields.size(); ++i)
        add(fields[i].start, fields[i].end); // certificates [0], crls [1]
    const DerElement signer = DerChildren(der, fields.back()).at(0);
    for (const DerElement& part : DerChildren(der, signer)) {
        if (part.tag == 0xA1) {
            const std::vector<DerElement> attributes = DerChildren(der, part);
            add(part.content, attributes.at(attributes.size() - 1 - dropped).end);
        } else {
            add(part.start, part.end);
        }
    }
    CryptHash hash(3);
    hash.Update(input.data(), input.size());
    ByteArray digest;
    hash.Final(digest);
    return digest;
}

ByteArray ImprintOf(const TimeStampAttribute& stamp)
{
    const std::vector<unsigned char>& imprint = stamp.GetTimeStamp().GetMessageImprint().second;
    return ByteArray(imprint.begin(), imprint.end());
}

// Each Upgrade to A adds an archive time stamp v2 over the signer as it
// stands, the earlier archive time stamps included.
TEST(SignedCadesArchiveV2, UpgradeToAStampsTheWholeSigner)
{
    for (const bool detached : {false, true}) {
        SCOPED_TRACE(detached ? "detached" : "attached");
        // The client takes only tokens of the last five minutes; the CRL,
        // issued after them, serves the archive time stamps' authority too.
        Supplied s(X509ChainPolicy::revCrl);
        s.genTime = s.now - 630;
        s.AddCrl();
        SignedCades cades(ToBytes(kContent));
        cades.Decode(TimeStampedAt(s.genTime, detached));
        cades.Upgrade(5, nullptr, &s.policy);
        const std::string content = detached ? kContent : "";
        LocalTspClient client(s.now - 60);
        ASSERT_EQ(client.m_eHashAlg, 0);

        const ByteArray xl = cades.Encode();
        ASSERT_EQ(CodeOf([&] { cades.Upgrade(6, &client, &s.policy); }), 0);
        EXPECT_EQ(client.m_eHashAlg, 3) << "the signer's digest";
        ASSERT_EQ(cades.GetSigner(0)->GetArchiveV2TimeStamps().size(), 1u);
        EXPECT_EQ(cades.GetSigner(0)->GetCadesLevel(), 6);
        EXPECT_EQ(HexOf(ImprintOf(cades.GetSigner(0)->GetArchiveV2TimeStamps()[0])),
                  HexOf(ArchiveV2Digest(xl, content)));

        // The second: the first one's authority gets its validation data,
        // then the new digest covers the first as it now stands.
        ASSERT_EQ(CodeOf([&] { cades.Upgrade(6, &client, &s.policy); }), 0);
        const ByteArray twice = cades.Encode();
        SignedCades reread(ToBytes(kContent));
        reread.Decode(twice);
        const SignedCades::SignerInfo* signer = reread.GetSigner(0);
        ASSERT_EQ(signer->GetArchiveV2TimeStamps().size(), 2u);
        EXPECT_EQ(signer->GetCadesLevel(), 6);
        EXPECT_EQ(HexOf(ImprintOf(signer->GetArchiveV2TimeStamps()[1])), HexOf(ArchiveV2Digest(twice, content, 1)));
        SignedCades firstToken;
        firstToken.Decode(signer->GetArchiveV2TimeStamps()[0].GetTokenDer());
        EXPECT_EQ(firstToken.GetSigner(0)->GetCertificateValues().GetCertificates().size(), 2u);
        EXPECT_EQ(client.Requests(), 2);
        // The default Type of verification is the level, 6: the signature
        // time stamp is verified.
        VerifierCades verifier;
        verifier.SetVerifyOption(0);
        EXPECT_EQ(CodeOf([&] { reread.Verify(verifier, 0); }), 0);
        EXPECT_EQ(reread.GetSigner(0)->GetResult() & 0x8u, 0x8u);
    }
}

TEST(SignedCadesArchiveV2, RefusedWithoutClientOrContent)
{
    Supplied s(X509ChainPolicy::revCrl);
    s.AddCrl();
    SignedCades cades(ToBytes(kContent));
    cades.Decode(TimeStampedAt(s.genTime, true));
    cades.Upgrade(5, nullptr, &s.policy);
    const ByteArray xl = cades.Encode();
    EXPECT_EQ(CodeOf([&] { cades.Upgrade(6, nullptr, &s.policy); }), 102);
    // A detached message whose content is not held.
    SignedCades bare;
    bare.Decode(xl);
    LocalTspClient client(s.now - 60);
    EXPECT_EQ(CodeOf([&] { bare.Upgrade(6, &client, &s.policy); }), 121);
    // Other content: its digest is not the signed one.
    SignedCades other(ToBytes("other content"));
    other.Decode(xl);
    EXPECT_NE(CodeOf([&] { other.Upgrade(6, &client, &s.policy); }), 0);
    EXPECT_EQ(client.Requests(), 0) << "no token is asked for";
    EXPECT_EQ(bare.Encode(), xl);

    // A token for another imprint is refused, not embedded.
    SignedCades right(ToBytes(kContent));
    right.Decode(xl);
    client.wrongImprint = true;
    EXPECT_NE(CodeOf([&] { right.Upgrade(6, &client, &s.policy); }), 0);
    EXPECT_EQ(client.Requests(), 1);
    EXPECT_EQ(right.Encode(), xl);
    EXPECT_TRUE(right.GetSigner(0)->GetArchiveV2TimeStamps().empty());
}

} // namespace
