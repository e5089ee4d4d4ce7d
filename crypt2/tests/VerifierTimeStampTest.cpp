/*
 * Tests VerifierTimeStamp with tokens from MakeTimeStampToken, using OpenSSL's own reading of them
 * as the reference. Token supplies a stamp's time, imprint and DER. The verifier gets its message
 * object from a factory method, which TokenVerifier and StoreVerifierTimeStamp override to hand it
 * a TokenMessage. That message builds the signer's chain, checks the CMS signature and can fake a
 * signer count or a stamp of its own, to reach branches an ordinary token does not. The tests
 * compare error codes by number and check what is still written to the out-parameters after a
 * failure.
 */
#include "TestPkiBuilder.h"
#include "TestSupport.h"
#include "TimeStampTokens.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/ValidationDataStore.h"
#include "crypt2/VerifierCms.h"
#include "crypt2/VerifierTimeStamp.h"
#include "crypt2/X509Chain.h"

#include <cms/SignedCades2.h>
#include <cms/TimeStampAttribute.h>

#include <tsp/TspTimeStamp.h>

#include <gtest/gtest.h>

#include <openssl/cms.h>
#include <openssl/ts.h>

#include <ctime>
#include <memory>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

// A token read with OpenSSL's time-stamp functions.
class Token : public VerifiableTimeStamp {
public:
    // Input that cannot be parsed does not throw; it leaves time and hash type at 0 and the
    // imprint empty.
    explicit Token(const std::string& der) : m_der(ToBytes(der))
    {
        const unsigned char* in = m_der.data();
        // d2i moves the pointer it is given, so it gets `in` and m_der stays untouched for Export.
        PKCS7* p7 = d2i_PKCS7(nullptr, &in, static_cast<long>(m_der.size()));
        TS_TST_INFO* info = p7 ? PKCS7_to_TS_TST_INFO(p7) : nullptr;
        if (info) {
            struct tm tm = {};
            ASN1_TIME_to_tm(TS_TST_INFO_get_time(info), &tm);
            // timegm reads the fields as UTC, as the token means them; mktime would shift the
            // result by the local time zone.
            m_genTime = timegm(&tm);
            const TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(const_cast<TS_TST_INFO*>(info));
            const X509_ALGOR* algorithm = TS_MSG_IMPRINT_get_algo(const_cast<TS_MSG_IMPRINT*>(imprint));
            m_hashType = CryptHash::GetHashTypeByNid(OBJ_obj2nid(algorithm->algorithm));
            const ASN1_OCTET_STRING* hashed = TS_MSG_IMPRINT_get_msg(const_cast<TS_MSG_IMPRINT*>(imprint));
            // The bytes are copied because `hashed` points into `info`, which is freed below.
            m_imprint = ByteArray(ASN1_STRING_get0_data(hashed), ASN1_STRING_get0_data(hashed) + ASN1_STRING_length(hashed));
        }
        TS_TST_INFO_free(info);
        PKCS7_free(p7);
    }
    CryptTime GetGenTime() const override { return m_genTime; }
    int GetImprintHashType() const override { return m_hashType; }
    ByteArray GetImprint() const override { return m_imprint; }
    ByteArray Export(bool) const override { return m_der; }

private:
    ByteArray m_der;
    CryptTime m_genTime = 0;
    int m_hashType = 0;
    ByteArray m_imprint;
};

// The token's CMS read with OpenSSL; the signer's chain is built by
// X509Certificate::Verify with the verifier's settings.
class TokenMessage : public SignedCades2, public SignedCadesSignerInfo {
public:
    // -1 reports the real number of signers; 0 or more overrides it.
    int forcedSigners = -1;
    bool ownStamp = false;
    ValidationDataStore* storeSeen = nullptr;
    // Points to a counter outside the message, so the count can still be read once the message is
    // gone.
    int* deleted = nullptr;

