// Imported private keys leave none of their secret numbers in memory given
// back, in a process that used OpenSSL before the library started (as a
// script host or a browser has): the library's wiping allocator is not in
// place then, so nothing may depend on it. A program of its own: its free()
// and operator delete search every block given back.
#include "pki2/IPrivateKey.h"
#include "pki2/Pkcs11CardIdentifier.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"
#include "pki2/KeyFlags.h"
#include "pki2/ProviderCSP.h"

#include <certmgr/ModuleList.h>
#include <library/CryptLibrary.h>
#include <testsupport/FreedMemoryWatch.h>
#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace QelPKI2Lib;
using TestSupport::FreedMemoryWatch;
using Forms = std::vector<std::vector<uint8_t>>;

namespace {

// OpenSSL is at work before the library: its allocator is taken.
const bool kOpenSslUsedFirst = [] {
    std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> number(BN_new(), BN_free);
    return number != nullptr;
}();

std::wstring Wide(const std::string& text) { return Utils::MultiByte2WideChar(text, "UTF-8"); }

class UserPin : public QelCertMgrc::PINDialog {
public:
    bool Show(int, int) override { return true; }
    std::wstring GetPIN() override { return L"1234"; }
    std::wstring GetNewPIN() override { return std::wstring(); }
};

// A key file's bytes, read without buffers of the stream library: every
// block this program gives back while it watches is searched, and a block
// reused from an earlier copy of the key would still hold its bytes.
std::string ReadText(const std::string& path)
{
    std::string text;
    const int file = open(path.c_str(), O_RDONLY);
    struct stat status {};
    if (file < 0 || fstat(file, &status) != 0) {
        if (file >= 0)
            close(file);
        return text;
    }
    text.resize(static_cast<size_t>(status.st_size));
    const ssize_t read = ::read(file, &text[0], text.size());
    close(file);
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return text;
}

// The bytes of a number that `openssl pkey -text` prints after "<name>:".
std::vector<uint8_t> PrintedNumber(const std::string& printed, const std::string& name)
{
    std::vector<uint8_t> bytes;
    size_t at = printed.find("\n" + name + ":\n");
    if (at == std::string::npos)
        return bytes;
    for (at = printed.find('\n', at + 1) + 1; at < printed.size() && printed[at] == ' ';) {
        const size_t end = printed.find('\n', at);
        for (size_t i = at; i + 1 < end; ++i)
            if (std::isxdigit(static_cast<unsigned char>(printed[i])) &&
                std::isxdigit(static_cast<unsigned char>(printed[i + 1]))) {
                bytes.push_back(static_cast<uint8_t>(std::stoi(printed.substr(i, 2), nullptr, 16)));
                ++i;
            }
        at = end + 1;
    }
    if (!bytes.empty() && bytes[0] == 0)
        bytes.erase(bytes.begin());
    return bytes;
}

// Slices of each secret number as it may lie in memory: its big-endian
// bytes (DER, PKCS#11 attributes), its little-endian bytes (OpenSSL's own
// numbers, key blobs), and a slice of the PEM's Base64 text. Read through
// the openssl program: this process keeps no copy of the key of its own.
Forms SecretForms(const TestSupport::TempDir& dir, const std::string& file)
{
    Forms forms;
    const std::string printed =
        SoftHsm::Run("openssl pkey -in '" + dir / file + "' -text -noout 2>&1");
    const bool rsa = printed.find("privateExponent:") != std::string::npos;
    std::vector<std::string> names = {"priv"};
    if (rsa)
        names = {"privateExponent", "prime1", "prime2"};
    for (const std::string& name : names) {
        const std::vector<uint8_t> big = PrintedNumber(printed, name);
        if (big.size() < 28)
            return Forms();
        std::vector<uint8_t> little(big.rbegin(), big.rend());
        // Short enough for any alignment, long enough to be the number's.
        forms.emplace_back(big.begin() + 4, big.begin() + 24);
        forms.emplace_back(little.begin() + 4, little.begin() + 24);
    }
    const std::string pem = ReadText(dir / file);
    const size_t body = pem.find('\n', pem.find("-----BEGIN")) + 1;
    forms.emplace_back(pem.begin() + body + 40, pem.begin() + body + 64);
    return forms;
}

class KeyImportFreedMemoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(kOpenSslUsedFirst);
        s_dir = new TestSupport::TempDir();
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        std::filesystem::create_directories(s_dir->Path() + "/qel-keys");
        SoftHsm::InitToken("Freed Memory");
        // The library's start of OpenSSL: too late for its wiping allocator.
        ASSERT_TRUE(QelCrypt2Lib::InitializeLibrary(0));
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "rsa2048", "rsa"));
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "P-256", "ec"));
        // A key of its own for each import: no import sees another's bytes.
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "rsa2048", "other"));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-in", "other.pem", "-traditional", "-out", "rsa1.pem"}));
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "P-256", "ec2"));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-in", "ec2.pem", "-outform", "DER", "-out", "ec.der"}));
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "rsa2048", "csp"));
    }
    static void TearDownTestSuite()
    {
        QelCrypt2Lib::FinalizeLibrary();
        SoftHsm::Remove();
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Path(const std::string& name) { return (*s_dir) / name; }

    std::unique_ptr<ProviderPkcs11> Token()
    {
        auto provider = std::make_unique<ProviderPkcs11>(modules_, Wide(SoftHsm::kModule));
        for (std::unique_ptr<CardIdentifier>& card : provider->GetCards(IProvider::WString()))
            if (static_cast<Pkcs11CardIdentifier&>(*card).GetTokenLabel() == L"Freed Memory") {
                provider->SetCard(card);
                provider->GetCurrentCard().SetPINDialog(&pin_);
                return provider;
            }
        ADD_FAILURE() << "no token";
        return nullptr;
    }

    static TestSupport::TempDir* s_dir;
    QelCertMgrc::ModuleList modules_;
    UserPin pin_;
};

