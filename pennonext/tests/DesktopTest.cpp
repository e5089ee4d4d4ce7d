// The desktop exports with a scripted file chooser: local files as
// contents, saving, stored data, file digests against sha256sum and
// sha1sum, and the time stamps of a signed file.
#include "ExtensionTestHome.h"

#include <pennonext/QelPennonExt.h>

#include "StoredSigner.h"

#include <platform/Prompts.h>
#include <tsa/PeerProcess.h>

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace PennonExtTest;
using namespace TestSupport;

namespace {

// Chooses `path` (none when empty) and keeps the request it was given.
class ScriptedChooser : public qelwin::PromptHandler {
public:
    ScriptedChooser() { m_previous = qelwin::SetPromptHandler(this); }
    ~ScriptedChooser() override { qelwin::SetPromptHandler(m_previous); }

    int MessageBox(const qelwin::MessageBoxRequest&) override { return 0; }
    bool ChooseFile(const qelwin::FileChooserRequest& request, std::u16string& path) override
    {
        requests.push_back(request);
        if (chosen.empty())
            return false;
        path = std::u16string(chosen.begin(), chosen.end());
        return true;
    }

    std::string chosen;
    std::vector<qelwin::FileChooserRequest> requests;

private:
    qelwin::PromptHandler* m_previous = nullptr;
};

// A literal with its inner zero characters.
template <size_t N>
std::u16string WithZeros(const char16_t (&text)[N])
{
    return std::u16string(text, N - 1);
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), ::toupper);
    return text;
}

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(ExtensionHome::Started().Status(), 0); }

    // The first word of a program's output.
    std::string Digest(const char* program, const std::string& path)
    {
        const std::string line = Output({program, path}, m_dir);
        return Upper(line.substr(0, line.find(' ')));
    }

    std::string Load(const std::string& path)
    {
        char* id = nullptr;
        EXPECT_EQ(OvkxContentLoadFile(path.c_str(), &id), 0) << path;
        return Taken(id);
    }

    TempDir m_dir;
    ScriptedChooser m_chooser;
};

} // namespace

TEST_F(DesktopTest, FileDigestsEqualTheCommandLineTools)
{
    WriteText(m_dir / "data.bin", std::string("digest me\n") + std::string(5000, 'x'));
    m_chooser.chosen = m_dir / "data.bin";
    char* values = nullptr;
    ASSERT_EQ(OvkxGetFileHash("SHA-256;SHA-1", "data.bin", "Pick a file", &values), 0);
    EXPECT_EQ(Taken(values), Digest("sha256sum", m_dir / "data.bin") + ";" + Digest("sha1sum", m_dir / "data.bin"));
    ASSERT_EQ(m_chooser.requests.size(), 1u);
    EXPECT_TRUE(m_chooser.requests[0].open);
    EXPECT_EQ(m_chooser.requests[0].title, u"Pick a file");
    values = nullptr;
    EXPECT_EQ(OvkxGetFileHash("sha-256", "data.bin", "Pick", &values), OVKX_E_HASH_ALGORITHM);
    EXPECT_EQ(OvkxGetFileHash("SHA-256;;SHA-1", "data.bin", "Pick", &values), OVKX_E_HASH_ALGORITHM);
    ASSERT_EQ(OvkxGetFileHash("SHA-512;", "data.bin", "Pick", &values), 0);
    EXPECT_EQ(Taken(values), Digest("sha512sum", m_dir / "data.bin"));
    m_chooser.chosen.clear();
    values = nullptr;
    EXPECT_EQ(OvkxGetFileHash("SHA-256", "data.bin", "Pick", &values), OVKX_E_NO_FILE_CHOSEN);
    EXPECT_EQ(values, nullptr);
}

