// The client certificate's key, read from its PEM file, leaves none of its
// secret numbers nor its text in memory given back, in a process that used
// OpenSSL before (as a host has): a program of its own, whose release
// functions search every block given back first.
#include <qelhttp/HttpCertificate.h>

#include <tsa/PeerProcess.h>

#include "testsupport/FreedMemoryWatch.h"
#include "testsupport/SecretForms.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <filesystem>
#include <memory>
#include <string>

using TestSupport::FreedMemoryWatch;

namespace {

// OpenSSL is at work before the key is read: its allocator is taken.
const bool kOpenSslUsedFirst = [] {
    std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> number(BN_new(), BN_free);
    return number != nullptr;
}();

TEST(HttpCertificateFreedMemory, KeyFileLeavesNoCopyBehind)
{
    ASSERT_TRUE(kOpenSslUsedFirst);
    const std::string pki = QelTesting::TsaPkiDirectory();
    TestSupport::TempDir dir;
    std::filesystem::copy_file(pki + "/client.key", dir / "client.key");
    const TestSupport::Forms forms = TestSupport::SecretForms(dir, "client.key");
    ASSERT_FALSE(forms.empty());
    const std::string certificatePath = pki + "/client.pem";
    const std::string keyPath = dir / "client.key";

    bool keyed = false;
    int leftBehind = -1;
    {
        FreedMemoryWatch watch(forms);
        {
            const QelHttp::HttpCertificate certificate =
                QelHttp::HttpCertificate::FromPemFiles(certificatePath, keyPath);
            keyed = certificate.GetPrivateKey() != nullptr;
        }
        leftBehind = watch.LeftBehind();
    }
    EXPECT_TRUE(keyed);
    EXPECT_EQ(leftBehind, 0);
}

} // namespace
