// The extension started once per test process over the built client signing
// library, in a home three folders deep in a private folder (the work
// folder is then <root>/tmp); the personal store "MY" lies below a data
// folder of the test's own, so that each test can fill a store of its own.
#pragma once

#include <testsupport/OpenSslCli.h>
#include <testsupport/Spawn.h>

#include <pennonext/QelPennonExt.h>

#include <platform/CertStore.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace PennonExtTest {

// A whole file as text.
inline std::string ReadText(const std::string& path)
{
    const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Base64 without line breaks, and back.
inline std::string Base64(const TestSupport::Bytes& bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    text.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), bytes.data(),
                                static_cast<int>(bytes.size())));
    return text;
}

inline TestSupport::Bytes Unbase64(const std::string& text)
{
    TestSupport::Bytes bytes(text.size());
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    EXPECT_GE(n, 0);
    bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    size_t pad = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        ++pad;
    bytes.resize(bytes.size() - pad);
    return bytes;
}

// The text of an export's buffer, which is released.
inline std::string Taken(char* buffer)
{
    std::string text = buffer != nullptr ? buffer : "";
    OvkxFreeBuffer(buffer);
    return text;
}

// Runs a program, its standard output without the final line end.
inline std::string Output(const std::vector<std::string>& args, const TestSupport::TempDir& dir,
                          int expectedStatus = 0)
{
    TestSupport::SpawnActions actions;
    actions.Open(1, dir / "output", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(TestSupport::WaitExitStatus(TestSupport::Spawn(args, actions)), expectedStatus) << args[0];
    std::string output = ReadText(dir / "output");
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

// A one-page PDF file dir/<name> with the cross-reference table qpdf
// writes; its path.
inline std::string OnePagePdf(const TestSupport::TempDir& dir, const std::string& name)
{
    TestSupport::WriteText(dir / "raw.pdf", "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                                            "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
                                            "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>> endobj\n"
                                            "trailer <</Size 4/Root 1 0 R>>\n%%EOF\n");
    Output({"qpdf", dir / "raw.pdf", dir / name}, dir, 3);
    return dir / name;
}

class ExtensionHome {
public:
    // The process's extension, started on first use.
    static ExtensionHome& Started()
    {
        static ExtensionHome* home = new ExtensionHome();
        return *home;
    }

    const std::string& Home() const { return m_home; }
    std::string Root() const { return m_root.Path(); }
    int32_t Status() const { return m_status; }

private:
    ExtensionHome()
    {
        m_home = m_root.Path() + "/a/b/c/";
        std::filesystem::create_directories(m_home);
        std::filesystem::create_symlink(QEL_PENNON_LIBRARY, m_home + "libQelPennon.so");
        std::filesystem::create_symlink(QEL_PENNONEXT_FONT, m_home + "FreeSans.ttf");
        setenv("XDG_DATA_HOME", (m_root.Path() + "/data").c_str(), 1);
        m_status = OvkxInitializeLibrary(m_home.c_str());
        IsStarted() = m_status == 0;
    }

public:
    static bool& IsStarted()
    {
        static bool started = false;
        return started;
    }

private:

    TestSupport::TempDir m_root;
    std::string m_home;
    int32_t m_status = -1;
};

// Stops a started extension once all tests ran (while the library's own
// objects still live), so that the leak check finds nothing left.
class StopExtension : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (ExtensionHome::IsStarted()) {
            EXPECT_EQ(OvkxFinalizeLibrary(), 0);
        }
        ExtensionHome::IsStarted() = false;
    }
};
inline ::testing::Environment* const kStopExtension = ::testing::AddGlobalTestEnvironment(new StopExtension);

// A personal store "MY" of the test's own holding the DER certificates
// given; the previous data folder comes back at the end.
class PersonalStore {
public:
    explicit PersonalStore(const std::vector<std::vector<uint8_t>>& certificates)
    {
        const char* previous = std::getenv("XDG_DATA_HOME");
        m_previous = previous != nullptr ? previous : "";
        setenv("XDG_DATA_HOME", (m_dir.Path() + "/data").c_str(), 1);
        auto store = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        EXPECT_TRUE(store);
        for (const auto& der : certificates) {
            std::optional<qelwin::CertContext> cert = qelwin::CertContext::FromDer(der);
            EXPECT_TRUE(cert);
            if (store && cert) {
                EXPECT_TRUE(store->Add(*cert, qelwin::CERT_STORE_ADD_NEW));
            }
        }
    }
    ~PersonalStore() { setenv("XDG_DATA_HOME", m_previous.c_str(), 1); }

private:
    TestSupport::TempDir m_dir;
    std::string m_previous;
};

} // namespace PennonExtTest
