// The signed CAdES message: BES and EPES signatures checked with the openssl
// command line, the signer views, refusals that leave the message as it
// was, the size estimate, Upgrade's checks without a time-stamp authority
// and the order of unsigned attributes.
#include "TestPkiBuilder.h"
#include "TestSupport.h"
#include "TimeStampTokens.h"

#include "cms/SignedCades.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptKey.h"
#include "crypt2/SignaturePolicy.h"
#include "crypt2/SignerCms.h"
#include "crypt2/VerifierCms.h"

#include <gtest/gtest.h>

#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

// Names one test identity by files of the test PKI. The certificate and key go to the signer,
// while ca is the trust root handed to the openssl command line, so the three must belong
// together.
struct KeyCase {
    const char* cert;
    const char* key;
    const char* ca;
};
const KeyCase kRsa{"full.pem", "leaf.key", "ca.pem"};
const KeyCase kEc{"ecleaf.pem", "ec.key", "ecca.pem"};

// The hash value is filler of the right size, 32 bytes for SHA-256. The URI and the field of
// application matter more: they become the two policy qualifiers that the first test looks for, in
// that order.
SignaturePolicy TestPolicy()
{
    SignaturePolicy policy;
    policy.SetOID("1.2.203.9999.1.2");
    policy.SetHashAlgorithmNID(NID_sha256);
    policy.SetHashValue(ByteArray(32, 0x5A));
    policy.SetURI("http://policy.example/p.der");
    policy.SetFieldOfApplication(L"Test policy");
    return policy;
}

// Hash numbers are the library's own, not OpenSSL NIDs: the tests below pair 1 with SHA-1, 3 with
// SHA-256 and 5 with SHA-512. The signer comes without policy, MIME type or time-stamp client, so
// a test that needs one must set it.
SignerCades Signer(const KeyCase& key, int hash)
{
    SignerCades signer(SignerCertificate(key.cert, key.key));
    signer.SetCertificateOption(1);
    signer.SetAttributeProperties(1);
    signer.SetHashAlgorithm(hash);
    return signer;
}

