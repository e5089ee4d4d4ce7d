// Files encrypted by qpdf with the standard security handler: opened with
// the empty user password, read as qpdf decrypts them, and updated so that
// qpdf reads the encrypted update back.
#include "PDFTestFile.h"
#include "QpdfCompare.h"

#include "pdfcore/CryptCipher.h"
#include "pdfcore/CryptHash.h"
#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFString.h"

#include <gtest/gtest.h>

#include <memory>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

std::string Text(const PDFBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The document belongs to the returned file, so the file must be kept for as long as the PDFDoc is
// used. A failed open leaves as an exception, which OpenFailure relies on.
std::unique_ptr<PDFFile> Open(const std::string& bytes)
{
    PDFCoreInitialize();
    auto file = std::make_unique<PDFFile>();
    file->OpenBuffer(PDFBytes(bytes.begin(), bytes.end()));
    return file;
}

// Leaves encrypted.pdf in the directory besides returning its bytes, because the comparison with
// qpdf needs the path. A second call with the same directory overwrites both files.
std::string Encrypt(const ScratchDir& dir, const std::string& user, const std::vector<std::string>& options)
{
    WriteBytes(dir.File("plain.pdf"), OnePagePDF("BT /F1 24 Tf 72 720 Td (Secret) Tj ET\n", false));
    // Options of the whole file stand before the encryption's own.
    std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto"};
    // The rfind from position 0 tests for a prefix. The two loops split the options: {"128",
    // "--use-aes=y", "--object-streams=generate"} puts the last one before --encrypt and the other
    // two after the passwords.
    for (const std::string& option : options)
        if (option.rfind("--object-streams", 0) == 0)
            argv.push_back(option);
    argv.insert(argv.end(), {"--encrypt", user, "owner"});
    for (const std::string& option : options)
        if (option.rfind("--object-streams", 0) != 0)
            argv.push_back(option);
    // The "--" ends the encryption options. Without it qpdf would take the file names for more of
    // them.
    argv.insert(argv.end(), {"--", dir.File("plain.pdf"), dir.File("encrypted.pdf")});
    ToolRun run = RunTool(argv);
    EXPECT_EQ(run.status, 0) << run.output;
    return ReadBytes(dir.File("encrypted.pdf"));
}

// The options start with the key length, which qpdf expects directly after the two passwords.
struct EncryptionCase {
    const char* name;
    std::vector<std::string> options;
};

const EncryptionCase kReadable[] = {
    {"RC4 40-bit", {"40"}},
    {"RC4 128-bit", {"128", "--use-aes=n"}},
    {"AESV2", {"128", "--use-aes=y"}},
    {"AESV2 with object streams", {"128", "--use-aes=y", "--object-streams=generate"}},
};

// Each case goes through three stages: read and compare with qpdf, append an update with a new
// string, then reopen the result and compare again. A fatal assertion ends the whole test, so the
// cases after it do not run.
TEST(PDFEncrypt, OpensWithTheEmptyUserPasswordAndReadsAsQpdf)
{
    for (const EncryptionCase& c : kReadable) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string bytes = Encrypt(dir, "", c.options);
        auto file = Open(bytes);
        PDFDoc& doc = *file->GetDoc();
        ASSERT_TRUE(doc.IsEncrypted());
        QpdfComparison compared = CompareWithQpdf(doc, dir.File("encrypted.pdf"));
        EXPECT_EQ(compared.qpdfFailure, "");
        // Without this a comparison that looked at no streams would pass with no differences.
        EXPECT_GE(compared.streams, 1);
        for (const std::string& difference : compared.differences)
            ADD_FAILURE() << difference;

        // A string written into the update is encrypted the file's way.
        auto* lang = new PDFLiteralString();
        lang->SetASCIIString(L"en-GB");
        doc.GetRoot(-1)->SetDictEntry(L"Lang", lang, true);
        // The search starts at the length of the opened bytes, so it looks only at what the update
        // added behind them.
        const std::string saved = Text(file->WriteBuffer());
        EXPECT_EQ(saved.find("(en-GB)", bytes.size()), std::string::npos) << "the string is not written in clear";
        WriteBytes(dir.File("saved.pdf"), saved);
        ToolRun check = RunTool({"qpdf", "--check", dir.File("saved.pdf")});
        EXPECT_EQ(check.status, 0) << check.output;
        auto reopened = Open(saved);
        QpdfComparison again = CompareWithQpdf(*reopened->GetDoc(), dir.File("saved.pdf"));
        EXPECT_EQ(again.qpdfFailure, "");
        for (const std::string& difference : again.differences)
            ADD_FAILURE() << "after the update: " << difference;
        // The cast gives null both when Lang is missing and when it is no string, and the
        // assertion stops before the pointer is used.
        auto* read = dynamic_cast<PDFString*>(reopened->GetDoc()->GetRoot(-1)->GetEntry(L"Lang"));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetText(), L"en-GB");
    }
}

