// The engine's verification of messages and files that openssl signed, and
// its list of per-signature results.
#include <gtest/gtest.h>

#include <filesystem>

#include "RegistrySandbox.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "testsupport/OpenSslCli.h"

namespace {

// Widens byte by byte, which is enough for the ASCII paths and the base64 text passed through it.
std::u16string Utf16Name(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The keys and signed files are made once with openssl and shared by the suite, while each test
// gets a new engine. Since the directory is shared, a test removes its output file before it
// checks whether the engine creates it.
class SignerVerifyEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TestSupport::TempDir;
        const TestSupport::TempDir& dir = *s_dir;
        // Two self-signed certificates, one for each signer. -nodes leaves the keys unencrypted so
        // that openssl does not stop to ask for a password.
        for (const char* name : {"first", "second"})
            ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                   std::string(name) + ".key", "-out", std::string(name) + ".pem",
                                                   "-subj", std::string("/CN=Verify ") + name, "-days", "30"}));
        TestSupport::WriteText(dir / "content.txt", "Verified content.");
        TestSupport::WriteText(dir / "empty.txt", "");
        // Signs one file with both keys. -binary keeps openssl from changing line endings, so the
        // signed bytes are exactly those of the input file.
        const auto sign = [&](const std::string& in, const std::string& out, bool detached) {
            std::vector<std::string> args = {"cms", "-sign", "-binary", "-in", in, "-signer", "first.pem", "-inkey",
                                             "first.key", "-signer", "second.pem", "-inkey", "second.key",
                                             "-outform", "DER", "-out", out};
            // openssl leaves the content out by default, so it is the embedded form that needs the
            // extra option.
            if (!detached)
                args.push_back("-nodetach");
            ASSERT_TRUE(TestSupport::OpenSsl(dir, args));
        };
        sign("content.txt", "good.p7s", false);
        sign("content.txt", "detached.p7s", true);
        sign("empty.txt", "empty.p7s", false);
        // The second signer's signature ends the message: its last byte
        // changed breaks that signer alone.
        auto bad = TestSupport::ReadFileBytes(dir / "good.p7s");
        // Flipping one bit keeps the length and the DER structure, so the message still parses and
        // the failure comes from checking the signature.
        bad.back() ^= 0x01;
        TestSupport::WriteFile(dir / "bad.p7s", bad);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        TResource::GetInstance()->SetLanguage(2);
        engine.SetCryptFlags(1); // DER files
    }
    // Path gives the wide name the engine takes; Out gives the narrow name of the same file for
    // the filesystem checks.
    static std::u16string Path(const std::string& name) { return Utf16Name(*s_dir / name); }
    static std::string Out(const std::string& name) { return *s_dir / name; }

    static TestSupport::TempDir* s_dir;
    RegistrySandbox sandbox;
    TSigner engine;
};

TestSupport::TempDir* SignerVerifyEngine::s_dir = nullptr;

TEST_F(SignerVerifyEngine, FileWithABadSecondSignerGivesBothResults) {
    std::filesystem::remove(Out("bad.txt"));
    EXPECT_FALSE(engine.VerifyFileToFile(Path("bad.p7s"), u"", Path("bad.txt"), false));
    // The overall error is copied now because later engine calls, such as a refused
    // SetSignatureIndex, write to the same place.
    const uint32_t code = engine.GetLastErrorNumber();
    const std::string text = engine.GetLastErrorStr();
    EXPECT_EQ(code, 1014u);
    EXPECT_EQ(text, "Bad signature from verify signature function.");
    // One bad signature is enough to withhold the content, although the first signer's is good.
    EXPECT_FALSE(std::filesystem::exists(Out("bad.txt")));
    // Both signers get a record: the first reads as success, and the second repeats the number and
    // text of the overall error.
    ASSERT_EQ(engine.GetSignatureCount(), 2u);
    ASSERT_TRUE(engine.SetSignatureIndex(0));
    EXPECT_EQ(engine.GetLastErrorSignatureNumber(), 0u);
    EXPECT_EQ(engine.GetLastErrorSignatureStr(), "Completed successfully.");
    ASSERT_TRUE(engine.SetSignatureIndex(1));
    EXPECT_EQ(engine.GetLastErrorSignatureNumber(), code);
    EXPECT_EQ(engine.GetLastErrorSignatureStr(), text);

    std::filesystem::remove(Out("good.txt"));
    ASSERT_TRUE(engine.VerifyFileToFile(Path("good.p7s"), u"", Path("good.txt"), false));
    EXPECT_EQ(TestSupport::ReadFileBytes(Out("good.txt")), TestSupport::ReadFileBytes(Out("content.txt")));
    // The same good message now fails because its output exists: 7103 is about the target, not the
    // signature. A target in a folder that does not exist gives 7102 instead.
    EXPECT_FALSE(engine.VerifyFileToFile(Path("good.p7s"), u"", Path("good.txt"), false));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7103u);
    EXPECT_FALSE(engine.VerifyFileToFile(Path("good.p7s"), u"", Path("no/such/folder/out.txt"), false));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7102u);
    // For a detached signature the second argument names the content and no output is needed.
    // Leaving the content out is an empty argument, 30.
    ASSERT_TRUE(engine.VerifyFileToFile(Path("detached.p7s"), Path("content.txt"), u"", true));
    EXPECT_FALSE(engine.VerifyFileToFile(Path("detached.p7s"), u"", u"", true));
    EXPECT_EQ(engine.GetLastErrorNumber(), 30u);
    // Any file with other bytes serves as wrong content here; the check asks only that some error
    // is set.
    EXPECT_FALSE(engine.VerifyFileToFile(Path("detached.p7s"), Path("bad.p7s"), u"", true));
    EXPECT_NE(engine.GetLastErrorNumber(), 0u);
    EXPECT_FALSE(engine.VerifyFileToFile(Path("missing.p7s"), u"", u"", false));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7101u);
}