// The lines of `openssl asn1parse` of a message.
std::vector<std::string> Asn1Lines(const TempDir& dir, const ByteArray& message)
{
    // The same file name is used on every call, so a later dump in the same directory overwrites
    // the earlier message. Callers keep the returned lines, not the file.
    WriteFile(dir.File("parse.der"), ToString(message));
    int status = -1;
    std::istringstream in(RunCommand("openssl asn1parse -inform DER -in " + dir.File("parse.der"), &status));
    // Has to be EXPECT: the fatal ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failure the lines read so far still go back to the
    // caller.
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Index of the first line ending in `text`; -1 when none.
int FindEnd(const std::vector<std::string>& lines, const std::string& text)
{
    // A match at the end is needed because one attribute name is a prefix of another: a plain
    // search for ":id-smime-aa-signingCertificate" would also hit the line of
    // signingCertificateV2.
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // Trailing blanks are cut from a copy, so padding in the dump does not hide a match and
        // the caller's lines stay intact.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Index of the first line holding `text` from `from` on; -1 when none.
int Find(const std::vector<std::string>& lines, const std::string& text, int from = 0)
{
    // A start of -1 from an earlier failed search turns into the largest size_t, so the loop does
    // not run and the result is -1 again. Chained searches therefore fail in the expectation
    // instead of reading out of range.
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

// Runs 2 keys x 3 hashes x 2 policy x 2 MIME choices, 24 messages. Each is checked three ways:
// openssl verifies it, the DER dump shows the attributes present or absent, and the library's own
// views agree.
TEST(SignedCadesSign, BesAndEpesVerifyAndCarryTheirAttributes)
{
    TempDir dir;
    const SignaturePolicy policy = TestPolicy();
    const std::string data = "CAdES content";
    for (const KeyCase& key : {kRsa, kEc}) {
        for (int hash : {1, 3, 5}) {
            for (bool withPolicy : {false, true}) {
                for (bool withMime : {false, true}) {
                    SCOPED_TRACE(std::string(key.cert) + " hash " + std::to_string(hash) +
                                 (withPolicy ? " policy" : "") + (withMime ? " mime" : ""));
                    SignerCades signer = Signer(key, hash);
                    // The signer is given a pointer, so the policy is declared outside the loops
                    // and outlives each signer made in them.
                    if (withPolicy)
                        signer.SetSignaturePolicy(&policy);
                    if (withMime)
                        signer.SetMimeType(L"application/pdf");
                    SignedCades cades(ToBytes(data));
                    // The Type follows the policy: 2 (EPES) needs one and is refused with 153
                    // without it, 1 (BES) does not. The last argument false keeps the content
                    // inside the message.
                    cades.Sign(signer, withPolicy ? 2 : 1, false);
                    const ByteArray message = cades.Encode();
                    EXPECT_TRUE(OpensslVerifies(dir, message, key.ca, ""));

                    const std::vector<std::string> lines = Asn1Lines(dir, message);
                    // Version 1 for SHA-1 only.
                    const int v1 = FindEnd(lines, ":id-smime-aa-signingCertificate");
                    const int v2 = FindEnd(lines, ":id-smime-aa-signingCertificateV2");
                    EXPECT_EQ(v1 >= 0, hash == 1);
                    EXPECT_EQ(v2 >= 0, hash != 1);
                    const int cert = hash == 1 ? v1 : v2;
                    ASSERT_GE(cert, 0);
                    if (hash != 1) {
                        // ESSCertIDv2: hashAlgorithm only when not SHA-256,
                        // so the certificate hash follows at once.
                        const int next = Find(lines, "OCTET STRING", cert);
                        // The search starts one line further on because the attribute's own type
                        // is printed as an OBJECT too and would be found first.
                        const int algorithm = Find(lines, "OBJECT", cert + 1);
                        ASSERT_GE(next, 0);
                        // With SHA-512 an algorithm identifier stands between the attribute type
                        // and the certificate hash, so OBJECT comes before OCTET STRING. With
                        // SHA-256 the next OBJECT, if there is one, belongs to something after the
                        // hash.
                        EXPECT_EQ(hash == 5, algorithm >= 0 && algorithm < next);
                        if (hash == 5) {
                            EXPECT_NE(lines[algorithm].find(":sha512"), std::string::npos) << lines[algorithm];
                        }
                    }
                    const int policyLine = Find(lines, ":id-smime-aa-ets-sigPolicyId");
                    EXPECT_EQ(withPolicy, policyLine >= 0);
                    if (withPolicy) {
                        const int uri = Find(lines, ":id-smime-spq-ets-sqt-uri", policyLine);
                        const int notice = Find(lines, ":id-smime-spq-ets-sqt-unotice", policyLine);
                        EXPECT_GE(uri, 0);
                        // Also covers a missing notice: its index would be -1, which is not above
                        // a uri index of 0 or more.
                        EXPECT_GT(notice, uri);
                    }
                    // The dump is expected to show this type as a dotted number, so the search
                    // uses the digits and not a name.
                    const int mime = Find(lines, ":0.4.0.1733.2.1");
                    EXPECT_EQ(withMime, mime >= 0);
                    if (withMime) {
                        ASSERT_LT(static_cast<size_t>(mime + 2), lines.size());
                        EXPECT_NE(lines[mime + 2].find("UTF8STRING"), std::string::npos) << lines[mime + 2];
                    }

                    // The views read back what was written.
                    ASSERT_EQ(cades.GetSignerCount(), 1u);
                    const SignedCades::SignerInfo* view = cades.GetSigner(0);
                    EXPECT_EQ(view->GetCadesLevel(), withPolicy ? 2 : 1);
                    ASSERT_EQ(view->GetSigningCertificate().GetCertificateIdentifiers().size(), 1u);
                    EXPECT_EQ(view->GetSignaturePolicy() != nullptr, withPolicy);
                    EXPECT_EQ(view->GetMimeType().GetMimeType(), withMime ? L"application/pdf" : L"");
                    // The list is the same with and without a policy, so the profiles do not
                    // follow the level.
                    EXPECT_EQ(view->GetProfiles(), (std::vector<int32_t>{0, 4}));
                }
            }
        }
    }
}

TEST(SignedCadesSign, DecodedMessageGivesTheSameViews)
{
    const SignaturePolicy policy = TestPolicy();
    SignerCades signer = Signer(kRsa, 3);
    signer.SetSignaturePolicy(&policy);
    SignedCades cades(ToBytes("decode me"));
    // Signed detached, so the encoding holds no content. The decoding object must be constructed
    // with the same bytes, or it would have nothing to verify the signature against.
    cades.Sign(signer, 2, true);
    SignedCades decoded(ToBytes("decode me"));
    decoded.Decode(cades.Encode());
    ASSERT_EQ(decoded.GetSignerCount(), 1u);
    ASSERT_EQ(decoded.GetSignerInfoCount(), 1u);
    const SignedCades::SignerInfo* view = decoded.GetSigner(0);
    EXPECT_EQ(view->GetCadesLevel(), 2);
    ASSERT_NE(view->GetSignaturePolicy(), nullptr);
    EXPECT_EQ(view->GetSignaturePolicy()->GetPolicyId(), "1.2.203.9999.1.2");
    EXPECT_FALSE(decoded.GetSignerInfo(0)->GetCertificate().IsEmpty());
    // An index past the last signer yields null and does not throw, so callers have to test the
    // pointer.
    EXPECT_EQ(decoded.GetSignerInfo(1), nullptr);
    EXPECT_EQ(decoded.Encode(), cades.Encode());
    VerifierCades signatureOnly;
    signatureOnly.SetVerifyOption(0);
    EXPECT_EQ(CodeOf([&] { decoded.Verify(signatureOnly, 0); }), 0);
    // The digest has the length that hash 3 calls for but is not the digest of the content, so the
    // refusal is about its value. The line before shows that the same message and verifier succeed
    // with the real content.
    EXPECT_EQ(CodeOf([&] { decoded.VerifyDigest(signatureOnly, ByteArray(32), 0); }), 136);
}

// Each failing operation leaves the message exactly as it was.
TEST(SignedCadesSign, FailuresLeaveTheMessage)
{
    SignedCades cades(ToBytes("kept"));
    cades.Sign(Signer(kRsa, 3), 1, false);
    const ByteArray before = cades.Encode();
    // Every call is compared with the one encoding taken before the first of them, so a change
    // slipping through in one step also shows in the later ones. Code 0 stands for a call that
    // returned without an exception.
    const auto unchanged = [&](int expected, const std::function<void()>& call) {
        EXPECT_EQ(CodeOf(call), expected);
        EXPECT_EQ(cades.Encode(), before);
        EXPECT_EQ(cades.GetSignerCount(), 1u);
    };
    // Type 2 without a policy.
    unchanged(153, [&] { cades.Sign(Signer(kEc, 3), 2, false); });
    // Each entry point that takes a Type has its own check, so the same missing policy is tried
    // through Sign, SignDigest and CoSign.
    unchanged(153, [&] { cades.SignDigest(Signer(kEc, 3), 2, ByteArray(32, 1)); });
    unchanged(153, [&] { cades.CoSign(Signer(kEc, 3), 2); });
    // Signing does not reach above 3 yet; Upgrade to 4 and above needs
    // the time stamp first.
    for (int type : {4, 5, 6, 7}) {
        unchanged(180, [&] { cades.Sign(Signer(kEc, 3), type, false); });
        // The same code as for Type 3 below: without a client the upgrade stops at the signature
        // time stamp, whatever higher level was asked for.
        unchanged(102, [&] { cades.Upgrade(type, nullptr, nullptr); });
    }
    // Type 3 without a time-stamp client.
    unchanged(102, [&] { cades.Sign(Signer(kEc, 3), 3, false); });
    unchanged(102, [&] { cades.CoSign(Signer(kEc, 3), 3); });
    unchanged(102, [&] { cades.Upgrade(3, nullptr, nullptr); });
    // Type 0 changes nothing.
    unchanged(0, [&] { cades.Upgrade(0, nullptr, nullptr); });
    // The message is already at level 1, so there is nothing to add and the missing client does
    // not matter.
    unchanged(0, [&] { cades.Upgrade(1, nullptr, nullptr); });

    SignedCades empty;
    // The client is missing here as well, which alone would give 102. Code 115 shows that the
    // absence of a signed message is noticed first.
    EXPECT_EQ(CodeOf([&] { empty.Upgrade(3, nullptr, nullptr); }), 115);
    EXPECT_TRUE(empty.Encode().empty());
}

// A time-stamp token whose signature does not hold is never embedded: each
// operation that would add one fails and leaves the message as it was.
TEST(SignedCadesSign, TokensWithABrokenSignatureAreNotEmbedded)
{
    // The authority's clock is set one minute back, since the client accepts only recent tokens. A
    // time too far in the past would be refused for its age and hide the failure under test.
    LocalTspClient client(static_cast<int64_t>(std::time(nullptr)) - 60);
    SignerCades signer = Signer(kRsa, 3);
    signer.SetTspClient(&client);
    SignedCades cades(ToBytes("stamped"));
    cades.Sign(Signer(kRsa, 3), 1, false);
    const ByteArray before = cades.Encode();
    client.brokenSignature = true;
    // The lambdas capture by reference and run later, one after another, on the same message. That
    // works only because each failure leaves the message as it was for the next operation.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"Sign", [&] { cades.Sign(signer, 3, false); }},
        {"SignDigest", [&] { cades.SignDigest(signer, 3, ByteArray(32, 1)); }},
        {"CoSign", [&] { cades.CoSign(signer, 3); }},
        {"Upgrade", [&] { cades.Upgrade(3, &client, nullptr); }},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.first);
        const int requests = client.Requests();
        // The time-stamp client's signature failure passes through.
        EXPECT_EQ(CodeOf(operation.second), 122);
        // Exactly one more request proves that the operation got as far as receiving the token and
        // refused it then, and that it did not retry.
        EXPECT_EQ(client.Requests(), requests + 1);
        EXPECT_EQ(cades.Encode(), before);
        ASSERT_EQ(cades.GetSignerCount(), 1u);
        EXPECT_TRUE(cades.GetSigner(0)->GetSignatureTimeStamps().empty());
    }
    // The same authority's sound token is taken.
    client.brokenSignature = false;
    // The counter-check: the Upgrade that failed in the loop succeeds once the flag is cleared, so
    // the broken token signature was the cause.
    cades.Upgrade(3, &client, nullptr);
    EXPECT_EQ(cades.GetSigner(0)->GetSignatureTimeStamps().size(), 1u);
    EXPECT_EQ(cades.GetSigner(0)->GetCadesLevel(), 3);
}

// Upgrade above T without a chain policy fails after the signature time
// stamp was made: the message keeps neither the token nor anything else.
TEST(SignedCadesSign, UpgradeFailingAfterItsTimeStampLeavesTheMessage)
{
    LocalTspClient client(static_cast<int64_t>(std::time(nullptr)) - 60);
    SignedCades cades(ToBytes("stamped"));
    cades.Sign(Signer(kRsa, 3), 1, false);
    // A second signer makes a partial result visible: an upgrade that had stamped the first signer
    // before failing would differ from the saved bytes.
    cades.CoSign(Signer(kEc, 3), 1);
    const ByteArray before = cades.Encode();
    for (int type : {4, 5, 6, 7}) {
        SCOPED_TRACE(type);
        const int requests = client.Requests();
        EXPECT_EQ(CodeOf([&] { cades.Upgrade(type, &client, nullptr); }), 102);
        // One request although there are two signers: the failure at the first ends the upgrade
        // before a token for the second is asked for. Over the four Types the client sees four
        // requests.
        EXPECT_EQ(client.Requests(), requests + 1);
        EXPECT_EQ(cades.Encode(), before);
        ASSERT_EQ(cades.GetSignerCount(), 2u);
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_EQ(cades.GetSigner(i)->GetCadesLevel(), 1);
            EXPECT_TRUE(cades.GetSigner(i)->GetSignatureTimeStamps().empty());
        }
    }
}

