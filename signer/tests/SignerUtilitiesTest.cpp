// The engine's utilities, base64 and digests: checked against sha1sum,
// openssl and base64, the file-operation rule and the code-page rules.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <iterator>

#include "RegistrySandbox.h"
#include "ScriptedPrompts.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "testsupport/OpenSslCli.h"

namespace {

using TestSupport::TempDir;

// Each byte becomes one UTF-16 unit with no decoding, so the result is right for ASCII alone.
// Paths pass through here too, which means the sandbox directory must have an ASCII name.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// What a program prints to its standard output, or "" when it fails.
std::string Output(const TempDir& dir, const std::vector<std::string>& args) {
    TestSupport::SpawnActions actions;
    // O_TRUNC matters because calls in the same directory share this one file: without it, a short
    // output would keep the tail of a longer earlier one.
    actions.Open(1, dir / "stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = TestSupport::Spawn(args, actions);
    // A failed start, a failed program and a program that prints nothing all come back as "", so
    // callers check the size before they index into the result.
    if (pid < 0 || TestSupport::WaitExitStatus(pid) != 0)
        return "";
    const auto bytes = TestSupport::ReadFileBytes(dir / "stdout");
    return std::string(bytes.begin(), bytes.end());
}

// Gives each test its own registry sandbox and engine. Language 2 is set on the shared TResource
// because the tests compare the English error texts.
class SignerUtilities : public ::testing::Test {
protected:
    void SetUp() override { TResource::GetInstance()->SetLanguage(2); }
    std::u16string Path(const std::string& name) const { return U16(sandbox.Dir() / name); }

    // Members are built in this order and destroyed in reverse, so the sandbox is in place before
    // the engine is constructed and outlives it.
    RegistrySandbox sandbox;
    TSigner engine;
};

TEST_F(SignerUtilities, HashesEqualSha1sumAndOpenssl) {
    const std::string message = "The quick brown fox jumps over the lazy dog, twice.";
    const TempDir& dir = sandbox.Dir();
    TestSupport::WriteText(dir / "message.txt", message);

    // sha1sum prints 40 hex digits and then the file name, so just the first 40 characters are
    // used.
    std::string sum = Output(dir, {"sha1sum", dir / "message.txt"});
    ASSERT_GE(sum.size(), 40u);
    std::string expected;
    for (size_t i = 0; i < 40; ++i) {
        // The engine writes upper-case digits in groups of four. A space goes in before digits 4,
        // 8 and so on up to 36, which makes 9 spaces and 40 + 9 = 49 characters, the size checked
        // below.
        if (i != 0 && i % 4 == 0)
            expected += ' ';
        expected += static_cast<char>(std::toupper(static_cast<unsigned char>(sum[i])));
    }
    std::u16string hash, fileHash;
    // The UTF-16 text must give the same digest as the file of single bytes, so the engine has to
    // convert the text to bytes before hashing, not hash its UTF-16 units.
    ASSERT_TRUE(engine.GetHash(U16(message), 0x8004, hash));
    EXPECT_EQ(hash.size(), 49u);
    EXPECT_EQ(hash, U16(expected));
    ASSERT_TRUE(engine.GetHashFile(Path("message.txt"), 0x8004, fileHash));
    EXPECT_EQ(fileHash, hash);

    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"dgst", "-sha1", "-binary", "-out", "sha1.bin", "message.txt"}));
    std::string encoded = Output(dir, {"base64", dir / "sha1.bin"});
    // A SHA-1 digest has 20 bytes, which is 28 base64 characters plus the newline that the tool
    // adds. The "\r" goes in at 28, in front of that newline, because the engine ends its lines
    // with CRLF.
    ASSERT_EQ(encoded.size(), 29u);
    encoded.insert(28, "\r");
    std::u16string hash64, fileHash64;
    ASSERT_TRUE(engine.GetHashEncoded(U16(message), 0x8004, hash64));
    EXPECT_EQ(hash64, U16(encoded));
    ASSERT_TRUE(engine.GetHashEncodedFile(Path("message.txt"), 0x8004, fileHash64));
    EXPECT_EQ(fileHash64, hash64);
    EXPECT_EQ(engine.GetLastErrorNumber(), 0u);

    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"dgst", "-sha256", "-binary", "-out", "sha256.bin", "message.txt"}));
    std::string encoded256 = Output(dir, {"base64", dir / "sha256.bin"});
    ASSERT_FALSE(encoded256.empty());
    // The digest is 32 bytes, or 44 characters, and still fits on one line of the tool's output,
    // so the one newline at the end is all that needs a "\r".
    encoded256.insert(encoded256.size() - 1, "\r");
    ASSERT_TRUE(engine.GetHashEncoded(U16(message), 0x8006, hash64));
    EXPECT_EQ(hash64, U16(encoded256));
}

