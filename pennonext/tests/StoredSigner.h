// A signer in a personal store "MY" of the test's own: an RSA certificate
// issued by a test CA, its key in the software key storage provider. The
// previous data folder comes back at the end.
#pragma once

#include <testsupport/OpenSslCli.h>
#include <testsupport/TestCertificates.h>

#include <platform/CertStore.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace PennonExtTest {

class StoredSigner {
public:
    StoredSigner()
    {
        using namespace TestSupport;
        MakeRoot(m_dir, "ca", "Extension Test CA");
        EXPECT_TRUE(GenerateKey(m_dir, "rsa2048", "signer"));
        EXPECT_TRUE(OpenSsl(m_dir, {"pkey", "-in", "signer.pem", "-pubout", "-out", "signer-public.pem"}));
        const Bytes der = IssueForKey(m_dir, "signer-public.pem", "ca", "/CN=Extension Signer",
                                      "keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment\n");
        WriteFile(m_dir / "signer.der", der);
        EXPECT_TRUE(OpenSsl(m_dir, {"x509", "-inform", "DER", "-in", "signer.der", "-out", "signer.crt"}));
        m_pem = ReadText(m_dir / "signer.crt");

        const char* previous = std::getenv("XDG_DATA_HOME");
        m_previous = previous != nullptr ? previous : "";
        const std::string data = m_dir.Path() + "/data";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        // The provider keeps a key as a PEM file named by the hexadecimal
        // digits of its name's UTF-8 bytes.
        std::string file;
        for (unsigned char c : std::string(kKeyName))
            file += "0123456789abcdef"[c >> 4], file += "0123456789abcdef"[c & 15];
        std::filesystem::create_directories(data + "/qel-keys");
        std::filesystem::copy_file(m_dir / "signer.pem", data + "/qel-keys/" + file + ".pem");
        std::filesystem::permissions(data + "/qel-keys/" + file + ".pem", std::filesystem::perms::owner_read |
                                                                           std::filesystem::perms::owner_write);
        auto store = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        std::optional<qelwin::CertContext> cert = qelwin::CertContext::FromDer(der);
        EXPECT_TRUE(store && cert);
        if (store && cert) {
            qelwin::CertKeyProvInfo record;
            record.containerName = L"extension signer key";
            record.providerName = L"Microsoft Software Key Storage Provider";
            record.keySpec = 1;
            cert->SetKeyProvInfo(record);
            EXPECT_TRUE(store->Add(*cert, qelwin::CERT_STORE_ADD_NEW));
        }
    }
    ~StoredSigner() { setenv("XDG_DATA_HOME", m_previous.c_str(), 1); }

    const std::string& Pem() const { return m_pem; }
    // The folder with ca.crt, signer.pem (the private key) and signer.crt.
    std::string Folder() const { return m_dir.Path(); }
    std::string operator/(const std::string& name) const { return m_dir / name; }

private:
    static constexpr const char* kKeyName = "extension signer key";

    static std::string ReadText(const std::string& path)
    {
        const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    TestSupport::TempDir m_dir;
    std::string m_pem;
    std::string m_previous;
};

} // namespace PennonExtTest
