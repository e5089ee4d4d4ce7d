// Verification of signed CMS and CAdES messages, ours and those of `openssl
// cms -sign -cades`, over the chain folder of the test PKI: which failure
// wins, which result bits are set and which chain is kept.
#include "TestPkiBuilder.h"
#include "TestSupport.h"
#include "TimeStampTokens.h"

#include "cms/CertificateRefsAttribute.h"
#include "cms/CertificateValuesAttribute.h"
#include "cms/RevocationRefsAttribute.h"
#include "cms/RevocationValuesAttribute.h"
#include "cms/SignedCades.h"
#include "cms/SignedCms.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/SignerCms.h"
#include "crypt2/VerifierCms.h"
#include "crypt2/X509Chain.h"
#include "crypt2/X509Store.h"

#include <tsp/TspTimeStamp.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

const char kContent[] = "content verified against its CAdES signature";

// The chain's root as the anchor, its intermediate supplied, no
// revocation data asked for.
struct ChainSettings : ChainFolderPolicy {
    VerifierCades verifier;
    ChainSettings() { verifier.SetChainPolicy(&policy); }
};

// `openssl cms -sign` over the content with a leaf of the chain folder
// (all share leaf.key); `options` are added to the command line.
ByteArray OpensslSigned(const std::string& leaf, const std::string& options)
{
    TempDir dir;
    WriteFile(dir.File("content"), kContent);
    int status = -1;
    const std::string said =
        RunCommand("openssl cms -sign -binary -md sha256 -outform DER -in " + dir.File("content") + " -signer " +
                       PkiFile("chain/" + leaf) + " -inkey " + PkiFile("chain/leaf.key") + " " + options +
                       " -out " + dir.File("signed.der") + " 2>&1",
                   &status);
    EXPECT_EQ(status, 0) << said;
    return ToBytes(ReadFile(dir.File("signed.der")));
}

ByteArray OurCades(const std::string& leaf)
{
    SignerCades signer(SignerCertificate("chain/" + leaf, "chain/leaf.key"));
    signer.SetCertificateOption(1);
    signer.SetAttributeProperties(1);
    signer.SetHashAlgorithm(3);
    SignedCades cades(ToBytes(kContent));
    cades.Sign(signer, 1, false);
    return cades.Encode();
}

// One digit of the signing time changed: the signed attributes no longer
// match their signature.
ByteArray TamperedSigningTime(ByteArray message)
{
    const std::string oid("\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x09\x05", 11);
    const std::string der = ToString(message);
    const size_t at = der.find(oid);
    EXPECT_NE(at, std::string::npos) << "no signing time";
    if (at == std::string::npos)
        return message;
    // OID, SET header, time header, then YYMMDDhhmmssZ: the last seconds digit.
    const size_t digit = at + oid.size() + 2 + 2 + 11;
    message.at(digit) = static_cast<unsigned char>('0' + (message.at(digit) - '0' + 1) % 10);
    return message;
}

struct Outcome {
    int code = -1;
    uint32_t result = 0;
    bool chain = false;
};

Outcome VerifyCades(const ByteArray& message, const VerifierCades& verifier, const ByteArray& content = {})
{
    SignedCades cades(content);
    cades.Decode(message);
    Outcome out;
    out.code = CodeOf([&] { cades.Verify(verifier, 0); });
    const SignedCades::SignerInfo* signer = cades.GetSigner(0);
    out.result = signer->GetResult();
    out.chain = signer->GetVerificationChain() != nullptr;
    return out;
}

TEST(SignedCadesVerify, MatrixOverOursAndOpensslMessages)
{
    ChainSettings s;
    const std::pair<const char*, std::function<ByteArray(const std::string&)>> makers[] = {
        {"ours", [](const std::string& leaf) { return OurCades(leaf); }},
        {"openssl", [](const std::string& leaf) { return OpensslSigned(leaf, "-nodetach -cades"); }},
    };
    for (const auto& maker : makers) {
        SCOPED_TRACE(maker.first);
        const ByteArray good = maker.second("good.pem");
        const Outcome valid = VerifyCades(good, s.verifier);
        EXPECT_EQ(valid.code, 0);
        EXPECT_EQ(valid.result, 0x1u | 0x2u | 0x4u | 0x10u);
        EXPECT_TRUE(valid.chain);

        const Outcome tampered = VerifyCades(TamperedSigningTime(good), s.verifier);
        EXPECT_EQ(tampered.code, 140) << "tampered signed attribute";
        EXPECT_EQ(tampered.result & 0x1u, 0u);
        EXPECT_EQ(tampered.result & 0x2u, 0x2u) << "the certificate is checked all the same";

        // Option 0: no certificate check, no chain, its bit clear.
        VerifierCades signatureOnly(s.verifier);
        signatureOnly.SetVerifyOption(0);
        const Outcome noChain = VerifyCades(good, signatureOnly);
        EXPECT_EQ(noChain.code, 0);
        EXPECT_EQ(noChain.result, 0x1u | 0x4u | 0x10u);
        EXPECT_FALSE(noChain.chain);
    }
}