// The text and inner code of a failed open.
std::pair<std::wstring, int32_t> OpenFailure(const std::string& bytes)
{
    try {
        // A file that does open is destroyed at once, as its owner is not kept.
        Open(bytes);
    } catch (const PDFException& e) {
        // The outer exception has the same text for every failed open, so the cause has to be
        // taken from the inner one. Its text and code are copied into the pair before the handler
        // ends and the exception goes away.
        auto* inner = dynamic_cast<const PDFException*>(e.GetInnerException());
        EXPECT_EQ(e.GetText(), L"PDFDoc ctor failed.");
        if (inner != nullptr)
            return {inner->GetText(), inner->GetErrCode()};
    }
    return {L"opened", 0};
}

// The first file has an empty user password and is still refused, so the revision alone decides
// there. The other two use a supported cipher and fail only for the password, with the same code
// for AES and RC4.
TEST(PDFEncrypt, RevisionSixAndAUserPasswordAreRefused)
{
    ScratchDir dir;
    EXPECT_EQ(OpenFailure(Encrypt(dir, "", {"256"})),
              std::make_pair(std::wstring(L"Unsupported revision of standard security handler"), 3));
    EXPECT_EQ(OpenFailure(Encrypt(dir, "user", {"128", "--use-aes=y"})),
              std::make_pair(std::wstring(L"User password is required before the document can be opened"), 13));
    EXPECT_EQ(OpenFailure(Encrypt(dir, "user", {"40"})),
              std::make_pair(std::wstring(L"User password is required before the document can be opened"), 13));
}

TEST(EngineCrypto, CiphersAndDigestsMatchKnownValues)
{
    // The classic "Key"/"Plaintext" vector: RC4 comes from the legacy
    // provider, with the key length set from the key.
    const PDFBytes key = {'K', 'e', 'y'};
    const std::string plain = "Plaintext";
    const PDFBytes cipher = RC4(key).Encrypt(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    const PDFBytes expected = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
    EXPECT_EQ(cipher, expected);
    // RC4 is its own inverse only when the key stream starts from the beginning, so decrypting
    // uses a new object instead of the one that encrypted.
    EXPECT_EQ(Text(RC4(key).Decrypt(cipher)), plain);

    const PDFBytes aesKey(24, 7);
    const PDFBytes iv(16, 9);
    const PDFBytes data(37, 'x');
    // The 24 key bytes match the 192 bits. The 37 data bytes fill two blocks of 16 and 5 bytes of
    // a third, so 11 bytes of padding bring the result to 48.
    const PDFBytes sealed = AES(192, 0, aesKey, iv).Encrypt(data);
    EXPECT_EQ(sealed.size(), 48u) << "PKCS#7 padding fills the last block";
    EXPECT_EQ(AES(192, 0, aesKey, iv).Decrypt(sealed), data);
    const PDFBytes stream = AES(192, 2, aesKey, iv).Encrypt(data);
    EXPECT_EQ(stream.size(), data.size()) << "CFB needs no padding";

    struct Refusal {
        int bits;
        int mode;
        int32_t code;
    };
    // The third case is wrong in both size and mode and gives 3, so the mode is judged before the
    // size. The key always has bits / 8 bytes, which keeps a mismatch between key and size from
    // being the cause.
    for (const Refusal& r : {Refusal{80, 0, 17}, Refusal{128, 4, 3}, Refusal{80, 4, 3}}) {
        try {
            AES(r.bits, r.mode, PDFBytes(static_cast<size_t>(r.bits / 8), 1), iv);
            ADD_FAILURE() << r.bits << " " << r.mode;
        } catch (const PDFException& e) {
            EXPECT_EQ(e.GetErrCode(), r.code);
        }
    }
    try {
        // 20 bytes are one block and a quarter, so the error comes at the end of the data and not
        // from the constructor.
        AES(128, 0, PDFBytes(16, 1), iv).Decrypt(PDFBytes(20, 0));
        ADD_FAILURE() << "a partial block decrypted";
    } catch (const PDFException& e) {
        EXPECT_EQ(e.GetText(), L"Error finalizing cipher");
    }

    CryptHash md5(CryptHash::MD5);
    md5.Update(PDFBytes{'x'});
    PDFBytes digest;
    md5.Finish(digest);
    md5.Reset();
    md5.Update(PDFBytes{'a', 'b', 'c'});
    // The vector still holds the digest of "x". The comparison with 16 bytes therefore also shows
    // that Finish replaces the content instead of appending to it.
    md5.Finish(digest);
    const PDFBytes abc = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                          0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(digest, abc) << "after Reset only what follows counts";
}

} // namespace