TEST_F(SignerUtilities, HashFailuresSetNoOutput) {
    // One rejected input with the error number and text it must leave. The empty text is paired
    // with an id that works elsewhere, so its error can come from the text alone.
    struct Case {
        std::u16string text;
        int32_t id;
        uint32_t code;
        const char* errorText;
    };
    const Case cases[] = {
        {u"", 0x8004, 30, "The passed string is of the null size."},
        {u"abc", -1, 50, "HASH algorithm not supported."},
        {u"abc", 0x8010, 50, "HASH algorithm not supported."},
        {u"abc", 0x6001, 50, "HASH algorithm not supported."}, // a cipher row
        {u"abc", 0x8005, 8, "Cannot get the message hash."},   // MAC needs a key
    };
    for (const Case& c : cases) {
        // The same variable goes through both calls and is compared once at the end, so a failure
        // in either that cleared or overwrote it would show.
        std::u16string out = u"kept";
        EXPECT_FALSE(engine.GetHash(c.text, c.id, out));
        EXPECT_EQ(engine.GetLastErrorNumber(), c.code);
        EXPECT_EQ(engine.GetLastErrorStr(), c.errorText);
        EXPECT_FALSE(engine.GetHashEncoded(c.text, c.id, out));
        EXPECT_EQ(engine.GetLastErrorNumber(), c.code);
        EXPECT_EQ(out, u"kept");
    }
    std::u16string out = u"kept";
    EXPECT_FALSE(engine.GetHashFile(Path("missing"), 0x8004, out));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7101u);
    // An empty path is refused as an empty argument, with 30, and is not reported as a file that
    // cannot be opened, which is 7101 above.
    EXPECT_FALSE(engine.GetHashFile(u"", 0x8004, out));
    EXPECT_EQ(engine.GetLastErrorNumber(), 30u);
    EXPECT_EQ(out, u"kept");
}