TEST(SignedCadesSign, CoSignAddsACadesSigner)
{
    TempDir dir;
    SignedCades cades(ToBytes("two signers"));
    cades.Sign(Signer(kRsa, 3), 1, false);
    // The same certificate signs again with another hash, so one CA file is enough for openssl to
    // check both signers. The EC key case names a different CA.
    cades.CoSign(Signer(kRsa, 5), 1);
    ASSERT_EQ(cades.GetSignerCount(), 2u);
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_EQ(cades.GetSigner(i)->GetCadesLevel(), 1);
    EXPECT_TRUE(OpensslVerifies(dir, cades.Encode(), kRsa.ca, ""));
}

TEST(SignedCadesSign, EstimateSize)
{
    const SignaturePolicy policy = TestPolicy();
    SignerCades signer = Signer(kRsa, 3);
    signer.SetSignaturePolicy(&policy);
    SignedCades cades(ToBytes("estimated"));
    // The policy is already set on the signer, yet Type 1 leaves it out of the estimate. The Type
    // decides what is counted, as the larger value for Type 2 shows.
    const int bes = cades.EstimateSize(signer, 1, false);
    const int epes = cades.EstimateSize(signer, 2, false);
    ASSERT_GT(bes, 0);
    EXPECT_GT(epes, bes);
    // Room for the time stamp: exactly 4000 bytes, the same for Types 3 to 6.
    for (int type : {3, 4, 5, 6})
        EXPECT_EQ(cades.EstimateSize(signer, type, false), epes + 4000) << type;
    cades.Sign(signer, 2, false);
    // Comparable only because the estimate and the signature used the same signer, Type and
    // attached content.
    EXPECT_GE(epes, static_cast<int>(cades.Encode().size()));
    SignerCades noPolicy = Signer(kRsa, 3);
    // The estimate refuses the combination that Sign would refuse, with the same code, so a caller
    // learns of it before reserving any space.
    EXPECT_EQ(CodeOf([&] { cades.EstimateSize(noPolicy, 2, false); }), 153);
    // Detached without content.
    SignedCades nothing;
    EXPECT_GT(nothing.EstimateSize(noPolicy, 1, true), 0);
}