    ~TokenMessage() override
    {
        CMS_ContentInfo_free(m_cms);
        if (deleted)
            ++*deleted;
    }
    void Decode(const unsigned char* data, size_t size) override
    {
        m_cms = d2i_CMS_ContentInfo(nullptr, &data, static_cast<long>(size));
        if (!m_cms)
            ThrowCryptException(109, L"");
        // The signer is the certificate whose issuer and serial number or key identifier matches
        // the first SignerInfo. If none matches, m_certificate stays empty.
        CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(m_cms), 0);
        // get1 returns a list with its own references, which is why it is freed together with its
        // certificates after m_certificate has taken a duplicate. A null list counts as -1
        // entries, so the loop is skipped.
        STACK_OF(X509)* certs = CMS_get1_certs(m_cms);
        for (int i = 0; si && i < sk_X509_num(certs); ++i)
            if (CMS_SignerInfo_cert_cmp(si, sk_X509_value(certs, i)) == 0)
                m_certificate = X509Certificate(sk_X509_value(certs, i), X509Duplicate);
        sk_X509_pop_free(certs, X509_free);
    }
    size_t GetSignerInfoCount() const override
    {
        return forcedSigners >= 0 ? static_cast<size_t>(forcedSigners)
                                  : static_cast<size_t>(sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(m_cms)));
    }
    // One object plays both the message and its only signer info, so the result must not be
    // deleted separately.
    SignedCadesSignerInfo* GetSignerInfo(size_t index) override { return index == 0 ? this : nullptr; }
    void Verify(const VerifierCades& verifier, int) override { Check(verifier, nullptr); }
    int Verify(const VerifierCades& verifier, ValidationDataStore* store, int) override
    {
        storeSeen = store;
        Check(verifier, store);
        return 1;
    }
    std::vector<const TimeStampAttribute*> GetSignatureTimeStamps() const override
    {
        // The pointer refers to a member and is valid only as long as the message.
        return ownStamp ? std::vector<const TimeStampAttribute*>{&m_stamp} : std::vector<const TimeStampAttribute*>{};
    }
    const X509Certificate& GetCertificate() const override { return m_certificate; }
    const X509Chain* GetVerificationChain() const override { return m_chain.get(); }

private:
    // Verifies the certificate chain first and the signature second, so a chain error hides a
    // signature error. The store passed in is not used.
    void Check(const VerifierCades& verifier, ValidationDataStore*)
    {
        X509Chain* chain = nullptr;
        try {
            m_certificate.Verify(verifier.GetVerifyOption(), verifier.GetVerifyTime(), nullptr,
                                 verifier.GetChainPolicy(), &chain);
        } catch (...) {
            // A failed verification may already have produced a chain. It is kept before the
            // exception goes on, so that GetVerificationChain can still hand it out.
            m_chain.reset(chain);
            throw;
        }
        m_chain.reset(chain);
        BIO* content = BIO_new(BIO_s_mem());
        // The signer's certificate was checked above with the verifier's settings, so CMS_verify
        // is told to skip it and check only the signature. The content is written to a memory BIO
        // that is then thrown away.
        const int ok = CMS_verify(m_cms, nullptr, nullptr, nullptr, content, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY);
        BIO_free(content);
        if (ok != 1)
            ThrowCryptException(122, L"");
    }

    CMS_ContentInfo* m_cms = nullptr;
    X509Certificate m_certificate;
    std::unique_ptr<X509Chain> m_chain;
    TimeStampAttribute m_stamp;
};

// Supplies a TokenMessage set up with this object's test switches. The verifier under test deletes
// the message, which raises `deleted`, so `last` dangles after the call.
class TokenVerifier : public VerifierCades {
public:
    // Mutable because the factory method that sets it is const.
    mutable TokenMessage* last = nullptr;
    int forcedSigners = -1;
    bool ownStamp = false;
    int deleted = 0;
    SignedCades* CreateSignedCades() const override
    {
        last = new TokenMessage();
        last->forcedSigners = forcedSigners;
        last->ownStamp = ownStamp;
        last->deleted = const_cast<int*>(&deleted);
        return last;
    }
};