TEST_F(SignerVerifyEngine, EmptyContentVerifies) {
    std::filesystem::remove(Out("empty.out"));
    ASSERT_TRUE(engine.VerifyFileToFile(Path("empty.p7s"), u"", Path("empty.out"), false))
        << engine.GetLastErrorNumber() << " " << engine.GetLastErrorStr();
    // Empty content must still create an output file, of zero bytes; success without a file would
    // not do.
    ASSERT_TRUE(std::filesystem::exists(Out("empty.out")));
    EXPECT_EQ(std::filesystem::file_size(Out("empty.out")), 0u);
    std::string base64;
    ASSERT_TRUE(engine.EncodeBase64(TestSupport::ReadFileBytes(Out("empty.p7s")), base64));
    // The old text makes sure that empty content is written to the output and not taken for
    // nothing to return.
    std::u16string content = u"old";
    ASSERT_TRUE(engine.VerifyMessage(Utf16Name(base64), content));
    EXPECT_EQ(content, u"");
    ASSERT_TRUE(engine.EncodeBase64(TestSupport::ReadFileBytes(Out("good.p7s")), base64));
    ASSERT_TRUE(engine.VerifyMessage(Utf16Name(base64), content));
    EXPECT_EQ(content, u"Verified content.");
    std::u16string last;
    engine.GetLastMessage(last);
    EXPECT_EQ(last, u"Verified content.");
    // An empty message gives 30 and text that is not base64 gives 5. The content is compared after
    // both, so neither failure may touch the text of the last good message.
    EXPECT_FALSE(engine.VerifyMessage(u"", content));
    EXPECT_EQ(engine.GetLastErrorNumber(), 30u);
    EXPECT_FALSE(engine.VerifyMessage(u"!!!!", content));
    EXPECT_EQ(engine.GetLastErrorNumber(), 5u);
    EXPECT_EQ(content, u"Verified content.");
}

TEST_F(SignerVerifyEngine, ResultListProperties) {
    // A full reset leaves one empty record, selected.
    EXPECT_EQ(engine.GetSignatureCount(), 1u);
    EXPECT_EQ(engine.GetLastErrorSignatureNumber(), 0u);
    engine.SetSignatureCount(3);
    EXPECT_EQ(engine.GetSignatureCount(), 3u);
    // The setter writes to the selected record, not to the whole list.
    engine.SetLastErrorSignatureNumber(1014);
    EXPECT_TRUE(engine.SetSignatureIndex(2));
    // With three records the valid indexes are 0 to 2, so these are the nearest values outside on
    // either side. A refused index leaves the selection at 2.
    for (int32_t index : {-1, 3}) {
        EXPECT_FALSE(engine.SetSignatureIndex(index));
        EXPECT_EQ(engine.GetLastErrorNumber(), 30u);
    }
    EXPECT_EQ(engine.GetSignatureIndex(), 2);

    // The index stays where it was when the list shrinks: it reads as an
    // empty list and its setters change nothing.
    engine.SetSignatureCount(1);
    EXPECT_EQ(engine.GetSignatureIndex(), 2);
    EXPECT_EQ(engine.GetLastErrorSignatureNumber(), 1023u);
    EXPECT_EQ(engine.GetLastErrorSignatureStr(), "Cannot find the original signer.");
    engine.SetLastErrorSignatureNumber(7);
    engine.SetLastErrorSignatureStr("changed");
    EXPECT_EQ(engine.GetSignatureCount(), 1u);
    ASSERT_TRUE(engine.SetSignatureIndex(0));
    // Record 0 reads as empty: neither the 1014 stored earlier nor the values set through the
    // index beyond the end show up in it.
    EXPECT_EQ(engine.GetLastErrorSignatureNumber(), 0u);
    EXPECT_EQ(engine.GetLastErrorSignatureStr(), "");

    // An empty list stays empty; the setters give it one record.
    engine.SetSignatureCount(0);
    EXPECT_EQ(engine.GetSignatureCount(), 0u);
    engine.SetSignatureCount(3);
    EXPECT_EQ(engine.GetSignatureCount(), 0u);
    EXPECT_EQ(engine.GetLastErrorSignatureNumber(), 1023u);
    // The index was put back to 0 above, so the one record that this setter creates is the
    // selected one and can be read back at once.
    engine.SetLastErrorSignatureStr("set");
    EXPECT_EQ(engine.GetSignatureCount(), 1u);
    EXPECT_EQ(engine.GetLastErrorSignatureStr(), "set");
}

// Zero means that no verification time is set, both at the start and after it is passed in to
// clear an earlier one.
TEST_F(SignerVerifyEngine, VerifyTimeInLocalTime) {
    EXPECT_EQ(engine.GetVerifyTime(), 0.0);
    // The whole part counts days and the fraction is the part of the day: 0.25 of 24 hours is
    // 06:00.
    const double date = 46000.25; // 2025-12-09 06:00 local
    ASSERT_TRUE(engine.SetVerifyTime(date));
    // The time is converted on the way in and out, so it is compared with a tolerance of a
    // millionth of a day, under a tenth of a second.
    EXPECT_NEAR(engine.GetVerifyTime(), date, 1e-6);
    ASSERT_TRUE(engine.SetVerifyTime(0));
    EXPECT_EQ(engine.GetVerifyTime(), 0.0);
    EXPECT_EQ(engine.GetVerifyFlags(), 1u);
    // Setting flags replaces the old value: adding 8 to the default 1 would read back as 9.
    engine.SetVerifyFlags(8);
    EXPECT_EQ(engine.GetVerifyFlags(), 8u);
}

} // namespace
