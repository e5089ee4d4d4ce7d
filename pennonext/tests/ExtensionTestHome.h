// The extension started once per test process over the built client signing
// library, in a home three folders deep in a private folder (the work
// folder is then <root>/tmp); the personal store "MY" lies below a data
// folder of the test's own, so that each test can fill a store of its own.
#pragma once

#include <testsupport/OpenSslCli.h>

#include <pennonext/QelPennonExt.h>

#include <platform/CertStore.h>

#include <gtest/gtest.h>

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