// Does the same for the form that takes a store, whose message comes from a factory method of
// VerifierTimeStamp itself and not of the cades verifier.
class StoreVerifierTimeStamp : public VerifierTimeStamp {
public:
    using VerifierTimeStamp::VerifierTimeStamp;
    mutable TokenMessage* last = nullptr;

protected:
    SignedCades2* CreateSignedCades2() const override { return last = new TokenMessage(); }
};

// The policy is passed by address. It belongs to the base, so it is destroyed after the verifier
// that refers to it.
struct Settings : ChainFolderPolicy {
    TokenVerifier verifier;
    Settings()
    {
        policy.SetPurpose(X509_PURPOSE_TIMESTAMP_SIGN);
        verifier.SetChainPolicy(&policy);
    }
};

// A second opinion from the command line: returns the exit status, 0 when the token is valid for
// the data. It takes no verification time, so it cannot see a token as too late.
int OpensslTsVerify(const std::string& token, const std::string& data)
{
    TempDir dir;
    WriteFile(dir.File("token.der"), token);
    WriteFile(dir.File("data"), data);
    int status = 0;
    RunCommand("openssl ts -verify -token_in -in " + dir.File("token.der") + " -data " + dir.File("data") +
                   " -CAfile " + PkiFile("chain/root.pem") + " -untrusted " + PkiFile("chain/inter.pem") + " 2>&1",
               &status);
    return status;
}