// Whatever signed attributes the signature gets (policy, MIME type, signing
// time or none), the estimate reserves enough, and not much more.
TEST(SignedCadesSign, EstimateCoversEverySignedAttribute)
{
    const SignaturePolicy policy = TestPolicy();
    for (const KeyCase& key : {kRsa, kEc})
        for (int type : {1, 2})
            for (const wchar_t* mime : {L"", L"application/pdf",
                                        L"application/vnd.openxmlformats-officedocument.wordprocessingml.document"})
                for (int attributes : {0, 1})
                    for (int certificates : {0, 1})
                        for (bool detached : {false, true}) {
                            // testing::Message is used because it can print the wide MIME string
                            // as text, which a plain narrow stream does not do.
                            SCOPED_TRACE(testing::Message() << key.cert << " type " << type << " mime '" << mime
                                                            << "' attributes " << attributes << " certificates "
                                                            << certificates << " detached " << detached);
                            SignerCades signer = Signer(key, 3);
                            // Set for Type 1 too, where it must not count: a policy included by
                            // mistake would push the estimate past the upper bound below.
                            signer.SetSignaturePolicy(&policy);
                            signer.SetMimeType(mime);
                            signer.SetAttributeProperties(attributes);
                            signer.SetCertificateOption(certificates);
                            SignedCades cades(ToBytes("estimated content"));
                            // Taken before Sign, as a caller must do who reserves room for a
                            // signature that does not exist yet.
                            const int estimate = cades.EstimateSize(signer, type, detached);
                            cades.Sign(signer, type, detached);
                            const int real = static_cast<int>(cades.Encode().size());
                            EXPECT_GE(estimate, real);
                            // For a real size of 2000 bytes the estimate may be 2000 to 2032. Some
                            // slack is unavoidable, because the DER form of an ECDSA signature
                            // varies by a few bytes from one signing to the next.
                            EXPECT_LE(estimate, real + 32);
                        }
}

