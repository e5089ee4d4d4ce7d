// The crypto library's key imports over key files asking for costly
// derivations: each is refused before anything is derived, or read (or
// found to have a wrong password) within 2 s of the thread's time.
#include "crypt2/CryptException.h"
#include "crypt2/CryptKeyRSA.h"

#include "testsupport/CostlyKeyFiles.h"

#include <gtest/gtest.h>

namespace {

using TestSupport::CostlyKeyFile;

class KeyFileCost : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir;
        ASSERT_TRUE(TestSupport::MakeHolder(*s_dir, "holder"));
        s_files = new std::vector<CostlyKeyFile>(TestSupport::MakeCostlyKeyFiles(*s_dir, "holder", "pw"));
    }
    static void TearDownTestSuite()
    {
        delete s_files;
        delete s_dir;
    }

    static TestSupport::TempDir* s_dir;
    static std::vector<CostlyKeyFile>* s_files;
};

TestSupport::TempDir* KeyFileCost::s_dir = nullptr;
std::vector<CostlyKeyFile>* KeyFileCost::s_files = nullptr;

// The error number and text of the import, 0 when it reads a key.
std::pair<int, std::wstring> Import(const CostlyKeyFile& file, const TestSupport::Bytes& bytes, const char* password)
{
    QelCrypt2Lib::CryptKeyRSA key;
    try {
        if (file.pfx)
            key.ImportPfx(bytes.data(), static_cast<int>(bytes.size()), password);
        else
            key.ImportPem(bytes.data(), static_cast<int>(bytes.size()), password);
    } catch (const qelstd::QelException& e) {
        EXPECT_TRUE(key.IsEmpty());
        return {e.GetErrorNumber(), e.GetErrorMessage()};
    }
    EXPECT_FALSE(key.IsEmpty());
    return {0, L""};
}

TEST_F(KeyFileCost, EachKeyFileIsRefusedOrReadWithinTwoSeconds)
{
    ASSERT_FALSE(s_files->empty());
    for (const CostlyKeyFile& file : *s_files) {
        SCOPED_TRACE(file.name);
        const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(file.file);
        for (const char* password : {"pw", "wrong"}) {
            SCOPED_TRACE(password);
            if (!file.readable && std::string(password) == "wrong")
                continue; // the raised counts make every password wrong
            const double start = TestSupport::ThreadCpuSeconds();
            const auto [code, text] = Import(file, bytes, password);
            EXPECT_LT(TestSupport::ThreadCpuSeconds() - start, TestSupport::kKeyFileSeconds);
            if (file.refused) {
                EXPECT_EQ(code, file.pfx ? 133 : 107);
                EXPECT_EQ(text, L"CryptKey - key derivation too costly");
            } else {
                EXPECT_EQ(code, file.readable && std::string(password) == "pw" ? 0 : 132);
            }
        }
    }
}

} // namespace
