// Passwords given to the crypto library leave no copy in memory given back:
// PKCS#12 files opened as a store or as a key, encrypted PEM keys, on
// success and on the refusing paths. A program of its own, whose global
// operator delete searches every block given back for the password first.
#include "../TestSupport.h"

#include "crypt2/CryptKeyRSA.h"
#include "crypt2/X509Store.h"
#include "testsupport/FreedMemoryWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;
using TestSupport::FreedMemoryWatch;

namespace {

// Long enough to live on the heap in every string that copies it.
const std::string kPassword = "a rather long pass phrase for the files 1";

std::vector<std::vector<uint8_t>> Forms(const std::string& password)
{
    return {FreedMemoryWatch::Bytes(password), FreedMemoryWatch::Bytes(std::wstring(password.begin(), password.end()))};
}

struct Files {
    TempDir dir;
    std::string p12;
    std::string pem;
    Files()
    {
        // Made before any watch: the command lines carry the password.
        RunCommand("openssl pkcs12 -export -inkey " + PkiFile("leaf.key") + " -in " + PkiFile("full.pem") +
                   " -passout 'pass:" + kPassword + "' -out " + dir.File("long.p12") + " 2>/dev/null");
        RunCommand("openssl pkey -in " + PkiFile("leaf.key") + " -aes256 -passout 'pass:" + kPassword + "' -out " +
                   dir.File("long.key") + " 2>/dev/null");
        p12 = ReadFile(dir.File("long.p12"));
        pem = ReadFile(dir.File("long.key"));
    }
};

TEST(PasswordFreedMemory, Pkcs12AndPemPasswordsLeaveNoCopyBehind)
{
    const Files files;
    ASSERT_FALSE(files.p12.empty());
    ASSERT_FALSE(files.pem.empty());
    const auto* p12 = reinterpret_cast<const unsigned char*>(files.p12.data());
    const int p12Size = static_cast<int>(files.p12.size());
    const std::string wrong = kPassword + " but wrong";
    const std::wstring right(kPassword.begin(), kPassword.end());
    const std::wstring wrongWide(wrong.begin(), wrong.end());
    const std::wstring foreign = right + L"\u017e"; // not ASCII: refused
    const struct {
        const char* name;
        const std::wstring* password;
        std::function<void(const wchar_t*)> use;
        int code;
    } rows[] = {
        {"store", &right, [&](const wchar_t* p) { X509MemoryStore store(p12, p12Size, p); }, 0},
        {"store, wrong password", &wrongWide, [&](const wchar_t* p) { X509MemoryStore store(p12, p12Size, p); }, 132},
        {"store, foreign password", &foreign, [&](const wchar_t* p) { X509MemoryStore store(p12, p12Size, p); }, 131},
        {"key from PKCS#12", &right, [&](const wchar_t* p) { CryptKeyRSA().ImportPfx(p12, p12Size, p); }, 0},
        {"key from PKCS#12, wrong password", &wrongWide,
         [&](const wchar_t* p) { CryptKeyRSA().ImportPfx(p12, p12Size, p); }, 132},
        {"PEM key", &right, [&](const wchar_t* p) { CryptKeyRSA().ImportPem(files.pem.c_str(), p); }, 0},
        {"PEM key, wrong password", &wrongWide, [&](const wchar_t* p) { CryptKeyRSA().ImportPem(files.pem.c_str(), p); },
         132},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string narrow(row.password->begin(), row.password->end()); // ASCII part of the forms
        const std::vector<std::vector<uint8_t>> forms = Forms(narrow.substr(0, kPassword.size()));
        int code = -1;
        int leftBehind = -1;
        {
            FreedMemoryWatch watch(forms);
            code = CodeOf([&] { row.use(row.password->c_str()); });
            leftBehind = watch.LeftBehind();
        }
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(leftBehind, 0);
    }
}

} // namespace