// Messages made on OpenSSL's CMS interface: a signer with the given signed
// attributes added, then unsigned ones.
class CraftedCades : public ::testing::Test {
protected:
    // Order matters: signed attributes go in before CMS_final, which computes the signature over
    // them, while unsigned ones are not covered and can follow. The attributes are only borrowed
    // from the caller.
    ByteArray Make(const std::vector<X509_ATTRIBUTE*>& signedAttrs, const std::vector<X509_ATTRIBUTE*>& unsignedAttrs)
    {
        std::unique_ptr<X509, void (*)(X509*)> cert(LoadCert(PkiFile(kRsa.cert)), X509_free);
        std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(LoadKey(PkiFile(kRsa.key)), EVP_PKEY_free);
        // The BIO reads straight from m_data without copying. A length of -1 makes OpenSSL use
        // strlen, so the content must not hold a zero byte.
        std::unique_ptr<BIO, decltype(&BIO_free)> content(BIO_new_mem_buf(m_data.data(), -1), BIO_free);
        // CMS_PARTIAL keeps CMS_sign from finishing the signature at once, which leaves room for
        // more signed attributes. CMS_BINARY stops the line-end conversion that would change the
        // signed bytes, and is given again to CMS_final.
        std::unique_ptr<CMS_ContentInfo, void (*)(CMS_ContentInfo*)> cms(
            CMS_sign(cert.get(), key.get(), nullptr, content.get(), CMS_PARTIAL | CMS_BINARY), CMS_ContentInfo_free);
        // The signer belongs to the CMS structure and must not be freed here.
        CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
        // The add1 functions store a copy, so the same attribute object can go into several
        // messages.
        for (X509_ATTRIBUTE* a : signedAttrs)
            EXPECT_TRUE(CMS_signed_add1_attr(si, a));
        EXPECT_TRUE(CMS_final(cms.get(), content.get(), nullptr, CMS_BINARY));
        for (X509_ATTRIBUTE* a : unsignedAttrs)
            EXPECT_TRUE(CMS_unsigned_add1_attr(si, a));
        unsigned char* der = nullptr;
        const int n = i2d_CMS_ContentInfo(cms.get(), &der);
        // An encoding error gives a length of zero or less and leaves the pointer null, which ends
        // as an empty array.
        ByteArray out(der, der + (n > 0 ? n : 0));
        OPENSSL_free(der);
        return out;
    }