TEST_F(DesktopTest, SavingWritesTheBytesWhereTheUserChose)
{
    const std::string bytes = std::string("%PDF-1.4\n") + std::string(1, '\0') + "\xff\x01 rest";
    WriteText(m_dir / "a.pdf", bytes);
    const std::string id = Load(m_dir / "a.pdf");
    char* data = nullptr;
    ASSERT_EQ(OvkxGetSignature(id.c_str(), &data), 0);
    const std::string stored = Taken(data);
    EXPECT_EQ(Unbase64(stored), Bytes(bytes.begin(), bytes.end()));

    m_chooser.chosen = m_dir / "saved.pdf";
    ASSERT_EQ(OvkxSaveToDisk(id.c_str(), "Invoice.pdf", "Save the invoice"), 0);
    Output({"cmp", m_dir / "a.pdf", m_dir / "saved.pdf"}, m_dir);
    ASSERT_EQ(m_chooser.requests.size(), 1u);
    const qelwin::FileChooserRequest& request = m_chooser.requests[0];
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.title, u"Save the invoice");
    EXPECT_EQ(request.filter, WithZeros(u"PDF Files (*.pdf)\0*.pdf\0All Files (*.*)\0*.*\0"));
    // Data saves the same way; a name without extension has an empty one.
    m_chooser.chosen = m_dir / "plain";
    ASSERT_EQ(OvkxSaveToDisk(stored.c_str(), "notes", "Save"), 0);
    Output({"cmp", m_dir / "a.pdf", m_dir / "plain"}, m_dir);
    EXPECT_EQ(m_chooser.requests[1].filter, WithZeros(u" Files (*.)\0*.\0All Files (*.*)\0*.*\0"));

    m_chooser.chosen.clear();
    EXPECT_EQ(OvkxSaveToDisk(id.c_str(), "Invoice.pdf", "Save"), OVKX_E_NO_FILE_CHOSEN);
    EXPECT_EQ(OvkxSaveToDisk("OVKX_999999", "Invoice.pdf", "Save"), OVKX_E_CONTENT_NOT_FOUND);
    EXPECT_EQ(OvkxSaveToDisk(nullptr, "Invoice.pdf", "Save"), OVKX_E_INVALID_ARGUMENT);
    // Armour with nothing inside is refused, before any dialog, and nothing is written.
    m_chooser.chosen = m_dir / "armour.pdf";
    const size_t asked = m_chooser.requests.size();
    EXPECT_EQ(OvkxSaveToDisk("-----BEGIN PDF-----\n-----END PDF-----\n", "Invoice.pdf", "Save"), OVKX_E_BASE64);
    EXPECT_EQ(m_chooser.requests.size(), asked);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "armour.pdf"));
    EXPECT_EQ(OvkxGetSignature("OVKX_999999", &data), OVKX_E_CONTENT_NOT_FOUND);
    EXPECT_EQ(OvkxContentLoadFile((m_dir / "missing.pdf").c_str(), &data), OVKX_E_FILE_READ);
}

TEST_F(DesktopTest, TimeStampsOfAFileWithoutAnyAreEmpty)
{
    // A CMS signature without time stamps, made by openssl.
    ASSERT_TRUE(GenerateKey(m_dir, "P-384", "key"));
    ASSERT_TRUE(OpenSsl(m_dir, {"req", "-new", "-x509", "-key", "key.pem", "-subj", "/CN=No Stamps", "-out",
                                "cert.pem"}));
    WriteText(m_dir / "doc.txt", "signed text");
    ASSERT_TRUE(OpenSsl(m_dir, {"cms", "-sign", "-binary", "-in", "doc.txt", "-signer", "cert.pem", "-inkey",
                                "key.pem", "-outform", "DER", "-nodetach", "-out", "doc.p7m"}));
    m_chooser.chosen = m_dir / "doc.p7m";
    char* values = nullptr;
    ASSERT_EQ(OvkxTimeStampGetValuesFromSignedFile(7, "doc.p7m", "Pick", &values), 0);
    EXPECT_EQ(Taken(values), "") << "the type is checked only at a time stamp";
    m_chooser.chosen.clear();
    values = nullptr;
    EXPECT_EQ(OvkxTimeStampGetValuesFromSignedFile(1, "doc.p7m", "Pick", &values), OVKX_E_NO_FILE_CHOSEN);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(OvkxTimeStampGetValuesFromSignedFile(1, "doc.p7m", "Pick", nullptr), OVKX_E_INVALID_ARGUMENT);
}

