// The engine's PKCS#7 message under work over messages openssl signed:
// loading in every form, signers, deletion and saving; and the token
// record's fields read within their bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "RegistrySandbox.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/TTimeStampRecord.h"
#include "testsupport/OpenSslCli.h"

namespace {

// Runs the engine's PKCS#7 calls on messages that openssl signs once for the suite, and hands the
// results back to openssl where the engine's own word would prove little. The two tests of the
// fixture share the key, certificate and message files in one temporary folder, while the engine
// is new for each test. Each test loads a message first, since counting, reading and saving work
// on the loaded one. The last test needs no fixture: it fills a token record by hand and checks
// that its lengths are held to their arrays.
std::u16string Utf16Path(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Two signers, "one" and "two" (SHA-256), over one text, attached and
// detached.
class SignerPkcs7UnderWork : public ::testing::Test {
protected:
    // Runs once, because making two RSA keys for each test would be slow. The order matters: the
    // certificates and the text must exist before signing, and the attached message before its PEM
    // form.
    static void SetUpTestSuite() {
        s_dir = new TestSupport::TempDir;
        const TestSupport::TempDir& dir = *s_dir;
        // The -nodes option leaves the keys unencrypted, so the later signing step does not stop
        // for a passphrase.
        for (const char* name : {"one", "two"})
            ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                   std::string(name) + ".key", "-out", std::string(name) + ".pem",
                                                   "-subj", std::string("/CN=Pkcs7 ") + name, "-days", "30"}));
        TestSupport::WriteText(dir / "content.txt", "Signed twice.");
        // Both messages come from the same text and signers and differ only in whether they carry
        // the content. openssl leaves it out by default, so only the attached one needs -nodetach.
        for (const bool detached : {false, true}) {
            std::vector<std::string> args = {"cms", "-sign", "-binary", "-in", "content.txt", "-signer", "one.pem",
                                             "-inkey", "one.key", "-signer", "two.pem", "-inkey", "two.key", "-md",
                                             "sha256", "-outform", "DER", "-out",
                                             detached ? "detached.p7s" : "attached.p7s"};
            if (!detached)
                args.push_back("-nodetach");
            ASSERT_TRUE(TestSupport::OpenSsl(dir, args));
        }
        // The PEM file is a conversion of attached.p7s, not a new signature, so both must give the
        // same signers.
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"cms", "-cmsout", "-in", "attached.p7s", "-inform", "DER", "-outform",
                                               "PEM", "-out", "attached.pem"}));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { TResource::GetInstance()->SetLanguage(2); }
    static std::string File(const std::string& name) { return *s_dir / name; }
    static std::string Text(const std::string& name) {
        const auto bytes = TestSupport::ReadFileBytes(File(name));
        return std::string(bytes.begin(), bytes.end());
    }
    // Starts from 99, which no message here has, so a call that reports success without writing
    // the count still fails the comparison.
    uint32_t Count() {
        uint32_t count = 99;
        EXPECT_TRUE(engine.Pkcs7GetSignerCount(count));
        return count;
    }

    static TestSupport::TempDir* s_dir;
    // Declared before the engine, so it is constructed first and destroyed after it.
    RegistrySandbox sandbox;
    TSigner engine;
};

TestSupport::TempDir* SignerPkcs7UnderWork::s_dir = nullptr;