TEST_F(SignerUtilities, Base64OfTextsBuffersAndFiles) {
    const TempDir& dir = sandbox.Dir();
    // Steps of 7 modulo 256 give 200 different values, for example i = 37 gives 259 - 256 = 3. The
    // data therefore holds a zero byte at the front and many bytes above 0x7F, which text handling
    // would damage.
    std::string bytes(200, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    TestSupport::WriteText(dir / "data.bin", bytes);

    std::string encoded;
    ASSERT_TRUE(engine.EncodeBase64(std::vector<uint8_t>(bytes.begin(), bytes.end()), encoded));
    // Lines of 72 characters carry 54 bytes each, so 200 bytes make three full lines and a last
    // one of 52 characters for the remaining 38 bytes.
    std::string expected = Output(dir, {"base64", "-w", "72", dir / "data.bin"});
    // Inserting "\r" moves the newline to at + 1, so the search goes on from at + 2. With the
    // first newline at 72 it resumes at 74; resuming at 73 would find the same newline again
    // without end.
    for (size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2))
        expected.insert(at, "\r");
    EXPECT_EQ(encoded, expected);

    std::u16string fileText;
    ASSERT_TRUE(engine.EncodeBase64File(Path("data.bin"), fileText));
    EXPECT_EQ(fileText, U16(expected));
    ASSERT_TRUE(engine.EncodeBase64FileToFile(Path("data.bin"), Path("data.b64")));
    const auto written = TestSupport::ReadFileBytes(dir / "data.b64");
    EXPECT_EQ(std::string(written.begin(), written.end()), expected);
    // The target now exists and no file flags are set, so the second run is refused rather than
    // replacing the file.
    EXPECT_FALSE(engine.EncodeBase64FileToFile(Path("data.bin"), Path("data.b64")));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7103u);

    // Decoding back, armoured and broken.
    std::vector<uint8_t> decoded;
    // The armour lines end in LF while the body has CRLF; the decoder has to take both and skip
    // the armour.
    ASSERT_TRUE(engine.DecodeBase64("-----BEGIN PKCS7-----\n" + encoded + "-----END PKCS7-----\n", decoded));
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), bytes);
    ASSERT_TRUE(engine.DecodeBase64FileToFile(Path("data.b64"), Path("back.bin")));
    EXPECT_EQ(TestSupport::ReadFileBytes(dir / "back.bin"), TestSupport::ReadFileBytes(dir / "data.bin"));
    // Flag 1 lets an output file be replaced. It is set before the broken input is tried so that
    // the failure is 5, from decoding, and not 7103 for the existing back.bin.
    engine.SetFileFlags(1);
    TestSupport::WriteText(dir / "bad.b64", "Q=AA");
    EXPECT_FALSE(engine.DecodeBase64FileToFile(Path("bad.b64"), Path("back.bin")));
    EXPECT_EQ(engine.GetLastErrorNumber(), 5u);
    // Even with replacing allowed, a failed decode must leave the old target whole. The next call
    // then proves that the flag does permit replacing it.
    EXPECT_EQ(TestSupport::ReadFileBytes(dir / "back.bin"), TestSupport::ReadFileBytes(dir / "data.bin"));
    ASSERT_TRUE(engine.DecodeBase64FileToFile(Path("data.b64"), Path("back.bin")));
    // Three ways to be malformed: padding at the start, padding followed by more data, and
    // characters outside the alphabet. The preset {1} shows that no partly decoded bytes reach the
    // caller.
    for (const std::string bad : {"=AAA", "Q=AA", "!!!!"}) {
        decoded = {1};
        EXPECT_FALSE(engine.DecodeBase64(bad, decoded)) << bad;
        EXPECT_EQ(engine.GetLastErrorNumber(), 5u);
        EXPECT_EQ(decoded, std::vector<uint8_t>{1});
    }
    EXPECT_FALSE(engine.DecodeBase64("", decoded));
    EXPECT_EQ(engine.GetLastErrorNumber(), 30u);

    // The COM forms: the text's bytes under the current code page.
    std::u16string text64, back;
    // In code page 1250 the two accented letters are the single bytes 0xC8 and 0xE8, so the text
    // is the six bytes C8 74 65 E8 6B 61 and encodes to eight characters and a CRLF.
    engine.SetCodePage(1250);
    ASSERT_TRUE(engine.EncodeBase64(u"\u010Cte\u010Dka", text64));
    EXPECT_EQ(text64, u"yHRl6Gth\r\n");
    ASSERT_TRUE(engine.DecodeBase64Text(text64, back));
    EXPECT_EQ(back, u"\u010Cte\u010Dka");
    qelcom::VARIANT variant;
    ASSERT_TRUE(engine.DecodeBase64FileToVariant(Path("data.b64"), &variant));
    // The file's bytes arrive as a one-dimensional byte array with bounds 0 to 199, one element
    // for each of the 200 bytes. The bounds start at -1 so that a call which sets nothing cannot
    // pass.
    ASSERT_EQ(variant.vt, qelcom::VT_ARRAY | qelcom::VT_UI1);
    ASSERT_NE(variant.parray, nullptr);
    int32_t lower = -1, upper = -1;
    EXPECT_EQ(qelcom::SafeArrayGetLBound(variant.parray, 1, &lower), qelcom::S_OK);
    EXPECT_EQ(qelcom::SafeArrayGetUBound(variant.parray, 1, &upper), qelcom::S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 199);
    // The variant owns the array, and clearing it is what frees the array.
    qelcom::VariantClear(&variant);
}

TEST_F(SignerUtilities, TextBytesFollowTheCodePage) {
    // Under 1200 these bytes are two little-endian UTF-16 units, 0x0041 and 0x010D. Under 1250
    // each byte is a character of its own, so the same buffer gives four, the zero byte included.
    const std::vector<uint8_t> four = {0x41, 0x00, 0x0D, 0x01};
    engine.SetCodePage(1200);
    EXPECT_EQ(engine.BytesToText(four), u"A\u010D");
    EXPECT_EQ(engine.TextToBytes(u"A\u010D"), four);
    engine.SetCodePage(1250);
    EXPECT_EQ(engine.BytesToText(four).size(), 4u);
    EXPECT_EQ(engine.TextToBytes(u"\u010D"), std::vector<uint8_t>{0xE8});
    EXPECT_TRUE(engine.TextToBytes(u"").empty());
}

TEST_F(SignerUtilities, GuidsInBothCases) {
    std::u16string lower, upper;
    ASSERT_TRUE(engine.CreateGuid(0, lower));
    ASSERT_TRUE(engine.CreateGuid(1, upper));
    // Each GUID is searched against the digits of its own case, so a single letter in the wrong
    // case fails.
    for (const auto& [guid, digits] : {std::pair{lower, "0123456789abcdef"}, std::pair{upper, "0123456789ABCDEF"}}) {
        // 32 digits and four dashes make 36 characters; the dashes close the groups of 8, 4, 4 and
        // 4 digits at 8, 13, 18 and 23.
        ASSERT_EQ(guid.size(), 36u);
        for (size_t i = 0; i < guid.size(); ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23)
                EXPECT_EQ(guid[i], u'-');
            else
                EXPECT_NE(std::string(digits).find(static_cast<char>(guid[i])), std::string::npos);
        }
        EXPECT_EQ(guid[14], u'4'); // version 4
    }
    EXPECT_NE(TResource::GetInstance()->GetCodePage(), 0u);
    EXPECT_NE(lower, std::u16string(upper.size(), u'0'));
}