TEST(SignedCadesVerify, SignatureFailureWinsOverAnExpiredCertificate)
{
    ChainSettings s;
    const ByteArray expired = OpensslSigned("expired.pem", "-nodetach -cades");
    const Outcome late = VerifyCades(expired, s.verifier);
    EXPECT_EQ(late.code, 118) << "the certificate expired in 2022";
    EXPECT_EQ(late.result & 0x1u, 0x1u) << "the signature holds";
    EXPECT_TRUE(late.chain) << "the chain of the certificate check is kept";

    const Outcome broken = VerifyCades(TamperedSigningTime(expired), s.verifier);
    EXPECT_EQ(broken.code, 140);
    EXPECT_TRUE(broken.chain);
}

TEST(SignedCadesVerify, DetachedContentAndDigests)
{
    ChainSettings s;
    const ByteArray detached = OpensslSigned("good.pem", "-cades");
    EXPECT_EQ(VerifyCades(detached, s.verifier, ToBytes(kContent)).code, 0);
    // Other content: its digest is not the signed one.
    EXPECT_EQ(VerifyCades(detached, s.verifier, ToBytes("other content")).code, 136);
    // No content at all: refused before any check.
    const Outcome none = VerifyCades(detached, s.verifier);
    EXPECT_EQ(none.code, 121);
    EXPECT_EQ(none.result, 0u);

    // The CMS layer reads the content through OpenSSL's digest: 122.
    SignedCms cms(ToBytes("other content"));
    cms.Decode(detached);
    EXPECT_EQ(CodeOf([&] { cms.Verify(s.verifier, 0); }), 122);
    SignedCms right(ToBytes(kContent));
    right.Decode(detached);
    EXPECT_EQ(CodeOf([&] { right.Verify(s.verifier, 0); }), 0);
    EXPECT_EQ(right.GetSigner(0)->GetResult(), 0x1u | 0x2u | 0x4u);

    // A supplied digest needs no content bytes.
    SignedCades cades;
    cades.Decode(detached);
    ByteArray digest;
    CryptHash hash(3);
    hash.Update(ToBytes(kContent));
    hash.Final(digest);
    EXPECT_EQ(CodeOf([&] { cades.VerifyDigest(s.verifier, digest, 0); }), 0);
}

TEST(SignedCadesVerify, SigningCertificateAttribute)
{
    ChainSettings s;
    // Without the attribute a message is no CAdES signature.
    EXPECT_EQ(VerifyCades(OpensslSigned("good.pem", "-nodetach"), s.verifier).code, 134);
    // Signer identified by key identifier, certificates left out: the
    // certificate offered (same key, other certificate) is not the one the
    // attribute names.
    const ByteArray byKey = OpensslSigned("good.pem", "-nodetach -cades -keyid -nocerts");
    VerifierCades other(s.verifier);
    other.GetSignerCertificates().push_back(ChainCert("revoked.pem"));
    const Outcome mismatch = VerifyCades(byKey, other);
    EXPECT_EQ(mismatch.code, 144);
    EXPECT_EQ(mismatch.result & 0x10u, 0u);
    VerifierCades right(s.verifier);
    right.GetSignerCertificates().push_back(ChainCert("good.pem"));
    EXPECT_EQ(VerifyCades(byKey, right).code, 0);
    // Nothing offered: the signer's certificate is not found.
    EXPECT_EQ(VerifyCades(byKey, s.verifier).code, 139);
}

} // namespace