TEST_F(SignerPkcs7UnderWork, LoadsInEveryForm) {
    const std::string pem = Text("attached.pem");
    ASSERT_TRUE(engine.Pkcs7SetPem(Utf16Path(pem)));
    EXPECT_EQ(Count(), 2u);
    // Without armour, with line breaks anywhere.
    std::string bare;
    // The loop runs once, over the whole PEM text. It cuts from after the first line break up to
    // the END line, which leaves the base64 with its own line breaks.
    for (const std::string& line : {pem}) {
        const size_t begin = line.find('\n') + 1;
        bare = line.substr(begin, line.find("-----END") - begin);
    }
    // The size is read again in each round because the text grows. Breaks go in at 5, 42, 79 and
    // so on, so they fall inside base64 groups of four, which a decoder working line by line would
    // not survive.
    for (size_t at = 5; at < bare.size(); at += 37)
        bare.insert(at, "\r\n");
    ASSERT_TRUE(engine.Pkcs7SetPem(Utf16Path(bare)));
    EXPECT_EQ(Count(), 2u);
    ASSERT_TRUE(engine.Pkcs7SetDer(TestSupport::ReadFileBytes(File("attached.p7s"))));
    // Preset to the opposite of the expected answer, so the check shows that the call wrote it.
    bool detached = true;
    ASSERT_TRUE(engine.Pkcs7IsDetached(detached));
    EXPECT_FALSE(detached);
    // Flag 1 makes the engine read the file as DER; with 0, below, the file is read as text. The
    // flags stay set on the engine until changed, so each file load here sets them first.
    engine.SetCryptFlags(1);
    ASSERT_TRUE(engine.Pkcs7SetFromFile(Utf16Path(File("detached.p7s"))));
    ASSERT_TRUE(engine.Pkcs7IsDetached(detached));
    EXPECT_TRUE(detached);
    engine.SetCryptFlags(0);
    ASSERT_TRUE(engine.Pkcs7SetFromFile(Utf16Path(File("attached.pem"))));
    EXPECT_EQ(Count(), 2u);

    // Failures; a text that does not decode keeps the message.
    EXPECT_FALSE(engine.Pkcs7SetPem(u""));
    EXPECT_EQ(engine.GetLastErrorNumber(), 5u);
    // Padding in the middle of a group, so this is refused as base64 before any message is looked
    // for.
    EXPECT_FALSE(engine.Pkcs7SetPem(u"Q=AA"));
    EXPECT_EQ(engine.GetLastErrorNumber(), 5u);
    // Still the two signers of attached.pem: the two failed texts did not replace the message.
    EXPECT_EQ(Count(), 2u);
    // An empty path is refused as an argument with 30, while a path to no file gives the read
    // error 7101.
    EXPECT_FALSE(engine.Pkcs7SetFromFile(u""));
    EXPECT_EQ(engine.GetLastErrorNumber(), 30u);
    EXPECT_FALSE(engine.Pkcs7SetFromFile(Utf16Path(File("missing"))));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7101u);
    // Well-formed DER, a sequence holding the integer 1, but no PKCS#7 message. It gets past any
    // decoding of text, and unlike the failures above it costs the loaded message: the count after
    // it fails.
    EXPECT_FALSE(engine.Pkcs7SetDer({0x30, 0x03, 0x02, 0x01, 0x01}));
    EXPECT_NE(engine.GetLastErrorNumber(), 0u);
    uint32_t count = 7;
    EXPECT_FALSE(engine.Pkcs7GetSignerCount(count));
    // Clearing succeeds although the failed load has already left no message to count.
    ASSERT_TRUE(engine.Pkcs7Clear());
    EXPECT_FALSE(engine.Pkcs7GetSignerCount(count));
    EXPECT_EQ(engine.GetLastErrorNumber(), 504u);
    EXPECT_EQ(engine.GetLastErrorStr(), "Cannot open the PKCS#7 message.");
    // Output arguments are written only on success, so the text must still be the preset one after
    // both failures, and the count still 7.
    std::u16string text = u"kept";
    EXPECT_FALSE(engine.Pkcs7Save(text));
    EXPECT_FALSE(engine.Pkcs7GetSignerCert(0, true, text));
    EXPECT_EQ(engine.GetLastErrorNumber(), 504u);
    EXPECT_EQ(text, u"kept");
    EXPECT_EQ(count, 7u);
}

// Signers are numbered from 0. The test reads both, then deletes the first, so the order of the
// steps matters: after the deletion only one signer is left.
TEST_F(SignerPkcs7UnderWork, SignersTheirValuesAndDeletion) {
    ASSERT_TRUE(engine.Pkcs7SetDer(TestSupport::ReadFileBytes(File("attached.p7s"))));
    std::u16string text;
    ASSERT_TRUE(engine.Pkcs7GetSignerHashAlgorithmStr(0, text));
    EXPECT_EQ(text, u"sha256");
    ASSERT_TRUE(engine.Pkcs7GetSignerAlgorithmStr(1, text));
    EXPECT_EQ(text, u"sha256RSA");
    ASSERT_TRUE(engine.Pkcs7GetSignerCert(1, true, text));
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(Ascii(text).rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
    // The certificate of index 1 goes through openssl to prove whose it is; the engine is not
    // asked to confirm itself.
    TestSupport::WriteText(File("second.pem"), Ascii(text));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"x509", "-in", "second.pem", "-noout", "-subject", "-out",
                                              "subject.txt"}));
    EXPECT_NE(Text("subject.txt").find("Pkcs7 two"), std::string::npos);
    ASSERT_TRUE(engine.Pkcs7GetSignerCert(0, false, text));
    EXPECT_EQ(Ascii(text).find("-----"), std::string::npos);
    double date = 0;
    ASSERT_TRUE(engine.Pkcs7GetSignerSigningTime(0, date));
    EXPECT_GT(date, 45000.0); // after 2023
    // One past the last signer and one below the first. Both must be caught, the negative one too,
    // and give the same code in each getter.
    for (int32_t index : {2, -1}) {
        EXPECT_FALSE(engine.Pkcs7GetSignerCert(index, true, text));
        EXPECT_EQ(engine.GetLastErrorNumber(), 1023u);
        EXPECT_FALSE(engine.Pkcs7GetSignerSigningTime(index, date));
        EXPECT_EQ(engine.GetLastErrorNumber(), 1023u);
    }
    // No time-stamp token under a signer.
    EXPECT_FALSE(engine.Pkcs7GetSignerTimeStampValue(0, 8, text));
    // The signer exists, so the code differs from the 1023 of a bad index.
    EXPECT_EQ(engine.GetLastErrorNumber(), 505u);

    // Deletion reports a bad index with its own code, 507, and not with the 1023 of the getters.
    EXPECT_FALSE(engine.Pkcs7DeleteSigner(5));
    EXPECT_EQ(engine.GetLastErrorNumber(), 507u);
    EXPECT_EQ(engine.GetLastErrorStr(), "Cannot delete the signer.");
    ASSERT_TRUE(engine.Pkcs7DeleteSigner(0));
    EXPECT_EQ(Count(), 1u);
    std::u16string saved;
    ASSERT_TRUE(engine.Pkcs7Save(saved));
    EXPECT_EQ(Ascii(saved).find('\r'), std::string::npos);
    // No flags are set yet, so the file gets the same base64 text that Pkcs7Save returned, byte
    // for byte.
    ASSERT_TRUE(engine.Pkcs7SaveToFile(Utf16Path(File("saved.b64"))));
    EXPECT_EQ(Text("saved.b64"), Ascii(saved));
    // Flag 2 turns the saved file into DER, which the -inform DER below relies on.
    engine.SetCryptFlags(2);
    ASSERT_TRUE(engine.Pkcs7SaveToFile(Utf16Path(File("saved.p7s"))));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-cmsout", "-print", "-inform", "DER", "-in", "saved.p7s",
                                              "-out", "printed.txt"}));
    const std::string printed = Text("printed.txt");
    size_t signerInfos = 0;
    // Finds the list heading first, then each version line after it. One signer left gives 1 + 1 =
    // 2; had the deletion failed, two signers would give 3.
    for (size_t at = printed.find("signerInfos:"); at != std::string::npos; at = printed.find("version:", at + 1))
        ++signerInfos;
    EXPECT_EQ(signerInfos, 2u) << printed; // the list, then the version of its only SignerInfo
    EXPECT_NE(printed.find("Pkcs7 two"), std::string::npos);
    // The folder does not exist, so the write fails with 7102, where a failed read gives 7101.
    EXPECT_FALSE(engine.Pkcs7SaveToFile(Utf16Path(File("no/such/folder/x"))));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7102u);
}