    // An attribute of `oid` with one SEQUENCE value.
    X509_ATTRIBUTE* Attribute(const char* oid, const std::string& der = std::string("\x30\x03\x02\x01\x07", 5))
    {
        ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
        // The bytes are the whole SEQUENCE with its header, and the length is passed along so that
        // zero bytes inside are kept. The attribute takes a copy of the type object, which is why
        // that can be freed next.
        X509_ATTRIBUTE* a =
            X509_ATTRIBUTE_create_by_OBJ(nullptr, object, V_ASN1_SEQUENCE, der.data(), static_cast<int>(der.size()));
        ASN1_OBJECT_free(object);
        // The fixture owns the attribute, so the raw pointer stays valid until the test ends.
        // Growth of the vector moves the owners, not the attributes they point to.
        m_attributes.emplace_back(a, X509_ATTRIBUTE_free);
        return a;
    }

    X509_ATTRIBUTE* SigningCert()
    {
        const SigningCertificateAttribute created(SignerCertificate(kRsa.cert, kRsa.key), 1);
        // Duplicated because the wrapper object ends with this function, while the pointer has to
        // last as long as the fixture.
        X509_ATTRIBUTE* a = X509_ATTRIBUTE_dup(created.GetAttribute());
        m_attributes.emplace_back(a, X509_ATTRIBUTE_free);
        return a;
    }