// The token re-signed by a certificate without the timeStamping purpose.
std::string ResignedByLeaf(const std::string& token)
{
    TempDir dir;
    WriteFile(dir.File("token.der"), token);
    int status = 0;
    // The first command extracts the TSTInfo without checking the certificate, the second signs
    // the same bytes with the leaf's key. Keeping the content type id-smime-ct-TSTInfo means the
    // result still reads as a time-stamp token, with time and imprint unchanged.
    const std::string said = RunCommand(
        "openssl cms -verify -noverify -binary -inform DER -in " + dir.File("token.der") + " -out " +
            dir.File("tstinfo.der") + " 2>&1 && openssl cms -sign -binary -nodetach -econtent_type id-smime-ct-TSTInfo -outform DER -in " +
            dir.File("tstinfo.der") + " -signer " + PkiFile("chain/good.pem") + " -inkey " + PkiFile("chain/leaf.key") +
            " -certfile " + PkiFile("chain/inter.pem") + " -out " + dir.File("resigned.der") + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << said;
    return ReadFile(dir.File("resigned.der"));
}

TEST(VerifierTimeStamp, TimeFormWithOpensslTokens)
{
    const std::string data = "the stamped data";
    const std::string token = MakeTimeStampToken(data);
    const Token stamp(token);
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    // 136 stands for data that does not match the imprint, 158 for a token generated after the
    // verification time, 102 for empty data. 1700000000 lies before the token just made, so the
    // fourth and fifth rows differ only in whether that time is checked.
    const struct {
        std::string data;
        CryptTime verifyTime;
        bool timeCheck;
        int code;
        bool chain;
    } rows[] = {
        {data, 0, true, 0, true},
        {data, now + 3600, true, 0, true},
        {"other data", 0, true, 136, true}, // the chain is handed out all the same
        {data, 1700000000, true, 158, true},
        {data, 1700000000, false, 0, true}, // time check off: a later token passes
        {"", 0, true, 102, true},
    };
    for (const auto& row : rows) {
        // New settings for each row start the deletion counter at 0 again.
        Settings s;
        s.verifier.SetVerifyTime(row.verifyTime);
        s.verifier.SetTimeStampTimeCheck(row.timeCheck);
        VerifierTimeStamp verifier(&stamp);
        CryptTime genTime = 0;
        X509Chain* chain = nullptr;
        EXPECT_EQ(CodeOf([&] { verifier.Verify(ToBytes(row.data), s.verifier, &genTime, &chain); }), row.code)
            << row.data << " at " << row.verifyTime;
        // The caller owns the chain, also after a failure.
        std::unique_ptr<X509Chain> owned(chain);
        // This holds for the empty data row as well, so the message is released when the call
        // throws.
        EXPECT_EQ(s.verifier.deleted, 1) << "the message ends with the call";
        if (row.data.empty())
            continue;
        // The generation time is written once the time check has passed, so a wrong imprint (136)
        // still delivers it.
        EXPECT_EQ(genTime, row.code == 158 ? 0 : stamp.GetGenTime()) << "not written after a later token";
        ASSERT_EQ(chain != nullptr, row.chain);
        // The TSA's certificate, the intermediate and the root.
        EXPECT_EQ(chain->GetElementCount(), 3u);
        // The command knows nothing of row.verifyTime and accepts the token in the 158 row, so
        // that code has to count as valid here.
        EXPECT_EQ(OpensslTsVerify(token, row.data) == 0, row.code == 0 || row.code == 158);
    }
    // Allows five minutes between making the token and reading the clock.
    EXPECT_GE(stamp.GetGenTime(), now - 300);
}

// Gives the verifier input with more than one thing wrong and checks which code comes out, which
// pins the order of its checks.
TEST(VerifierTimeStamp, FirstFailureInStepOrder)
{
    const std::string token = MakeTimeStampToken("data");
    const Token stamp(token);
    {
        Settings s; // empty digest before two signers
        s.verifier.forcedSigners = 2;
        VerifierTimeStamp verifier(&stamp);
        // With two signers and an empty digest at once, 102 shows that the digest is looked at
        // first; the next call has a good digest and reaches the signer count.
        EXPECT_EQ(CodeOf([&] { verifier.VerifyDigest(ByteArray(), s.verifier, static_cast<CryptTime*>(nullptr), nullptr); }), 102);
        EXPECT_EQ(CodeOf([&] { verifier.VerifyDigest(stamp.GetImprint(), s.verifier, static_cast<CryptTime*>(nullptr), nullptr); }), 114);
        s.verifier.forcedSigners = 0;
        // No signer has a code of its own, while several signers share 114 with a token that
        // carries a time stamp itself.
        EXPECT_EQ(CodeOf([&] { verifier.VerifyDigest(stamp.GetImprint(), s.verifier, static_cast<CryptTime*>(nullptr), nullptr); }), 139);
        // Back to the real count, so that only the token's own stamp can cause the failure below.
        s.verifier.forcedSigners = -1;
        s.verifier.ownStamp = true;
        EXPECT_EQ(CodeOf([&] { verifier.VerifyDigest(stamp.GetImprint(), s.verifier, static_cast<CryptTime*>(nullptr), nullptr); }), 114);
    }
    {
        // A signer without timeStamping: 145, the chain still handed out.
        Settings s;
        // Clears the time-stamping purpose set by Settings, so that the chain policy does not ask
        // for it and the 145 comes from the verifier's own check of the signer.
        s.policy.SetPurpose(0);
        const Token resigned(ResignedByLeaf(token));
        VerifierTimeStamp verifier(&resigned);
        X509Chain* chain = nullptr;
        EXPECT_EQ(CodeOf([&] { verifier.VerifyDigest(resigned.GetImprint(), s.verifier, static_cast<CryptTime*>(nullptr), &chain); }), 145);
        std::unique_ptr<X509Chain> owned(chain);
        ASSERT_NE(chain, nullptr);
        // Element 0 of the chain is the signer, here the leaf that signed the token again.
        EXPECT_TRUE(chain->GetElement(0).GetCertificate().Equals(ChainCert("good.pem")));
        // A wrong imprint goes first.
        EXPECT_EQ(CodeOf([&] { verifier.VerifyDigest(ByteArray(32, 1), s.verifier, static_cast<CryptTime*>(nullptr), nullptr); }), 136);
    }
    {
        Settings s;
        VerifierTimeStamp none(static_cast<const QelTsp2Lib::TspTimeStamp*>(nullptr));
        // The cast on the third argument selects the form that reports the time, since a bare
        // nullptr would also fit the one that takes a ValidationDataStore.
        EXPECT_EQ(CodeOf([&] { none.Verify(ToBytes("data"), s.verifier, static_cast<CryptTime*>(nullptr), nullptr); }), 101);
        VerifierTimeStamp verifier(&stamp);
        // The library's own message reads the token: its signer verifies
        // and hands out the authority's chain.
        VerifierCades plain;
        plain.SetChainPolicy(&s.policy);
        X509Chain* chain = nullptr;
        EXPECT_EQ(CodeOf([&] { verifier.VerifyDigest(stamp.GetImprint(), plain, static_cast<CryptTime*>(nullptr), &chain); }), 0);
        std::unique_ptr<X509Chain> owned(chain);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->GetElementCount(), 3u);
        // Clear drops the stamp, so the verifier answers 101 as if it had been made with a null
        // one.
        verifier.Clear();
        EXPECT_EQ(CodeOf([&] { verifier.VerifyDigest(stamp.GetImprint(), s.verifier, static_cast<CryptTime*>(nullptr), nullptr); }), 101);
    }
}

