// Certificate and key views of the HTTP library.
#include <http/HttpClientException.h>
#include <http/x509/X509Certificate.h>

#include <tsa/PeerProcess.h>

#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <fstream>
#include <functional>
#include <iterator>

using namespace QelHttpClientLib;

namespace {

std::string ReadText(const std::string& name)
{
    std::ifstream in(QelTesting::TsaPkiDirectory() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<unsigned char> CertDer(const std::string& name)
{
    return QelTesting::TsaCertificateDer(name);
}

int CodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const HttpClientException& e) {
        return e.GetErrorNumber();
    }
    return 0;
}

TEST(X509CertificateView, FieldsInCertificateOrder)
{
    const auto der = CertDer("views.pem");
    X509Certificate cert(der.data(), static_cast<long>(der.size()));
    EXPECT_EQ(cert.GetExtendedKeyUsages(), (std::vector<std::string>{"1.3.6.1.5.5.7.3.1", "1.3.6.1.5.5.7.3.8"}));
    EXPECT_EQ(cert.GetSubjectKeyId().size(), 20u);
    EXPECT_EQ(cert.GetAuthorityKeyId().size(), 20u);
    EXPECT_EQ(cert.GetVersion(), 2);
    EXPECT_LT(cert.GetNotBefore(), cert.GetNotAfter());
    EXPECT_EQ(cert.Export(), der);
    EXPECT_EQ(cert.GetKey(), nullptr);
    const X509Certificate copy(cert);
    EXPECT_EQ(copy.Export(), der);
    EXPECT_EQ(copy.GetSubjectPublicKeyInfo(), cert.GetSubjectPublicKeyInfo());
    EXPECT_EQ(CodeOf([] { X509Certificate().GetSubjectPublicKeyInfo(); }), 102);
}

TEST(X509CertificateView, BadInput)
{
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_EQ(CodeOf([] { X509Certificate(nullptr, 3); }), 102);
    EXPECT_EQ(CodeOf([&] { X509Certificate(junk, 0); }), 102);
    EXPECT_EQ(CodeOf([&] { X509Certificate(junk, sizeof junk); }), 111);
}

TEST(HttpClientKeyView, ImportsAndParts)
{
    struct Case {
        const char* name;
        std::function<void(HttpClientKey&)> import;
        int code;
        int parts;
    };
    const std::string p12 = ReadText("views.p12");
    const auto* p12Data = reinterpret_cast<const unsigned char*>(p12.data());
    const std::vector<Case> cases = {
        {"EC PEM", [](auto& k) { k.ImportPem(ReadText("views.key").c_str(), nullptr); }, 0, 6},
        {"RSA PEM", [](auto& k) { k.ImportPem(ReadText("rsa.key").c_str(), nullptr); }, 0, 3},
        {"encrypted PEM", [](auto& k) { k.ImportPem(ReadText("views-enc.key").c_str(), L"secret"); }, 0, 6},
        {"wrong PEM password", [](auto& k) { k.ImportPem(ReadText("views-enc.key").c_str(), L"wrong"); }, 128, 0},
        {"non-ASCII password", [](auto& k) { k.ImportPem(ReadText("views-enc.key").c_str(), L"h\u00e9slo"); }, 127, 0},
        {"no key in text", [](auto& k) { k.ImportPem("text", nullptr); }, 112, 0},
        {"empty text", [](auto& k) { k.ImportPem("", nullptr); }, 102, 0},
        {"PKCS#12", [&](auto& k) { k.ImportPfx(p12Data, static_cast<long>(p12.size()), L"secret"); }, 0, 6},
        {"wrong PKCS#12 password", [&](auto& k) { k.ImportPfx(p12Data, static_cast<long>(p12.size()), L"x"); }, 128, 0},
        {"not PKCS#12", [](auto& k) { k.ImportPfx(reinterpret_cast<const unsigned char*>("abc"), 3, nullptr); }, 126, 0},
        {"PKCS#12 size 0", [&](auto& k) { k.ImportPfx(p12Data, 0, nullptr); }, 102, 0},
        {"PKCS#12 asking too much work",
         [](auto& k) {
             const std::string big = ReadText("views-bigmac.p12");
             k.ImportPfx(reinterpret_cast<const unsigned char*>(big.data()), static_cast<long>(big.size()), L"secret");
         },
         129, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClientKey key;
        EXPECT_EQ(CodeOf([&] { c.import(key); }), c.code);
        EXPECT_EQ(key.GetKeyParts(), c.parts);
    }
}

} // namespace

#include <crypt2/OcspException.h>
#include <ocsp/OcspCertificate.h>
#include <ocsp/OcspKey.h>

namespace {

TEST(OcspCertificateView, SameFieldsAsTheHttpView)
{
    const auto der = CertDer("views.pem");
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    const QelOcsp2Lib::OcspCertificate ocsp(x);
    X509_free(x);
    const X509Certificate http(der.data(), static_cast<long>(der.size()));
    EXPECT_EQ(ocsp.GetExtendedKeyUsages(), http.GetExtendedKeyUsages());
    EXPECT_EQ(ocsp.GetSubjectKeyId(), http.GetSubjectKeyId());
    EXPECT_EQ(ocsp.GetAuthorityKeyId(), http.GetAuthorityKeyId());
    EXPECT_EQ(ocsp.GetSubjectDer(), http.GetSubjectDer());
    EXPECT_EQ(ocsp.GetIssuerDer(), http.GetIssuerDer());
    EXPECT_EQ(BN_cmp(ocsp.GetSerialNumber(), http.GetSerialNumber()), 0);
    EXPECT_EQ(ocsp.GetNotAfter(), http.GetNotAfter());

    QelOcsp2Lib::OcspKey key;
    key.ImportPem(ReadText("views.key").c_str(), nullptr);
    QelOcsp2Lib::OcspCertificate withKey(ocsp);
    withKey.SetKey(key);
    const QelOcsp2Lib::OcspCertificate copy(withKey);
    ASSERT_NE(copy.GetKey(), nullptr);
    EXPECT_EQ(copy.GetKey()->GetKeyParts(), 6);
    try {
        key.ImportPem(ReadText("views-enc.key").c_str(), L"wrong");
        FAIL();
    } catch (const QelOcsp2Lib::OcspException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 128);
    }
}

} // namespace