TEST(SignerTimeStampRecord, FieldsStayWithinTheirBytes) {
    TtiTstInfo info;
    // Leaves no zero byte in any text field, so a reader that looks for a terminator would run on
    // into the next field. The lengths and numbers are overwritten too and must be set afterwards.
    std::memset(&info, 'A', sizeof info);
    info.size = sizeof info;
    info.version = 1;
    info.hashLength = 20;
    info.serialLength = 2;
    info.nonceLength = 0;
    info.serial[0] = 0x01;
    info.serial[1] = 0xAB;
    // Copies 16 bytes: the 15 characters and their terminator. This is the one text field here
    // that ends before its array does.
    std::memcpy(info.genTime, "20250102030405Z", 16);
    TTimeStampRecord record;
    ASSERT_EQ(TTimeStampRecord::FromInfo(info, record), 0u);
    EXPECT_EQ(record.policy, std::string(128, 'A')); // no zero: ends with its field
    EXPECT_EQ(record.tsaName.size(), sizeof info.tsaName);
    EXPECT_EQ(record.serialNumber, "01AB");
    EXPECT_EQ(record.nonce, "");
    EXPECT_EQ(record.hash.size(), 49u);
    std::string value;
    ASSERT_EQ(record.Value(0, value), 0u);
    EXPECT_EQ(value, "427");
    // The trailing Z of the stored time is dropped.
    ASSERT_EQ(record.Value(2, value), 0u);
    EXPECT_EQ(value, "20250102030405");
    ASSERT_EQ(record.Value(8, value), 0u);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(record.Value(18, value), 30u);
    EXPECT_EQ(record.Value(-1, value), 30u);

    // Spoils one length at a time in a fresh copy, so each of the three must be checked on its
    // own. The refusal has to come before anything is written to the record, which keeps its
    // policy.
    for (uint32_t TtiTstInfo::*length : {&TtiTstInfo::hashLength, &TtiTstInfo::serialLength,
                                          &TtiTstInfo::nonceLength}) {
        TtiTstInfo bad = info;
        bad.*length = 129;
        TTimeStampRecord kept;
        kept.policy = "kept";
        EXPECT_EQ(TTimeStampRecord::FromInfo(bad, kept), 701u);
        EXPECT_EQ(kept.policy, "kept");
    }
    // A length equal to its array is still valid, so the limit is inclusive. The serial number
    // then has two hex digits for each byte: 80 characters for 40 bytes.
    TtiTstInfo fits = info;
    fits.serialLength = sizeof fits.serial;
    fits.nonceLength = sizeof fits.nonce;
    fits.hashLength = sizeof fits.hash;
    EXPECT_EQ(TTimeStampRecord::FromInfo(fits, record), 0u);
    EXPECT_EQ(record.serialNumber.size(), 80u);
}

} // namespace
