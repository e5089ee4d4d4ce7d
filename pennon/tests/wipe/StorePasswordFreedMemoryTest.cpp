// The password of a PKCS#12 store handle leaves no copy in memory given
// back, neither while the store opens nor when the handle goes: a program of its own, whose global operator
// delete searches every block given back for the password first.
#include <pennon/QelPennon.h>

#include <testsupport/FreedMemoryWatch.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

using TestSupport::FreedMemoryWatch;

namespace {

TEST(StorePasswordFreedMemory, OpeningAndClosingTheStoreLeaveNoCopy)
{
    TestSupport::TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", "key"));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-x509", "-key", "key.pem", "-subj", "/CN=Wiped", "-out",
                                           "cert.pem"}));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"pkcs12", "-export", "-inkey", "key.pem", "-in", "cert.pem", "-passout",
                                           "pass:Pfx-Secret-8731", "-out", "store.p12"}));
    const TestSupport::Bytes p12 = TestSupport::ReadFileBytes(dir / "store.p12");
    ASSERT_EQ(OvkInitializeLibrary(nullptr), 0);
    char* base64 = nullptr;
    ASSERT_EQ(OvkBase64Encode(p12.data(), static_cast<int32_t>(p12.size()), &base64), 0);
    // Its forms: as the host gives it, as wide and as narrow text.
    const std::u16string password = u"Pfx-Secret-8731";
    const auto* bytes = reinterpret_cast<const uint8_t*>(password.data());
    std::vector<std::vector<uint8_t>> forms = {std::vector<uint8_t>(bytes, bytes + password.size() * 2),
                                               FreedMemoryWatch::Bytes(std::wstring(L"Pfx-Secret-8731")),
                                               FreedMemoryWatch::Bytes(std::string("Pfx-Secret-8731"))};
    {
        FreedMemoryWatch watch(forms);
        CertStoreHandle* store = nullptr;
        ASSERT_EQ(OvkOpenMemCertStore(base64, password.c_str(), &store), 0);
        EXPECT_EQ(watch.LeftBehind(), 0) << "while the store opened";
        EXPECT_EQ(OvkCloseCertStore(store), 0);
        EXPECT_EQ(watch.LeftBehind(), 0);
    }
    OvkFreeBuffer(base64);
    OvkFinalizeLibrary();
}

} // namespace