// Passes the library's own TspTimeStamp to the verifier and compares its time with what OpenSSL
// reads from the same bytes. The SHA-384 token shows that the hash type is taken from the token
// and not assumed to be SHA-256.
TEST(VerifierTimeStamp, TokensOfTheTimeStampLibrary)
{
    const std::string token = MakeTimeStampToken("data", "sha384");
    QelTsp2Lib::TspTimeStamp tsp;
    tsp.Decode(reinterpret_cast<const unsigned char*>(token.data()), token.size());
    const Token reference(token);
    for (const char* data : {"data", "other"}) {
        Settings s;
        VerifierTimeStamp verifier(&tsp);
        CryptTime genTime = 0;
        X509Chain* chain = nullptr;
        EXPECT_EQ(CodeOf([&] { verifier.Verify(ToBytes(data), s.verifier, &genTime, &chain); }),
                  std::string(data) == "data" ? 0 : 136);
        std::unique_ptr<X509Chain> owned(chain);
        // Checked for both inputs: with the wrong data the call fails with 136 but still delivers
        // time and chain.
        EXPECT_EQ(genTime, reference.GetGenTime());
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->GetElementCount(), 3u);
    }
}

TEST(VerifierTimeStamp, StoreForm)
{
    const std::string token = MakeTimeStampToken("data");
    const Token stamp(token);
    Settings s;
    ValidationDataStore store;
    StoreVerifierTimeStamp verifier(&stamp);
    X509Chain* chain = nullptr;
    // VerifyTime 0 means now here too.
    EXPECT_EQ(CodeOf([&] { verifier.Verify(ToBytes("data"), s.verifier, &store, &chain); }), 0);
    std::unique_ptr<X509Chain> owned(chain);
    // Shows that the message came from the overridden factory method. Only the pointer is
    // compared; the object is not read.
    ASSERT_NE(verifier.last, nullptr);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->GetElementCount(), 3u);
    s.verifier.SetVerifyTime(1700000000);
    // A token later than the verification time is refused in this form too, and a null chain
    // pointer is accepted.
    EXPECT_EQ(CodeOf([&] { verifier.Verify(ToBytes("data"), s.verifier, &store, nullptr); }), 158);
    // The library's own message: the authority's signer is verified with
    // the store (which supplies the intermediate) and the store receives
    // its signature and certificate.
    s.verifier.SetVerifyTime(0);
    ValidationDataStore fresh;
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    // Fills the store with proofs for the chain before the call.
    AddChainPoe(fresh, now - 3600, now - 1000);
    VerifierTimeStamp plain(&stamp);
    EXPECT_EQ(CodeOf([&] { plain.Verify(ToBytes("data"), s.verifier, &fresh, nullptr); }), 0);
    // Exactly one signature value must be added, that of the token's signer.
    EXPECT_EQ(fresh.GetItems(ValidationDataPOEItem::SignatureValue).size(), 1u);
    CryptTime proven = 0;
    // Only the certificate's presence is checked, not the time recorded for it.
    EXPECT_TRUE(fresh.FindCertificate(ChainCert("tsa.pem"), proven));
}

} // namespace