namespace {

// The CAdES-BES `message` with the given tokens added as signature time
// stamps, read back as a message.
ByteArray WithTimeStamps(const ByteArray& message, const std::vector<std::string>& tokens)
{
    SignedCades cades;
    cades.Decode(message);
    for (const std::string& token : tokens)
        cades.GetSigner(0)->AddUnsignedAttribute(TimeStampAttribute::CreateFromTimeStamp(
            0, reinterpret_cast<const unsigned char*>(token.data()), static_cast<int>(token.size())));
    return cades.Encode();
}

std::string SignatureValue(const ByteArray& message)
{
    SignedCades cades;
    cades.Decode(message);
    return ToString(cades.GetSigner(0)->GetSignature());
}

TEST(SignedCadesVerify, SignatureTimeStampsNewestFirst)
{
    ChainSettings s;
    // One message for every row: a second signing would carry another
    // signing time, so another signature value than the tokens stamp.
    const ByteArray message = OurCades("good.pem");
    const std::string signature = SignatureValue(message);
    const int64_t older = 1700000000;
    const int64_t newer = older + 3600;
    const std::string olderGood = MakeTimeStampTokenAt(signature, older);
    const std::string newerGood = MakeTimeStampTokenAt(signature, newer);
    const std::string newerWrong = MakeTimeStampTokenAt("not the signature", newer);

    struct Row {
        std::vector<std::string> tokens; // in attribute order
        int code;
        int64_t genTime; // of the token the result holds
    } rows[] = {
        {{newerGood, olderGood}, 0, newer},
        {{olderGood, newerGood}, 0, newer},    // sorted by generation time
        {{olderGood, newerWrong}, 136, older}, // the newer's failure wins
    };
    for (const Row& row : rows) {
        SignedCades cades;
        cades.Decode(WithTimeStamps(message, row.tokens));
        ASSERT_EQ(cades.GetSigner(0)->GetCadesLevel(), 3);
        EXPECT_EQ(CodeOf([&] { cades.Verify(s.verifier, 0); }), row.code);
        const SignedCades::SignerInfo* signer = cades.GetSigner(0);
        EXPECT_EQ(signer->GetResult() & 0x8u, row.code == 0 ? 0x8u : 0u);
        const TimeStampVerificationData* data = signer->GetTimeStampVerificationData();
        ASSERT_NE(data, nullptr);
        ASSERT_NE(data->GetTimeStamp(), nullptr);
        EXPECT_EQ(data->GetTimeStamp()->GetGenTime(), row.genTime);
        EXPECT_NE(data->GetChain(), nullptr) << "the authority's chain";
        // The certificate is judged at the time stamp's time.
        if (row.code == 0) {
            ASSERT_NE(signer->GetVerificationData()->GetVerificationTime(), nullptr);
            EXPECT_EQ(*signer->GetVerificationData()->GetVerificationTime(), row.genTime);
        }
        // Types 1 and 2 never look at the time stamps.
        EXPECT_EQ(CodeOf([&] { cades.Verify(s.verifier, 2); }), 0);
        EXPECT_EQ(cades.GetSigner(0)->GetResult() & 0x8u, 0u);
        EXPECT_EQ(cades.GetSigner(0)->GetTimeStampVerificationData(), nullptr);
    }
}

TEST(VerificationData, CopiesAndResets)
{
    VerificationData data;
    const CryptTime time = 1700000000;
    data.SetVerificationTime(&time);
    {
        ChainSettings s;
        X509Chain chain(&s.policy);
        chain.Build(ChainCert("good.pem"), 0);
        data.SetChain(&chain);
    }
    // The caller's chain is gone; the held clone stays usable.
    ASSERT_NE(data.GetChain(), nullptr);
    EXPECT_EQ(data.GetChain()->GetElementCount(), 3u);
    std::unique_ptr<VerificationData> clone(data.Clone());
    ASSERT_NE(clone->GetVerificationTime(), nullptr);
    EXPECT_EQ(*clone->GetVerificationTime(), time);
    EXPECT_NE(clone->GetChain(), data.GetChain());
    data.SetVerificationTime(nullptr);
    EXPECT_EQ(data.GetVerificationTime(), nullptr);

    TimeStampVerificationData stamped;
    const std::string token = MakeTimeStampTokenAt("x", time);
    QelTsp2Lib::TspTimeStamp tsp;
    tsp.Decode(reinterpret_cast<const unsigned char*>(token.data()), token.size());
    stamped.SetTimeStamp(&tsp);
    SetInnerException(stamped.GetInnerException(), CryptException(118, L"first"));
    const TimeStampVerificationData copy(stamped);
    ASSERT_NE(copy.GetTimeStamp(), nullptr);
    EXPECT_EQ(copy.GetTimeStamp()->GetGenTime(), time);
    EXPECT_EQ(CodeOf([&] { RethrowInnerException(copy.GetInnerException()); }), 118);
    // A clone of the time-stamp result is a plain result.
    std::unique_ptr<VerificationData> plain(stamped.Clone());
    EXPECT_EQ(dynamic_cast<TimeStampVerificationData*>(plain.get()), nullptr);
    stamped.Reset();
    EXPECT_EQ(stamped.GetTimeStamp(), nullptr);
    EXPECT_FALSE(stamped.GetInnerException().IsSet());
}

} // namespace