TEST_F(SignerUtilities, ChooseFileGivesTheSystemFilter) {
    ScriptedPrompts prompts;
    std::u16string out = u"kept";
    // No answer has been scripted yet, so the chooser acts as if the user cancelled: the call
    // fails and leaves the output alone.
    EXPECT_FALSE(engine.ChooseFile(u"Pick", u"Text|*.txt|All|*.*", 2, u"txt", u"/tmp", true, out));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7106u);
    EXPECT_EQ(engine.GetLastErrorStr(), "File not selected.");
    EXPECT_EQ(out, u"kept");
    ASSERT_EQ(prompts.choosers.size(), 1u);
    // Each bar becomes a NUL and two more NULs end the list, so 18 characters become 20. The
    // length is given because a string built from the pointer alone would stop after "Text".
    EXPECT_EQ(prompts.choosers[0].filter, std::u16string(u"Text\0*.txt\0All\0*.*\0\0", 20));
    EXPECT_EQ(prompts.choosers[0].filterIndex, 2u);
    EXPECT_EQ(prompts.choosers[0].title, u"Pick");
    EXPECT_EQ(prompts.choosers[0].initialFolder, u"/tmp");
    prompts.chosen = u"/tmp/chosen.txt";
    ASSERT_TRUE(engine.ChooseFile(u"Save", u"", 0, u"", u"", false, out));
    EXPECT_EQ(out, u"/tmp/chosen.txt");
    EXPECT_FALSE(prompts.choosers[1].open);
    // An empty filter stays empty and does not get the closing NULs.
    EXPECT_TRUE(prompts.choosers[1].filter.empty());
}

// Hosting is for the whole process and for good: the check runs in a child.
void RefuseEveryFileOperation() {
    RegistrySandbox sandbox;
    TSigner engine;
    // This function runs outside the fixture, so it has to choose the language itself before it
    // compares the error text.
    TResource::GetInstance()->SetLanguage(2);
    // The input exists and is valid base64 for "ABC", so neither a missing file nor a decoding
    // error can stand in for the refusal.
    TestSupport::WriteText(sandbox.Dir() / "in", "QUJD");
    const std::u16string in = U16(sandbox.Dir() / "in"), out = U16(sandbox.Dir() / "out");
    TSigner::SetHosted();
    ScriptedPrompts prompts;
    // With an answer ready, a chooser that did open would succeed, and the refusal would not be
    // counted.
    prompts.chosen = in;
    std::u16string text;
    qelcom::VARIANT variant;
    const std::function<bool()> operations[] = {
        [&] { return engine.ChooseFile(u"", u"", 0, u"", u"", true, text); },
        [&] { return engine.EncodeBase64File(in, text); },
        [&] { return engine.EncodeBase64FileToFile(in, out); },
        [&] { return engine.DecodeBase64File(in, text); },
        [&] { return engine.DecodeBase64FileToFile(in, out); },
        [&] { return engine.DecodeBase64FileToVariant(in, &variant); },
        [&] { return engine.GetHashFile(in, 0x8004, text); },
        [&] { return engine.GetHashEncodedFile(in, 0x8004, text); },
        [&] { return engine.SetSignPolicyFile(in); },
        [&] { return engine.Pkcs7SetFromFile(in); },
        [&] { return engine.Pkcs7SaveToFile(out); },
        [&] { return engine.VerifyFileToFile(in, u"", out, false); },
        [&] { return engine.VerifyFileToFile(in, in, u"", true); },
    };
    int refused = 0;
    // The operation runs first, and its error is read only if it returned false. Each operation
    // adds 1 just when the result, number and text are all as expected.
    for (const auto& operation : operations)
        refused += !operation() && engine.GetLastErrorNumber() == 7121 &&
                   engine.GetLastErrorStr() == "File operation not permitted.";
    const bool untouched = prompts.choosers.empty() && !std::filesystem::exists(sandbox.Dir() / "out");
    // A failed EXPECT in the child would not reach the parent's results, so the verdict travels as
    // the exit code: 0 needs every operation refused, no chooser opened and no output file
    // created.
    std::exit(refused == static_cast<int>(std::size(operations)) && untouched ? 0 : 1);
}

TEST(SignerUtilitiesHosted, EveryFileOperationIsRefused) {
    // The function must end in exit: a plain return would fail this check as well.
    EXPECT_EXIT(RefuseEveryFileOperation(), ::testing::ExitedWithCode(0), "");
}

} // namespace