TestSupport::TempDir* KeyImportFreedMemoryTest::s_dir = nullptr;

TEST_F(KeyImportFreedMemoryTest, ImportsToATokenLeaveNoSecretBehind)
{
    std::unique_ptr<ProviderPkcs11> provider = Token();
    ASSERT_TRUE(provider);
    for (const char* file : {"rsa.pem", "rsa1.pem", "ec.pem"}) {
        SCOPED_TRACE(file);
        const std::string pem = ReadText(Path(file));
        const IProvider::Text text(pem.c_str());
        Forms forms = SecretForms(*s_dir, file);
        ASSERT_FALSE(forms.empty());
        std::shared_ptr<IPrivateKey> key;
        int left = 0;
        {
            FreedMemoryWatch watch(std::move(forms));
            key = provider->ImportKey(text, Wide(file), Sign);
            left = watch.LeftBehind();
        }
        ASSERT_TRUE(key);
        EXPECT_EQ(left, 0);
        key->DeleteKey();
    }
    // The same key as DER.
    const std::string der = ReadText(Path("ec.der"));
    const IPrivateKey::Bytes bytes(der.begin(), der.end());
    Forms forms = SecretForms(*s_dir, "ec2.pem");
    forms.pop_back(); // no PEM text here
    FreedMemoryWatch watch(std::move(forms));
    std::shared_ptr<IPrivateKey> key = provider->ImportKey(bytes, L"ec.der", Sign);
    EXPECT_EQ(watch.LeftBehind(), 0);
    ASSERT_TRUE(key);
}

TEST_F(KeyImportFreedMemoryTest, ImportToASoftwareCspLeavesNoSecretBehind)
{
    ProviderCSP provider(qelwin::PROV_RSA_AES, L"Microsoft Enhanced RSA and AES Cryptographic Provider");
    const std::string pem = ReadText(Path("csp.pem"));
    const IProvider::Text text(pem.c_str());
    Forms forms = SecretForms(*s_dir, "csp.pem");
    ASSERT_FALSE(forms.empty());
    FreedMemoryWatch watch(std::move(forms));
    EXPECT_TRUE(provider.ImportKey(text, L"csp import", Sign));
    EXPECT_EQ(watch.LeftBehind(), 0);
}

} // namespace
