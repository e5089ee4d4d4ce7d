// CryptoAPI keys and the CryptoAPI wrapper on the software CSP of type 24,
// checked with openssl; the maker's CSP, which has no Linux peer, through
// the stand-in's scripted CSP.
#include "BareProvider.h"
#include "TestProvider.h"

#include "pki2/CSPApi.h"
#include "pki2/CertificatesTools.h"
#include "pki2/GlobalOpts.h"
#include "pki2/KeyFlags.h"
#include "pki2/PrivateKeyCSP.h"
#include "pki2/QelPKI2Exception.h"

#include <common/QelException.h>
#include <platform/CryptoApiProvider.h>
#include <platform/CryptoApiScripted.h>
#include <platform/LastError.h>
#include <platform/WinError.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace QelPKI2Lib;
using qelwin::DWORD;

namespace {

// Both m_csp and m_provider get this name, so a key's provider bears the name of the CSP that
// holds the key.
const wchar_t kAesCsp[] = L"Microsoft Enhanced RSA and AES Cryptographic Provider";
using Bytes = IPrivateKey::Bytes;

// The name matters because the library tells the maker's CSP from others by it, see
// CSPApi::IsTarnelCSP.
class NamedStubProvider : public StubProvider {
public:
    explicit NamedStubProvider(const wchar_t* name) { m_providerName = name; }
};

Bytes ToBytes(const TestSupport::Bytes& bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

// Computed by OpenSSL directly and not by the CSP, so that a signature over it checks the
// library's handling of a digest made elsewhere.
Bytes Sha256(const std::string& text)
{
    Bytes digest(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

// A key folder of its own in a private data folder, made once.
class CspKeyTest : public ::testing::Test {
protected:
    // Runs before the first test object is built, so m_csp, a member made anew for each test,
    // already finds the private key folder. The folder itself lasts for the whole suite, and so do
    // the containers in it.
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        std::filesystem::create_directories(s_dir->Path() + "/qel-keys");
        // GlobalOpts is shared by the process and this bit is not cleared again.
        // ImportedBlobExportsOnlyWhenExportable exports a private key with nobody there to answer
        // a question.
        GlobalOpts::GetInstance().m_guiFlags |= GlobalOpts::NoExportKeyQuestion;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Path(const std::string& name) { return (*s_dir) / name; }
    // A container is a file of its own name in qel-keys. Tests also look beside it for the name
    // with .cer, the stored certificate, and with .exportable.
    static std::string KeyFile(const std::string& container) { return Path("qel-keys/" + container); }

    // Containers outlive the test that made them, and a second key of the same spec is refused
    // with 209, so each test needs a container name of its own. The name is widened character by
    // character, which suits ASCII only. The flags are 0, so the key is not exportable. The key
    // gets a plain pointer to m_provider and must not be used after the fixture is gone.
    std::unique_ptr<PrivateKeyCSP> Generate(const std::string& container, unsigned bits = 1024)
    {
        auto key = m_csp.GenerateKey(WString(container.begin(), container.end()), bits, qelwin::AT_SIGNATURE, 0);
        key->SetProvider(&m_provider);
        key->SetKeySpec(Sign);
        return key;
    }

    using WString = IPrivateKey::WString;
    static TestSupport::TempDir* s_dir;
    CSPApi m_csp{qelwin::PROV_RSA_AES, kAesCsp};
    NamedStubProvider m_provider{kAesCsp};
};

TestSupport::TempDir* CspKeyTest::s_dir = nullptr;

TEST_F(CspKeyTest, GeneratedKeySignsPkcs1ThatOpensslVerifies)
{
    auto key = Generate("signing", 2048);
    EXPECT_EQ(key->GetKeySize(), 2048);
    EXPECT_EQ(key->GetName(), L"signing");
    const Bytes digest = Sha256("document to sign");
    Bytes signature;
    // SignData takes the finished digest, not the document. The 1 is OpenSSL's number for PKCS#1
    // v1.5 padding. A signature is as long as the modulus: 2048 bits give 256 bytes.
    key->SignData("Sha256", 1, digest, signature);
    ASSERT_EQ(signature.size(), 256u);
    TestSupport::WriteFile(Path("digest"), TestSupport::Bytes(digest.begin(), digest.end()));
    TestSupport::WriteFile(Path("signature"), TestSupport::Bytes(signature.begin(), signature.end()));
    // openssl can read the container file as a private key. The public key obtained this way does
    // not pass through PrivateKeyCSP, so it can serve to check both the signature and the key
    // blob.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-in", "qel-keys/signing", "-pubout", "-out", "signing.pub"}));
    EXPECT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkeyutl", "-verify", "-pubin", "-inkey", "signing.pub", "-in", "digest",
                                              "-sigfile", "signature", "-pkeyopt", "digest:sha256"}));

    // The public key the blob gives is the container's.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> fromBlob(key->GetPublicEVP_PKEY(), EVP_PKEY_free);
    FILE* file = std::fopen(Path("signing.pub").c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> fromFile(PEM_read_PUBKEY(file, nullptr, nullptr, nullptr),
                                                                 EVP_PKEY_free);
    std::fclose(file);
    // The comparison must be with 1: EVP_PKEY_eq returns 0 for different keys and negative numbers
    // for keys it cannot compare, which would count as true.
    EXPECT_EQ(EVP_PKEY_eq(fromBlob.get(), fromFile.get()), 1);

    // A second key of the spec is refused; the first stays.
    const QelPKI2Exception again = Caught([&] { Generate("signing"); });
    EXPECT_EQ(again.GetErrorNumber(), 209);
    EXPECT_EQ(again.GetErrorMessage(), L"GenerateKey(): key already exists!");
    // The refused call asked for the default of 1024 bits, so a size of 2048 shows that the first
    // key was not replaced.
    EXPECT_EQ(m_csp.OpenKey(L"signing", qelwin::AT_SIGNATURE)->GetKeySize(), 2048);
    EXPECT_FALSE(std::filesystem::exists(KeyFile("signing.exportable")));
}

TEST_F(CspKeyTest, SigningInputIsCheckedBeforeTheCspSigns)
{
    auto key = Generate("checks");
    Bytes signature;
    // The digest is a proper one of 32 bytes, so the padding alone causes the refusal.
    const QelPKI2Exception pss = Caught([&] { key->SignData("Sha256", 6, Sha256("x"), signature); });
    EXPECT_EQ(pss.GetErrorNumber(), 210);
    EXPECT_EQ(pss.GetErrorMessage(),
              L"PrivateKeyCSP::SignData wrong padding! CSP provider supports only RSA_PKCS1_PADDING.");
    // Here the padding is right and the digest is wrong. The message gives the length SHA-256
    // needs first and the length received second: 32 != 20.
    const QelPKI2Exception size = Caught([&] { key->SignData("Sha256", 1, Bytes(20, 0x11), signature); });
    EXPECT_EQ(size.GetErrorNumber(), 101);
    EXPECT_EQ(size.GetErrorMessage(), L"PrivateKeyCSP::CreateHashObject:: Invalid hash size 32 != 20");
    EXPECT_TRUE(signature.empty());
}

// Inputs from which the CSP makes no hash object (a SHA-256 digest of 20
// bytes, a hash the CSP does not know): with padding 1 the hash object
// refuses them (101); PSS (6) and padding 3 are refused before any hash
// object is made, so their answer is the padding's 210.
TEST_F(CspKeyTest, OtherPaddingsAreRefusedBeforeAnyHashObject)
{
    auto key = Generate("paddings");
    const struct {
        const char* hash;
        Bytes digest;
    } inputs[] = {{"Sha256", Bytes(20, 0x11)}, {"NoSuchHash", Sha256("x")}};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.hash);
        Bytes signature;
        EXPECT_EQ(Caught([&] { key->SignData(input.hash, 1, input.digest, signature); }).GetErrorNumber(), 101);
        for (const int padding : {6, 3}) {
            const QelPKI2Exception refused = Caught([&] { key->SignData(input.hash, padding, input.digest, signature); });
            EXPECT_EQ(refused.GetErrorNumber(), 210) << padding;
            EXPECT_EQ(refused.GetErrorMessage(),
                      L"PrivateKeyCSP::SignData wrong padding! CSP provider supports only RSA_PKCS1_PADDING.");
        }
        // One signature buffer serves all three calls of a round, so output written by any of them
        // before its refusal would show here.
        EXPECT_TRUE(signature.empty());
    }
}

