// The deployment's manifest signer for tests: a key pair, its public key as
// the program's machine setting, and QELSIG1 files made with `openssl dgst`.
#pragma once

#include "maintenance/MachineSettings.h"
#include "MaintenanceFiles.h"

#include <platform/Registry.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

inline const std::string kThumbprint = "0123456789ABCDEF0123456789ABCDEF01234567";

inline TestSupport::Bytes Text(const std::string& text)
{
    return TestSupport::Bytes(text.begin(), text.end());
}

inline void SetMachineSetting(const char* name, const std::string& value)
{
    using namespace qelwin;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, QelMaintenance::kMaintenanceSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The deployment's signer: a key pair, its public key as the program's
// setting and signed files made with `openssl dgst`.
class ManifestSigning : public MaintenanceFiles {
protected:
    void SetUp() override
    {
        MaintenanceFiles::SetUp();
        ASSERT_TRUE(TestSupport::GenerateKeyFile(dir.Path(), "rsa2048", "signer.pem"));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"rsa", "-in", "signer.pem", "-pubout", "-outform", "MSBLOB", "-out",
                                               "signer.blob"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"base64", "-A", "-in", "signer.blob", "-out", "signer.b64"}));
        const TestSupport::Bytes b64 = TestSupport::ReadFileBytes(dir / "signer.b64");
        keyText.assign(b64.begin(), b64.end());
    }

    // The machine settings only count from a file root wrote.
    void Configure()
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the signer's settings are read only from a machine file written by root";
        SetMachineSetting("ManifestSignerThumbprint", kThumbprint);
        SetMachineSetting("ManifestSignerKey", keyText);
    }

    TestSupport::Bytes Signature(const TestSupport::Bytes& payload)
    {
        TestSupport::WriteFile(dir / "payload", payload);
        EXPECT_TRUE(TestSupport::OpenSsl(dir, {"dgst", "-sha256", "-sign", "signer.pem", "-out", "sig", "payload"}));
        return TestSupport::ReadFileBytes(dir / "sig");
    }

    static TestSupport::Bytes Package(const std::string& thumbprint, const TestSupport::Bytes& signature,
                                      const TestSupport::Bytes& payload)
    {
        return TestSupport::Join({Text("QELSIG1"), TestSupport::Bytes(20, 0x5A), Text(thumbprint),
                                  TestSupport::Le32(static_cast<uint32_t>(signature.size())), signature, payload});
    }

    std::wstring Write(const std::string& name, const TestSupport::Bytes& bytes)
    {
        TestSupport::WriteFile(dir / name, bytes);
        return qelwin::Utf8ToWideLossy(dir / name);
    }

    std::wstring Signed(const std::string& name, const std::string& document)
    {
        return Write(name, Package(kThumbprint, Signature(Text(document)), Text(document)));
    }

    TestSupport::TempDir dir;
    std::string keyText;
};