namespace {

// The level follows the unsigned attributes a signer with a signature time
// stamp carries: references make C, values X-L, an archive time stamp v2 A.
TEST(SignedCadesLevels, FromTheUnsignedAttributes)
{
    ChainSettings s;
    const ByteArray base = OurCades("good.pem");
    const std::string stamp = MakeTimeStampTokenAt(SignatureValue(base), 1700000000);
    qelstd::QelVector<X509Certificate> path;
    path.push_back(ChainCert("good.pem"));
    path.push_back(ChainCert("inter.pem"));
    qelstd::QelVector<X509Crl> crls;
    crls.push_back(ChainCrl("inter.crl.der"));
    const std::vector<QelOcsp2Lib::OcspResponse> responses{ChainOcsp("good.ocsp.der")};
    const auto stampAttribute = [](int kind, const std::string& token) {
        return TimeStampAttribute::CreateFromTimeStamp(kind, reinterpret_cast<const unsigned char*>(token.data()),
                                                       static_cast<int>(token.size()));
    };
    SignedCades cades;
    cades.Decode(base);
    cades.GetSigner(0)->AddUnsignedAttribute(stampAttribute(0, stamp));
    SignedCades reread;
    reread.Decode(cades.Encode());
    EXPECT_EQ(reread.GetSigner(0)->GetCadesLevel(), 3);
    cades.GetSigner(0)->AddUnsignedAttribute(CertificateRefsAttribute(path, 3));
    cades.GetSigner(0)->AddUnsignedAttribute(RevocationRefsAttribute(crls, responses, 3));
    reread.Decode(cades.Encode());
    EXPECT_EQ(reread.GetSigner(0)->GetCadesLevel(), 4);
    EXPECT_EQ(reread.GetSigner(0)->GetCertificateRefs().GetCertificateIdentifiers().size(), 2u);
    EXPECT_EQ(reread.GetSigner(0)->GetRevocationRefs().GetOcspIdentifiers().size(), 1u);

    cades.GetSigner(0)->AddUnsignedAttribute(CertificateValuesAttribute(path));
    cades.GetSigner(0)->AddUnsignedAttribute(RevocationValuesAttribute(crls, responses));
    reread.Decode(cades.Encode());
    EXPECT_EQ(reread.GetSigner(0)->GetCadesLevel(), 5);
    ASSERT_EQ(reread.GetSigner(0)->GetRevocationValues().GetOcspResponses().size(), 1u);
    EXPECT_EQ(reread.GetSigner(0)->GetCertificateValues().GetCertificates().size(), 2u);
    // Type 0 is the signer's level: the time stamp is verified.
    EXPECT_EQ(CodeOf([&] { reread.Verify(s.verifier, 0); }), 0);
    EXPECT_EQ(reread.GetSigner(0)->GetResult() & 0x8u, 0x8u);

    cades.GetSigner(0)->AddUnsignedAttribute(stampAttribute(1, MakeTimeStampTokenAt("archive", 1700000100)));
    reread.Decode(cades.Encode());
    EXPECT_EQ(reread.GetSigner(0)->GetCadesLevel(), 6);
    EXPECT_EQ(reread.GetSigner(0)->GetArchiveV2TimeStamps().size(), 1u);

    // A second certificate-references attribute is refused by its accessor.
    cades.GetSigner(0)->AddUnsignedAttribute(CertificateRefsAttribute(path, 1));
    EXPECT_EQ(CodeOf([&] { reread.Decode(cades.Encode()); }), 179);
}

} // namespace