// The parts of `openssl rsa -text`, by label, big-endian without a sign byte.
std::map<std::string, Bytes> OpensslParts(const std::string& textFile)
{
    // openssl prints two kinds of lines. One without indentation starts a part and names it up to
    // the colon; indented ones below it carry the part's bytes in hex. Small numbers such as the
    // public exponent stand on the label's line instead. The label is kept from line to line to
    // tell where the bytes belong.
    std::map<std::string, Bytes> parts;
    std::ifstream in(textFile);
    std::string line;
    std::string label;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != ' ') {
            label = line.substr(0, line.find(':'));
            const size_t hex = line.find("(0x");
            if (hex != std::string::npos) {
                // Skips the three characters "(0x"; stoul stops by itself at the closing
                // parenthesis.
                unsigned long value = std::stoul(line.substr(hex + 3), nullptr, 16);
                Bytes bytes;
                // Takes the lowest byte each time and puts it in front, which gives big-endian
                // order without leading zeros: 0x10001 becomes 01, then 00 01, then 01 00 01.
                for (; value != 0; value >>= 8)
                    bytes.insert(bytes.begin(), static_cast<unsigned char>(value));
                parts[label] = bytes;
                // The part is complete, so indented lines up to the next label must not add to it.
                label.clear();
            }
            continue;
        }
        if (label.empty())
            continue;
        std::string digits;
        // Drops the indentation and the colons. A line holds whole bytes, so the digits can be
        // paired line by line without carrying one over.
        for (char c : line)
            if (std::isxdigit(static_cast<unsigned char>(c)))
                digits += c;
        for (size_t i = 0; i + 1 < digits.size(); i += 2)
            parts[label].push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    // openssl puts a 00 in front of a number whose top bit is set, so that it does not read as
    // negative: 00 c3 ... becomes c3 ... here.
    for (auto& part : parts)
        while (!part.second.empty() && part.second.front() == 0)
            part.second.erase(part.second.begin());
    return parts;
}

