// The certificate bag: an empty one is a valid SignedData, a certificate
// is held once, removal keeps the others in order, bad DER is refused.
#include <gtest/gtest.h>

#include "MinidriverException.h"
#include "testsupport/OpenSslCli.h"
#include "Pkcs7CertStore.h"

using namespace TarnelMinidriver;

namespace {

TestSupport::Bytes Certificate(const TestSupport::TempDir& dir, const std::string& name)
{
    EXPECT_TRUE(TestSupport::GenerateKey(dir, "P-384", name));
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-x509", "-key", name + ".pem", "-subj", "/CN=" + name,
                                        "-days", "2", "-outform", "DER", "-out", name + ".der"}));
    return TestSupport::ReadFileBytes(dir / (name + ".der"));
}

} // namespace

TEST(Pkcs7CertStore, BagOfCertificates)
{
    TestSupport::TempDir dir;
    Pkcs7CertStore empty;
    // OpenSSL's own parser reads the empty bag back, so this check does not rest on LoadFromDer.
    TestSupport::WriteFile(dir / "empty.p7", empty.Serialize());
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"cms", "-inform", "DER", "-in", "empty.p7", "-cmsout", "-print"}));
    EXPECT_EQ(empty.Count(), 0u);

    const TestSupport::Bytes first = Certificate(dir, "first");
    const TestSupport::Bytes second = Certificate(dir, "second");
    Pkcs7CertStore store;
    store.AddCert(first.data(), first.size());
    store.AddCert(second.data(), second.size());
    // Adding the first certificate again is quietly ignored: three calls, two certificates.
    store.AddCert(first.data(), first.size());
    EXPECT_EQ(store.Count(), 2u);

    Pkcs7CertStore loaded;
    const TestSupport::Bytes bag = store.Serialize();
    loaded.LoadFromDer(bag.data(), bag.size());
    EXPECT_EQ(loaded.Count(), 2u);
    // The second certificate moves from index 1 to 0, which also shows that Serialize and
    // LoadFromDer kept the order.
    loaded.RemoveCertAt(0);
    ASSERT_EQ(loaded.Count(), 1u);
    EXPECT_EQ(loaded.CertAt(0), second);

    // A SEQUENCE that announces three content bytes but has two, so the DER is cut short.
    const uint8_t junk[] = {0x30, 0x03, 0x02, 0x01};
    // Both returns must deduce the same type, so GetResult has to return unsigned int like 0u.
    auto resultOf = [](auto call) {
        try {
            call();
        } catch (const MinidriverException& error) {
            return error.GetResult();
        }
        return 0u;
    };
    // The same broken bytes give a different code by entry point: 0x80100004 when loading a bag,
    // 0x8010001F when adding a certificate.
    EXPECT_EQ(resultOf([&] { loaded.LoadFromDer(junk, sizeof(junk)); }), 0x80100004u);
    EXPECT_EQ(resultOf([&] { store.AddCert(junk, sizeof(junk)); }), 0x8010001Fu);
    EXPECT_EQ(resultOf([] { Pkcs7CertStore none; none.RemoveCertAt(0); }), 0x8010001Fu);
}
