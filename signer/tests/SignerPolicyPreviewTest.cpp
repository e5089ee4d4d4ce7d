// The engine's signature policy and its values, the preview, the last
// message and the description of a certificate's successor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "RegistrySandbox.h"
#include "SignPolicyFile.h"
#include "platform/FileTime.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"

namespace {

// Checks what the engine holds between calls: the loaded signature policy, the rich text preview
// and the last message, along with the text that describes a certificate's successor. Policies are
// made in memory, written into the sandbox folder and loaded through the engine, whose flags
// decide whether a file is read as text or as DER. Failed loads are mixed with good ones to show
// that the earlier policy survives. The time zone is fixed for each test, because some policy
// values are local times.
std::u16string Utf16Of(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Central European time for the local forms, whatever the machine's zone.
class CentralEuropeanTime {
public:
    // The old value is copied into a string, because the pointer from getenv may not outlive the
    // setenv below.
    CentralEuropeanTime() {
        const char* old = std::getenv("TZ");
        // Kept apart from the text, so that a variable that was set but empty is restored as empty
        // and one that was not set is removed again.
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        // One hour ahead of UTC in winter and two in summer, with the changes on the last Sundays
        // of March and October. The C library takes the new zone up with tzset.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    ~CentralEuropeanTime() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

class SignerPolicyPreview : public ::testing::Test {
protected:
    void SetUp() override { TResource::GetInstance()->SetLanguage(2); }
    std::u16string Write(const std::string& name, const TestSupport::Bytes& bytes) {
        TestSupport::WriteFile(sandbox.Dir() / name, bytes);
        return Utf16Of(sandbox.Dir() / name);
    }
    // Starts from a text that no value has, so an empty result really was written by the engine.
    // Kinds that are expected to fail must call the engine directly, since this expects success.
    std::string Value(int32_t kind) {
        std::u16string out = u"none";
        EXPECT_TRUE(engine.GetSignPolicyValue(kind, out)) << kind;
        return std::string(out.begin(), out.end());
    }

    // Comes first, so the zone is set before the engine is constructed and restored only after it
    // is gone.
    CentralEuropeanTime zone;
    RegistrySandbox sandbox;
    TSigner engine;
};

TEST_F(SignerPolicyPreview, PolicyFromPemOrDerAndItsValues) {
    const TestSupport::Bytes der = MakePolicy(Variant{});
    std::string pem;
    ASSERT_TRUE(engine.EncodeBase64(der, pem));
    pem = "-----BEGIN SIGNATURE POLICY-----\n" + pem + "-----END SIGNATURE POLICY-----\n";
    const std::u16string pemFile = Write("policy.pem", TestSupport::Bytes(pem.begin(), pem.end()));
    const std::u16string derFile = Write("policy.der", der);

    // Without SrcDer the file is text; a DER file is no base64.
    engine.SetCryptFlags(0);
    ASSERT_TRUE(engine.SetSignPolicyFile(pemFile));
    EXPECT_EQ(Value(0), "1.2.3.4");
    EXPECT_EQ(Value(1), "20240101000000");
    // The local form of kind 1: January is winter time, so midnight UTC becomes one in the
    // morning.
    EXPECT_EQ(Value(4), "20240101010000");
    EXPECT_EQ(Value(7), "20240201000000");
    EXPECT_EQ(Value(13), "20301231235959");
    // The local form of this one, kind 16, passes midnight: 23:59:59 UTC on the last day of 2030
    // is 00:59:59 on the first day of 2031.
    EXPECT_EQ(Value(16), "20310101005959");
    EXPECT_FALSE(Value(2).empty());
    EXPECT_NE(Value(3), Value(2));
    EXPECT_EQ(Value(19), "C=CZ, CN=Policy Authority");
    EXPECT_EQ(Value(20), "Signing of contracts");
    EXPECT_EQ(Value(21), "http://127.0.0.1/policy.der");
    EXPECT_EQ(Value(22), "sha256");
    // The object identifier of the algorithm that kind 22 names.
    EXPECT_EQ(Value(23), "2.16.840.1.101.3.4.2.1");
    std::u16string out = u"kept";
    // Just past the last kind, below the first and far outside. None may touch the output.
    for (int32_t kind : {24, -1, 1000}) {
        EXPECT_FALSE(engine.GetSignPolicyValue(kind, out));
        EXPECT_EQ(engine.GetLastErrorNumber(), 30u);
    }
    EXPECT_EQ(out, u"kept");

    // With SrcDer the PEM file is no policy; the loaded one stays.
    engine.SetCryptFlags(1);
    EXPECT_FALSE(engine.SetSignPolicyFile(pemFile));
    EXPECT_EQ(engine.GetLastErrorNumber(), 3200u);
    EXPECT_EQ(engine.GetLastErrorStr(), "Cannot use the required signature policy.");
    // An empty name and a missing file fail with codes of their own, before any policy is parsed.
    EXPECT_FALSE(engine.SetSignPolicyFile(u""));
    EXPECT_EQ(engine.GetLastErrorNumber(), 30u);
    EXPECT_FALSE(engine.SetSignPolicyFile(Utf16Of(sandbox.Dir() / "missing")));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7101u);
    // Three failed loads later the first policy still answers.
    EXPECT_EQ(Value(20), "Signing of contracts");
    EXPECT_TRUE(engine.SetSignPolicyFile(derFile));
    engine.SetCryptFlags(0);
    EXPECT_FALSE(engine.SetSignPolicyFile(derFile)); // its letters decode to no policy
    EXPECT_EQ(engine.GetLastErrorNumber(), 3200u);
    // Exclamation marks are not base64, so this fails in decoding with 5. The DER file above got
    // as far as being parsed, hence its 3200.
    EXPECT_FALSE(engine.SetSignPolicyFile(Write("none.txt", {'!', '!', '\n'})));
    EXPECT_EQ(engine.GetLastErrorNumber(), 5u);
    // A policy that fails after its identifier was read leaves the loaded
    // one whole.
    Variant broken;
    broken.policyId = "OID:1.2.3.5\nbad=UTF8:no date";
    engine.SetCryptFlags(1);
    EXPECT_FALSE(engine.SetSignPolicyFile(Write("broken.der", MakePolicy(broken))));
    EXPECT_EQ(engine.GetLastErrorNumber(), 3200u);
    EXPECT_EQ(Value(0), "1.2.3.4");

    engine.Reset();
    TResource::GetInstance()->SetLanguage(2);
    // With no policy loaded a known kind still succeeds and gives an empty text, unlike an unknown
    // kind.
    EXPECT_EQ(Value(0), "");
    EXPECT_EQ(Value(20), "");
}

TEST_F(SignerPolicyPreview, PreviewKeepsOnlyRichText) {
    // Preset, so that the empty result below shows that the getter writes its output even when
    // there is no preview.
    std::u16string out = u"x";
    engine.SetMessagePreviewRTF(u"plain text");
    engine.GetMessagePreviewRTF(out);
    EXPECT_EQ(out, u"");
    const std::u16string rtf = u"{\\rtf1\\ansi Hello \\b bold\\b0 .}";
    engine.SetMessagePreviewRTF(rtf);
    engine.GetMessagePreviewRTF(out);
    EXPECT_EQ(out, rtf);
    // An empty text clears the stored preview and does not leave the former one in place.
    engine.SetMessagePreviewRTF(u"");
    engine.GetMessagePreviewRTF(out);
    EXPECT_EQ(out, u"");
    struct Case {
        std::u16string text;
        bool rich;
    };
    // The text must begin with the five characters of the opening mark, in lower case and with
    // nothing before them. What follows is not looked at, so an unclosed text still counts as
    // rich.
    const Case cases[] = {{u"{\\rtf", true},      {u"{\\rtf1" + std::u16string(1000, u'a'), true},
                          {u" {\\rtf1}", false},  {u"{\\RTF1}", false},
                          {u"{\\rt", false},      {u"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TSigner::IsRichText(c.text), c.rich);
}

TEST_F(SignerPolicyPreview, LastMessageIsClearedByReset) {
    // Both start filled, so the empty results show that the getters write even without a message.
    std::u16string text = u"x", base64 = u"x";
    engine.GetLastMessage(text);
    engine.GetLastMessageBase64(base64);
    EXPECT_EQ(text, u"");
    EXPECT_EQ(base64, u"");
    engine.ResetLastMessage();
    engine.GetLastMessage(text);
    EXPECT_EQ(text, u"");
}

TEST_F(SignerPolicyPreview, SuccessorDescriptions) {
    // One day in FILETIME units of 100 nanoseconds: 86400 seconds times 10,000,000.
    const int64_t day = 864000000000LL;
    const uint64_t now = static_cast<uint64_t>(qelwin::FileTimeNowUtc());
    TNextCertState container;
    container.fromCard = 1;
    container.containerName = "qel-next";
    // The extra half day keeps the whole number at 10, although some time passes before the text
    // is made.
    container.containerTime = now + 10 * day + day / 2;
    // Set together with fromCard on purpose: the container is described, not the request, which
    // the next state gets from this flag alone.
    container.inProcess = 1;
    EXPECT_EQ(TSigner::RenewalStatusText(container), "KeyContainer:qel-next, expire 10");

    TNextCertState request;
    request.inProcess = 1;
    request.notAfter = now - 5 * day;
    request.userId = "u42";
    // The 730 is not the days left until notAfter, which lies five days back.
    EXPECT_EQ(TSigner::RenewalStatusText(request), "Request: expire 730, userid u42");

    TNextCertState certificate;
    certificate.certIssued = 1;
    certificate.notAfter = now + 400 * day + day / 2;
    certificate.userId = "u7";
    EXPECT_EQ(TSigner::RenewalStatusText(certificate), "Cert: notvalid, expire 400, userid u7");
    certificate.issuedAndValid = 1;
    // Three and a half days ago gives -3, as the division drops the fraction towards zero;
    // rounding down would give -4.
    certificate.notAfter = now - 3 * day - day / 2;
    EXPECT_EQ(TSigner::RenewalStatusText(certificate), "Cert: valid, expire -3, userid u7");

    // With no state flag set there is nothing to describe.
    EXPECT_EQ(TSigner::RenewalStatusText(TNextCertState()), "");
}

} // namespace