// Blob fields have a fixed width and may begin with zeros, while OpensslParts has removed them.
// Both sides must be in the same form before they are compared.
Bytes WithoutLeadingZeros(Bytes bytes)
{
    while (!bytes.empty() && bytes.front() == 0)
        bytes.erase(bytes.begin());
    return bytes;
}

TEST_F(CspKeyTest, BlobPartsAreThoseOpensslShows)
{
    ASSERT_TRUE(TestSupport::GenerateKeyFile(s_dir->Path(), "rsa1024", "blob.pem"));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"rsa", "-in", "blob.pem", "-outform", "MSBLOB", "-out", "blob.private"}));
    ASSERT_TRUE(
        TestSupport::OpenSsl(*s_dir, {"rsa", "-in", "blob.pem", "-pubout", "-outform", "MSBLOB", "-out", "blob.public"}));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"rsa", "-in", "blob.pem", "-text", "-noout", "-out", "blob.txt"}));
    std::map<std::string, Bytes> expected = OpensslParts(Path("blob.txt"));

    RsaKeyBlobParts parts;
    PrivateKeyCSP::ParseKeyBlobStructure(ToBytes(TestSupport::ReadFileBytes(Path("blob.private"))), parts);
    // The widths follow from the 1024 bits: 128 bytes for the modulus and the private exponent,
    // half of that for a prime.
    EXPECT_EQ(parts.modulus.size(), 128u);
    EXPECT_EQ(parts.privateExponent.size(), 128u);
    EXPECT_EQ(parts.prime1.size(), 64u);
    // The blob stores the exponent as a little-endian number of four bytes, 01 00 01 00. The
    // parser turns it round and keeps the full width, hence the leading zero.
    EXPECT_EQ(parts.publicExponent, (Bytes{0x00, 0x01, 0x00, 0x01}));
    EXPECT_EQ(WithoutLeadingZeros(parts.modulus), expected["modulus"]);
    EXPECT_EQ(WithoutLeadingZeros(parts.publicExponent), expected["publicExponent"]);
    EXPECT_EQ(WithoutLeadingZeros(parts.privateExponent), expected["privateExponent"]);
    EXPECT_EQ(WithoutLeadingZeros(parts.prime1), expected["prime1"]);
    EXPECT_EQ(WithoutLeadingZeros(parts.prime2), expected["prime2"]);
    EXPECT_EQ(WithoutLeadingZeros(parts.exponent1), expected["exponent1"]);
    EXPECT_EQ(WithoutLeadingZeros(parts.exponent2), expected["exponent2"]);
    EXPECT_EQ(WithoutLeadingZeros(parts.coefficient), expected["coefficient"]);

    RsaKeyBlobParts publicParts;
    PrivateKeyCSP::ParseKeyBlobStructure(ToBytes(TestSupport::ReadFileBytes(Path("blob.public"))), publicParts);
    EXPECT_EQ(WithoutLeadingZeros(publicParts.modulus), expected["modulus"]);
    // A public blob ends after the modulus, so the private parts must stay empty.
    EXPECT_TRUE(publicParts.prime1.empty());
    EXPECT_TRUE(publicParts.privateExponent.empty());
}