namespace {

// The first time-stamp token of a DER CMS file, as openssl shows it.
std::string TokenText(const TempDir& dir, const std::string& file)
{
    const std::string script =
        "import subprocess, sys\n"
        "path = sys.argv[1]\n"
        "lines = subprocess.run(['openssl', 'asn1parse', '-inform', 'DER', '-in', path], check=True,\n"
        "                       capture_output=True, text=True).stdout.splitlines()\n"
        "at = next(i for i, l in enumerate(lines) if 'id-smime-aa-timeStampToken' in l)\n"
        "line = next(l for l in lines[at + 1:] if 'SEQUENCE' in l)\n"
        "offset = int(line.split(':')[0])\n"
        "hl = int(line.split('hl=')[1].split()[0])\n"
        "length = int(line.split(' l=')[1].split()[0])\n"
        "data = open(path, 'rb').read()[offset:offset + hl + length]\n"
        "open(sys.argv[2], 'wb').write(data)\n";
    WriteText(dir / "token.py", script);
    Output({"python3", dir / "token.py", dir / file, dir / "token.der"}, dir);
    return Output({"openssl", "ts", "-reply", "-token_in", "-in", dir / "token.der", "-text"}, dir);
}

// The value after "<label>: " in openssl's text.
std::string Field(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label + ": ");
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + label.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
}

std::string Number(std::string hex)
{
    if (hex.rfind("0x", 0) == 0)
        hex.erase(0, 2);
    hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size() - 1));
    return Upper(hex);
}

// The client signing library that the extension loaded, its time-stamp
// client pointed at the test authority (the extension leaves it as it is).
class StampingLibrary {
public:
    StampingLibrary()
        : m_tsa({"python3", QelTesting::TsaServerScript(), QelTesting::TsaPkiDirectory()},
                QelTesting::TsaPkiDirectory())
    {
        m_library = dlopen(QEL_PENNON_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        if (m_library == nullptr)
            return;
        using SetOptions = int32_t (*)(const TimeStampOptions*);
        auto setOptions = Function<SetOptions>("OvkSetTimeStampOptions");
        const std::string url = "http://127.0.0.1:" + std::to_string(m_tsa.Port()) + "/tsa";
        const std::u16string tsaUrl(url.begin(), url.end());
        TimeStampOptions options{};
        options.clientKind = 1;
        options.tsaUrl = tsaUrl.c_str();
        options.hashAlgorithm = 3;
        m_ready = setOptions != nullptr && setOptions(&options) == 0;
    }
    ~StampingLibrary()
    {
        if (m_library != nullptr)
            dlclose(m_library);
    }
    StampingLibrary(const StampingLibrary&) = delete;
    StampingLibrary& operator=(const StampingLibrary&) = delete;

    bool Ready() const { return m_ready; }
    template <typename F>
    F Function(const char* name) const
    {
        return reinterpret_cast<F>(dlsym(m_library, name));
    }

private:
    QelTesting::PeerProcess m_tsa;
    void* m_library = nullptr;
    bool m_ready = false;
};

// The CMS signature of a PDF file's last signature, as DER without the
// zero bytes that fill its Contents.
void WriteLastPdfSignature(const TempDir& dir, const std::string& pdf, const std::string& der)
{
    const std::string script =
        "import re, sys\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "cms = bytes.fromhex(re.findall(rb'/Contents\\s*<([0-9A-Fa-f]+)>', data)[-1].decode())\n"
        "n = cms[1]\n"
        "end = 2 + (n & 0x7f) + int.from_bytes(cms[2:2 + (n & 0x7f)], 'big') if n & 0x80 else 2 + n\n"
        "open(sys.argv[2], 'wb').write(cms[:end])\n";
    WriteText(dir / "signature.py", script);
    Output({"python3", dir / "signature.py", dir / pdf, dir / der}, dir);
}

} // namespace