    // OpenSSL adds no second attribute of a type: a second signing
    // certificate goes in under 1.2.840.113549.1.9.16.2.99, renamed in the
    // DER afterwards (the signature no longer holds; nothing here checks it).
    X509_ATTRIBUTE* SecondSigningCert()
    {
        const SigningCertificateAttribute created(SignerCertificate(kRsa.cert, kRsa.key), 1);
        X509_ATTRIBUTE* a = Attribute("1.2.840.113549.1.9.16.2.99", ToString(created.GetValue()));
        return a;
    }
    static ByteArray RenameSecond(ByteArray der)
    {
        const std::string from("\x06\x0b\x2a\x86\x48\x86\xf7\x0d\x01\x09\x10\x02\x63", 13);
        std::string text = ToString(der);
        const size_t at = text.find(from);
        if (at != std::string::npos)
            text[at + 12] = 0x0c;
        return ToBytes(text);
    }

    std::string m_data = "crafted content";
    std::vector<std::unique_ptr<X509_ATTRIBUTE, void (*)(X509_ATTRIBUTE*)>> m_attributes;
};

// The client and the policy are null in every case. Codes 135 and 152 for Type 3 thus show that
// the signer's attributes are examined before the missing client is reported, which would be 102.
TEST_F(CraftedCades, UpgradeRefusesSignersItCannotComplete)
{
    struct Case {
        std::vector<X509_ATTRIBUTE*> signedAttrs;
        std::vector<X509_ATTRIBUTE*> unsignedAttrs;
        int type;
        int code;
    };
    const std::vector<Case> cases = {
        {{}, {}, 1, 134},                                    // no signing certificate
        {{SigningCert(), SecondSigningCert()}, {}, 1, 135}, // two of them
        {{SigningCert(), SecondSigningCert()}, {}, 3, 135},
        {{SigningCert()}, {Attribute("1.2.840.113549.1.9.16.2.27")}, 3, 152}, // archive time stamp v1
        {{SigningCert()}, {Attribute("1.2.840.113549.1.9.16.2.48", MakeTimeStampToken("archive"))}, 3, 102}, // archive v2 without a stamp
        {{SigningCert()}, {}, 0, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        SignedCades cades(ToBytes(m_data));
        // Stays empty when Decode throws, and the comparison after the call is then skipped
        // because there is no earlier state to compare with.
        ByteArray before;
        // Two signing certificates already stop the view of the signer.
        EXPECT_EQ(CodeOf([&] {
                      cades.Decode(RenameSecond(Make(cases[i].signedAttrs, cases[i].unsignedAttrs)));
                      before = cades.Encode();
                      // Decoding, encoding and upgrading share one lambda, so the expected code
                      // may come from whichever step throws first.
                      cades.Upgrade(cases[i].type, nullptr, nullptr);
                  }),
                  cases[i].code);
        if (!before.empty()) {
            EXPECT_EQ(cades.Encode(), before);
        }
    }
}

TEST_F(CraftedCades, ViewsRefuseDoubledAttributes)
{
    SignedCades cades(ToBytes(m_data));
    const MimeTypeAttribute mime(L"text/plain");
    EXPECT_EQ(CodeOf([&] { cades.Decode(Make({SigningCert(), mime.GetAttribute(), mime.GetAttribute()}, {})); }),
              166);
    // A refused Decode leaves no half-read signer behind, and the same object decodes the next
    // message below.
    EXPECT_EQ(cades.GetSignerCount(), 0u);
    // Only a policy: level 2.
    std::unique_ptr<X509_ATTRIBUTE, void (*)(X509_ATTRIBUTE*)> policy(
        SignaturePolicyAttribute::CreateSignaturePolicy("1.2.3", 3, ByteArray(32, 1), "", L""), X509_ATTRIBUTE_free);
    // Three content hints, in attribute order.
    std::vector<X509_ATTRIBUTE*> attributes{policy.get()};
    for (char c : {'a', 'b', 'c'})
        attributes.push_back(Attribute("1.2.840.113549.1.9.16.2.4",
                                       std::string("\x30\x0e\x0c\x01", 4) + c +
                                           std::string("\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x01", 11)));
    cades.Decode(Make(attributes, {}));
    ASSERT_EQ(cades.GetSignerCount(), 1u);
    // The level comes from the policy alone; the message has no signing certificate, which Upgrade
    // would refuse with 134.
    EXPECT_EQ(cades.GetSigner(0)->GetCadesLevel(), 2);
    EXPECT_TRUE(cades.GetSigner(0)->GetProfiles().empty());
    const std::vector<ContentHintAttribute>& hints = cades.GetSigner(0)->GetContentHints();
    ASSERT_EQ(hints.size(), 3u);
    EXPECT_EQ(hints[0].GetDescription(), L"a");
    EXPECT_EQ(hints[2].GetDescription(), L"c");
}

// Unsigned attributes out of DER order are written back in their order;
// an added attribute goes last.
TEST_F(CraftedCades, UnsignedAttributesKeepTheirOrder)
{
    TempDir dir;
    SignedCades first(ToBytes(m_data));
    first.Decode(Make({SigningCert()}, {}));
    // Added against DER order on purpose: "text/first" is shorter and has the smaller length
    // bytes, so a sorting encoder would put it ahead of "text/second".
    first.GetSigner(0)->AddUnsignedAttribute(MimeTypeAttribute(L"text/second"));
    first.GetSigner(0)->AddUnsignedAttribute(MimeTypeAttribute(L"text/first"));
    const ByteArray ordered = first.Encode();
    const std::vector<std::string> lines = Asn1Lines(dir, ordered);
    // Needed for the next check to mean anything: if "text/second" were missing its index would be
    // -1, and any position of "text/first" would pass.
    ASSERT_GE(Find(lines, ":text/second"), 0);
    EXPECT_GT(Find(lines, ":text/first"), Find(lines, ":text/second"));
    // OpenSSL's own encoding sorts them.
    const std::vector<std::string> sorted = Asn1Lines(dir, first.SignedCms::Encode());
    EXPECT_LT(Find(sorted, ":text/first"), Find(sorted, ":text/second"));

    SignedCades second(ToBytes(m_data));
    second.Decode(ordered);
    EXPECT_EQ(second.Encode(), ordered);

    // In sorted order "text/added" would come before "text/first", as both have the same length
    // and a precedes f. Finding it last shows that the new attribute was appended.
    second.GetSigner(0)->AddUnsignedAttribute(MimeTypeAttribute(L"text/added"));
    const ByteArray added = second.Encode();
    const std::vector<std::string> after = Asn1Lines(dir, added);
    EXPECT_GT(Find(after, ":text/first"), Find(after, ":text/second"));
    EXPECT_GT(Find(after, ":text/added"), Find(after, ":text/first"));
    // Unsigned attributes lie outside the signature, so neither their order nor the addition may
    // disturb it.
    EXPECT_TRUE(OpensslVerifies(dir, added, kRsa.ca, ""));
}

} // namespace