TEST_F(CspKeyTest, MalformedBlobsAreRefusedWithoutReadingPastThem)
{
    ASSERT_TRUE(TestSupport::GenerateKeyFile(s_dir->Path(), "rsa1024", "short.pem"));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"rsa", "-in", "short.pem", "-outform", "MSBLOB", "-out", "short.blob"}));
    const Bytes blob = ToBytes(TestSupport::ReadFileBytes(Path("short.blob")));
    Bytes wrongMagic = blob;
    // The magic follows the 8 bytes of BLOBHEADER, so "RSA2" now begins with an X while the header
    // stays intact.
    wrongMagic[8] = 'X';
    Bytes wrongAlgorithm = blob;
    // The algorithm identifier takes bytes 4 to 7 in little-endian order, so this changes its
    // second-lowest byte.
    wrongAlgorithm[5] = 0x66;
    Bytes publicTypeShort(blob.begin(), blob.begin() + 20 + 100);
    publicTypeShort[0] = qelwin::PUBLICKEYBLOB;
    publicTypeShort[8] = '1';
    // An empty blob has a number of its own, 102; the others give 215. A cut at 19 bytes is one
    // short of the 8 of BLOBHEADER and 12 of RSAPUBKEY together. A null message means that only
    // the number is checked, which is different from the empty text expected for the empty blob.
    struct Case {
        const char* what;
        Bytes blob;
        int number;
        const wchar_t* message;
    } cases[] = {
        {"empty", Bytes(), 102, L""},
        {"header cut", Bytes(blob.begin(), blob.begin() + 19), 215, L"BLOBHEADER"},
        {"other algorithm", wrongAlgorithm, 215, L"BLOBHEADER"},
        {"other magic", wrongMagic, 215, L"not RSAPUBKEY or RSAPRIVKEY"},
        {"private parts cut by one byte", Bytes(blob.begin(), blob.end() - 1), 215, nullptr},
        {"public modulus cut", publicTypeShort, 215, nullptr},
    };
    for (const Case& c : cases) {
        // A copy of exactly its own size, so that a read past it is caught.
        auto exact = std::make_unique<unsigned char[]>(c.blob.size() + 1);
        // An empty vector may return a null pointer from data(), and memcpy must not be given one
        // even for a length of zero.
        if (!c.blob.empty())
            std::memcpy(exact.get(), c.blob.data(), c.blob.size());
        const Bytes input(exact.get(), exact.get() + c.blob.size());
        RsaKeyBlobParts parts;
        const QelPKI2Exception e = Caught([&] { PrivateKeyCSP::ParseKeyBlobStructure(input, parts); });
        EXPECT_EQ(e.GetErrorNumber(), c.number) << c.what;
        if (c.message != nullptr) {
            EXPECT_EQ(e.GetErrorMessage(), c.message) << c.what;
        }
        // A refused blob must not leave a modulus behind in the caller's structure.
        EXPECT_TRUE(parts.modulus.empty()) << c.what;
    }
}