// A signer in the user's key store and the signing library's time-stamp
// client at the test authority.
class StampingTest : public DesktopTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.Ready());
        int32_t count = 0;
        ASSERT_EQ(OvkxCertificateLoadUserKeyStore(0, &count, 1), 0);
        ASSERT_EQ(OvkxSignerSetCertificate(m_signer.Pem().c_str()), 0);
    }

    StampingLibrary m_library;
    StoredSigner m_signer;
};

TEST_F(StampingTest, TimeStampValuesEqualOpenSslsOnItsToken)
{
    char* signature = nullptr;
    // CAdES profile 2 carries a signature time stamp.
    ASSERT_EQ(OvkxCadesSign(Base64(Bytes{'s', 't', 'a', 'm', 'p'}).c_str(), 2, &signature), 0);
    WriteFile(m_dir / "stamped.p7m", Unbase64(Taken(signature)));

    const std::string token = TokenText(m_dir, "stamped.p7m");
    m_chooser.chosen = m_dir / "stamped.p7m";
    char* values = nullptr;
    ASSERT_EQ(OvkxTimeStampGetValuesFromSignedFile(1, "stamped.p7m", "Pick", &values), 0);
    const std::string serial = Taken(values);
    ASSERT_FALSE(Field(token, "Serial number").empty()) << token;
    EXPECT_EQ(Number(serial), Number(Field(token, "Serial number"))) << token;
    ASSERT_EQ(OvkxTimeStampGetValuesFromSignedFile(3, "stamped.p7m", "Pick", &values), 0);
    EXPECT_EQ(Taken(values), Field(token, "Policy OID")) << token;
}

TEST_F(StampingTest, TimeStampValuesOfAPdfEqualOpenSslsOnItsToken)
{
    // A PAdES-BES signature of a one-page file, then its signature time
    // stamp from the signing library.
    char* out = nullptr;
    ASSERT_EQ(OvkxPadesSign(Load(OnePagePdf(m_dir, "a.pdf")).c_str(), 0, &out), 0);
    const std::string id = Taken(out);
    ASSERT_EQ(OvkxGetSignature(id.c_str(), &out), 0);
    const std::string signedPdf = Taken(out);
    using TimeStampPades = int32_t (*)(const char*, char**);
    using FreeBuffer = void (*)(void*);
    auto timeStamp = m_library.Function<TimeStampPades>("OvkTimeStampPades");
    auto freeBuffer = m_library.Function<FreeBuffer>("OvkFreeBuffer");
    ASSERT_TRUE(timeStamp != nullptr && freeBuffer != nullptr);
    char* stamped = nullptr;
    ASSERT_EQ(timeStamp(signedPdf.c_str(), &stamped), 0);
    WriteFile(m_dir / "stamped.pdf", Unbase64(stamped));
    freeBuffer(stamped);

    WriteLastPdfSignature(m_dir, "stamped.pdf", "signature.der");
    const std::string token = TokenText(m_dir, "signature.der");
    ASSERT_FALSE(Field(token, "Serial number").empty()) << token;
    m_chooser.chosen = m_dir / "stamped.pdf";
    char* values = nullptr;
    // Reading the document's time stamps writes nothing to the current folder.
    TempDir current;
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(current.Path().c_str()), 0);
    const int32_t status = OvkxTimeStampGetValuesFromSignedFile(1, "stamped.pdf", "Pick", &values);
    ASSERT_EQ(chdir(previous.c_str()), 0);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::is_empty(current.Path()));
    EXPECT_EQ(Number(Taken(values)), Number(Field(token, "Serial number"))) << token;
    ASSERT_EQ(OvkxTimeStampGetValuesFromSignedFile(3, "stamped.pdf", "Pick", &values), 0);
    EXPECT_EQ(Taken(values), Field(token, "Policy OID")) << token;
    // The signed file without its time stamp has none.
    WriteFile(m_dir / "unstamped.pdf", Unbase64(signedPdf));
    m_chooser.chosen = m_dir / "unstamped.pdf";
    ASSERT_EQ(OvkxTimeStampGetValuesFromSignedFile(1, "unstamped.pdf", "Pick", &values), 0);
    EXPECT_EQ(Taken(values), "");
}