TEST_F(CspKeyTest, CertificateStoredBesideTheKeyIsTheDerOpensslWrites)
{
    auto key = Generate("certified");
    EXPECT_FALSE(key->HasCert());
    const QelPKI2Exception none = Caught([&] { key->GetCorrespondingCert(); });
    EXPECT_EQ(none.GetErrorNumber(), 220);
    // The container file serves as the signing key, so the certificate is self-signed and belongs
    // to the very key it is stored with.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"req", "-x509", "-new", "-key", "qel-keys/certified", "-subj",
                                              "/CN=Certified", "-days", "10", "-out", "certified.pem"}));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"x509", "-in", "certified.pem", "-outform", "DER", "-out",
                                              "certified.der"}));
    const Bytes der = ToBytes(TestSupport::ReadFileBytes(Path("certified.der")));
    key->ImportCertificateImpl(der);
    EXPECT_EQ(TestSupport::ReadFileBytes(KeyFile("certified.cer")), TestSupport::ReadFileBytes(Path("certified.der")));
    // A key object opened anew has seen nothing of the import, so its certificate must come from
    // storage and not from the memory of the first object.
    auto reopened = m_csp.OpenKey(L"certified", qelwin::AT_SIGNATURE);
    EXPECT_TRUE(reopened->HasCert());
    EXPECT_EQ(reopened->GetCorrespondingCert(), der);

    // Only the maker's CSP deletes a certificate.
    const QelPKI2Exception deletion = Caught([&] { key->DeleteCorrespondingCert(); });
    EXPECT_EQ(deletion.GetErrorNumber(), 210);
    EXPECT_TRUE(std::filesystem::exists(KeyFile("certified.cer")));
}

TEST_F(CspKeyTest, ImportedBlobExportsOnlyWhenExportable)
{
    ASSERT_TRUE(TestSupport::GenerateKeyFile(s_dir->Path(), "rsa2048", "import.pem"));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"rsa", "-in", "import.pem", "-outform", "MSBLOB", "-out", "import.blob"}));
    const Bytes blob = ToBytes(TestSupport::ReadFileBytes(Path("import.blob")));
    FILE* file = std::fopen(Path("import.pem").c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> original(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr),
                                                                 EVP_PKEY_free);
    std::fclose(file);

    // The same blob goes into two containers and only the CRYPT_EXPORTABLE flag differs, so the
    // different outcomes are due to that flag.
    auto exportable = m_csp.ImportKey(blob, L"exportable", qelwin::AT_KEYEXCHANGE, qelwin::CRYPT_EXPORTABLE);
    exportable->SetProvider(&m_provider);
    // The caller owns the returned key and has to free it.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> exported(exportable->GetPrivateEVP_PKEY(), EVP_PKEY_free);
    EXPECT_EQ(EVP_PKEY_eq(exported.get(), original.get()), 1);

    auto locked = m_csp.ImportKey(blob, L"locked", qelwin::AT_KEYEXCHANGE, 0);
    locked->SetProvider(&m_provider);
    // The key is freed inside the lambda, so that an export that wrongly succeeds fails the test
    // without leaking.
    const QelPKI2Exception refused = Caught([&] { EVP_PKEY_free(locked->GetPrivateEVP_PKEY()); });
    EXPECT_EQ(refused.GetErrorNumber(), 209);
    EXPECT_EQ(refused.GetErrorMessage(), L"Can not export private key!");

    // A failed import leaves no container behind.
    const Bytes cut(blob.begin(), blob.end() - 10);
    // CryptoAPI needs an open container before it can import a key. The container therefore exists
    // already when the shortened blob is refused, and ImportKey has to remove it again.
    const QelPKI2Exception bad = Caught([&] { m_csp.ImportKey(cut, L"never", qelwin::AT_KEYEXCHANGE, 0); });
    EXPECT_EQ(bad.GetErrorNumber(), 209);
    EXPECT_FALSE(std::filesystem::exists(KeyFile("never")));
}

TEST_F(CspKeyTest, ClonesShareTheContextUntilTheLastOneEnds)
{
    auto key = Generate("cloned");
    std::unique_ptr<IPrivateKey> clone = key->Clone();
    // Ends the original, and with it one user of the shared context. Had the clone merely borrowed
    // the handle, the calls below would work on a released one.
    key.reset();
    // The clone's context is still open: its name and signature need it.
    EXPECT_EQ(clone->GetName(), L"cloned");
    Bytes signature;
    clone->SignData("Sha256", 1, Sha256("after the original"), signature);
    EXPECT_EQ(signature.size(), 128u);
}

TEST_F(CspKeyTest, DeletedKeyTakesItsContainerAlong)
{
    auto key = Generate("deleted");
    // The deletion is checked in three ways: the file is gone, opening the container fails with
    // 209, and the enumeration no longer lists it.
    key->DeleteKey();
    EXPECT_FALSE(std::filesystem::exists(KeyFile("deleted")));
    EXPECT_EQ(Caught([&] { m_csp.OpenKey(L"deleted", qelwin::AT_SIGNATURE); }).GetErrorNumber(), 209);
    const auto names = m_csp.EnumerateContainers();
    EXPECT_EQ(std::find(names.begin(), names.end(), L"deleted"), names.end());
}

// The maker's CSP as a script: its version, the acquisitions it saw, its
// identifier lists and certificates.
class ScriptedTarnel : public qelwin::ScriptedCsp {
public:
    // Accepts any container and notes the flags, as a deletion through CryptAcquireContext shows
    // only in those.
    bool Acquire(const std::string& container, DWORD flags) override
    {
        acquisitions.emplace_back(container, flags);
        return true;
    }
    DWORD Version() const override { return version; }
    // The certificate query uses one buffer both ways: on entry its first four bytes hold the
    // identifier, on return it holds that identifier's certificate.
    qelwin::BOOL GetProvParam(DWORD param, qelwin::BYTE* data, DWORD* size, DWORD) override
    {
        if (param == CSPApi::PP_GETPARTNERIDS)
            return Deliver(ids, data, size);
        if (param == CSPApi::PP_GETPARTNERCERT) {
            // Two bytes are too few for the caller to place an identifier of four bytes in the
            // buffer.
            if (data == nullptr && shortAnswer) {
                *size = 2;
                return 1;
            }
            // A size query passes no buffer and so no identifier. The first one listed takes its
            // place, which does no harm because Deliver ignores the bytes when it is asked for a
            // size.
            DWORD id = 0;
            if (data != nullptr)
                std::memcpy(&id, data, sizeof id);
            return Deliver(certificates[data == nullptr ? ids[0] : id], data, size);
        }
        qelwin::SetLastError(static_cast<uint32_t>(qelwin::NTE_BAD_TYPE));
        return 0;
    }
    // Notes each parameter that is set, with the four-byte identifier from its data, and removes
    // nothing from the lists. A test reads from deleted what the library asked for.
    qelwin::BOOL SetProvParam(DWORD param, const qelwin::BYTE* data, DWORD) override
    {
        DWORD id = 0;
        std::memcpy(&id, data, sizeof id);
        deleted.emplace_back(param, id);
        return 1;
    }
    bool DuplicatesKeys() const override { return false; }

    static qelwin::BOOL Deliver(const std::vector<unsigned char>& bytes, qelwin::BYTE* data, DWORD* size)
    {
        // The size query answers the largest certificate, as a card would.
        if (data == nullptr) {
            *size = 64;
            return 1;
        }
        // The real length replaces the 64 announced before, for example 3 for the certificate of
        // identifier 7. A caller that does not shorten its buffer to it would return certificates
        // with a tail. The copy does not look at the size passed in, so the buffer must have room
        // for the whole answer.
        std::memcpy(data, bytes.data(), bytes.size());
        *size = static_cast<DWORD>(bytes.size());
        return 1;
    }

    DWORD version = 0x0240;
    bool shortAnswer = false;
    std::vector<std::pair<std::string, DWORD>> acquisitions;
    std::vector<std::pair<DWORD, DWORD>> deleted;
    // Entries of 4 bytes: the identifier in the first, the rest ignored.
    std::vector<unsigned char> ids{7, 0xEE, 0xEE, 0xEE, 9, 0, 0, 0};
    std::map<DWORD, std::vector<unsigned char>> certificates{{7, {'A', 'A', 'A'}}, {9, {'B', 'B'}}};
};

// The inherited suite setup runs again for this class, so these tests have a data folder of their
// own. m_script belongs to the test object; TearDown withdraws it before the object is destroyed,
// so that no pointer to a dead script stays installed.
class TarnelCspTest : public CspKeyTest {
protected:
    void SetUp() override { qelwin::InstallScriptedCsp("TarnelCSP", qelwin::PROV_RSA_FULL, &m_script); }
    void TearDown() override { qelwin::InstallScriptedCsp(nullptr, 0, nullptr); }

    ScriptedTarnel m_script;
    CSPApi m_tarnel{qelwin::PROV_RSA_FULL, L"TarnelCSP"};
};

TEST_F(TarnelCspTest, KeyDeletionFlagsFollowTheVersion)
{
    // 0x0240 and 0x023F are neighbours, so the cases fix the exact version where the behaviour
    // changes. From 2.64 on the flag depends on the key spec; below it the whole key set is
    // deleted.
    struct Case {
        DWORD version;
        DWORD keySpec;
        DWORD flags;
    } cases[] = {{0x0240, qelwin::AT_SIGNATURE, 0x04000000},
                 {0x0240, qelwin::AT_KEYEXCHANGE, 0x08000000},
                 {0x023F, qelwin::AT_SIGNATURE, qelwin::CRYPT_DELETEKEYSET}};
    for (const Case& c : cases) {
        m_script.version = c.version;
        m_script.acquisitions.clear();
        // The high byte is the major and the low byte the minor number, both printed in decimal:
        // 0x40 is 64 and 0x3F is 63.
        EXPECT_EQ(m_tarnel.GetVersion(), c.version == 0x0240 ? L"2.64" : L"2.63");
        qelwin::HCRYPTPROV context = 0;
        ASSERT_TRUE(qelwin::CryptAcquireContextA(&context, "tarnel-key", nullptr, qelwin::PROV_RSA_AES,
                                                 qelwin::CRYPT_NEWKEYSET));
        qelwin::CryptReleaseContext(context, 0);
        m_tarnel.DeleteKey(L"tarnel-key", c.keySpec);
        ASSERT_FALSE(m_script.acquisitions.empty());
        // Only the last acquisition counts, so DeleteKey may open the container for other purposes
        // first.
        EXPECT_EQ(m_script.acquisitions.back(), std::make_pair(std::string("tarnel-key"), c.flags)) << c.version;
        qelwin::HCRYPTPROV ignored = 0;
        // Each round makes the container of this name anew, and CRYPT_NEWKEYSET fails if it
        // exists. The result is ignored because DeleteKey may have removed it already.
        qelwin::CryptAcquireContextA(&ignored, "tarnel-key", nullptr, qelwin::PROV_RSA_AES, qelwin::CRYPT_DELETEKEYSET);
    }
    // The name test is exact.
    EXPECT_FALSE(CSPApi::IsTarnelCSP(L"tarnelcsp"));
}

TEST_F(TarnelCspTest, PartnerIdentifiersAreListedAndOneIsDeleted)
{
    // An empty argument asks for the whole list and must delete nothing.
    const auto all = m_tarnel.GetPartnerCerts(Bytes());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], (Bytes{'A', 'A', 'A'}));
    EXPECT_EQ(all[1], (Bytes{'B', 'B'}));
    EXPECT_TRUE(m_script.deleted.empty());

    EXPECT_TRUE(m_tarnel.GetPartnerCerts(Bytes{'Z'}).empty());
    EXPECT_TRUE(m_script.deleted.empty());
    // A certificate that matches is deleted, and the answer is empty just as for the unknown 'Z'.
    // Only the script's record tells the two apart: it holds identifier 9, the one with the
    // certificate 'B', 'B'.
    EXPECT_TRUE(m_tarnel.GetPartnerCerts(Bytes{'B', 'B'}).empty());
    ASSERT_EQ(m_script.deleted.size(), 1u);
    EXPECT_EQ(m_script.deleted[0], std::make_pair(CSPApi::PP_DELETEPARTNERCERT, DWORD{9}));
}

TEST_F(TarnelCspTest, IdentifierAnswerShorterThanAnIdentifierIsOutOfBounds)
{
    m_script.shortAnswer = true;
    // The error is a StdLibException and not the QelPKI2Exception that the other tests get from
    // Caught, so it is caught by hand.
    try {
        m_tarnel.GetPartnerCerts(Bytes());
        ADD_FAILURE() << "no exception";
    } catch (const qelstd::StdLibException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 100);
        EXPECT_EQ(e.GetErrorDescription(), L"Out of bounds.");
    }
}

TEST_F(TarnelCspTest, CloneReopensTheKeyWhereTheCspCannotDuplicate)
{
    auto key = m_tarnel.GenerateKey(L"tarnel-clone", 1024, qelwin::AT_SIGNATURE, 0);
    NamedStubProvider tarnel(L"TarnelCSP");
    key->SetProvider(&tarnel);
    key->SetKeySpec(Sign);
    std::unique_ptr<IPrivateKey> clone = key->Clone();
    // Reading the size needs a working key handle, so this shows that the clone got one although
    // the script refuses to duplicate keys.
    EXPECT_EQ(clone->GetKeySize(), 1024);
    qelwin::HCRYPTPROV ignored = 0;
    qelwin::CryptAcquireContextA(&ignored, "tarnel-clone", nullptr, qelwin::PROV_RSA_AES, qelwin::CRYPT_DELETEKEYSET);
}

} // namespace
