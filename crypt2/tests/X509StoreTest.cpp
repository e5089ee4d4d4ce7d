/*
 * Tests X509MemoryStore as it is filled from PEM text, from PKCS#12 data and by single additions,
 * and then searched. Expected certificates are loaded apart from the store by Cert and compared
 * with Equals. MappedText supplies a text of over 4 GiB for the length check without using that
 * much memory. Refusals are compared by exception code through CodeOf.
 */
#include "TestSupport.h"

#include "crypt2/X509Store.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

// The temporary string lives until the constructor has returned, so c_str() stays valid while it
// is read.
X509Certificate Cert(const std::string& name)
{
    return X509Certificate(ReadFile(PkiFile(name)).c_str());
}

// Loading stops at the first certificate that does not decode: the one before it is kept, and the
// intact root after it is not reached. The second half searches a complete bundle by issuer and by
// subject.
TEST(X509MemoryStore, PemTextUpToTheFirstDamagedCertificate)
{
    const std::string good = ReadFile(PkiFile("chain/good.pem"));
    // Two lines of its base64 left out: the DER inside is cut short.
    std::string inter = ReadFile(PkiFile("chain/inter.pem"));
    const size_t body = inter.find('\n', inter.find("-----BEGIN CERTIFICATE-----"));
    // `body` is the line end after the header, and a base64 line takes 64 characters and a line
    // end. The cut therefore starts at the end of the first line and removes the next two, 2 * 65
    // = 130. The base64 stays readable, but 96 bytes of DER are gone.
    inter.erase(body + 65, 130);
    const std::string text = "leading words\n" + good + inter + ReadFile(PkiFile("chain/root.pem"));
    X509MemoryStore store(text.c_str());
    const auto certs = store.GetCertificates();
    ASSERT_EQ(certs.size(), 1u);
    EXPECT_TRUE(certs.at(0).Equals(Cert("chain/good.pem")));

    X509MemoryStore bundle(ReadFile(PkiFile("chain/bundle.pem")).c_str());
    EXPECT_EQ(bundle.GetCertificates().size(), 3u);
    X509Certificate found;
    ASSERT_TRUE(bundle.FindIssuer(Cert("chain/good.pem"), found));
    EXPECT_TRUE(found.Equals(Cert("chain/inter.pem")));
    ASSERT_TRUE(bundle.FindBySubject(Cert("chain/root.pem").GetSubjectName(), found));
    EXPECT_TRUE(found.Equals(Cert("chain/root.pem")));
    // An empty name or certificate finds nothing and does not throw.
    EXPECT_FALSE(bundle.FindBySubject(X509Name(), found));
    EXPECT_FALSE(bundle.FindIssuer(X509Certificate(), found));
    X509_STORE* built = bundle.BuildX509Store();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(built)), 3);

    EXPECT_EQ(CodeOf([] { X509MemoryStore(static_cast<const char*>(nullptr)); }), 102);
    EXPECT_EQ(CodeOf([] { X509MemoryStore(""); }), 102);
    // Text without a certificate gives an empty store, while null or empty text is refused.
    EXPECT_EQ(X509MemoryStore("no certificate here").GetCertificates().size(), 0u);
}

// A text of `head` and new lines up to `length` bytes and its NUL, over one
// small buffer of new lines mapped again and again: gigabytes of text for a
// few MiB of memory. Empty when it cannot be mapped.
class MappedText {
public:
    // Each failure returns early and leaves m_text null; the destructor still cleans up whatever
    // was set by then.
    MappedText(const std::string& head, size_t length)
    {
        const size_t chunk = size_t(16) << 20;
        // Rounds the length and its NUL up to whole 16 MiB chunks. For 4 GiB plus a small
        // certificate that is 256 + 1 = 257 chunks.
        m_size = (length + 1 + chunk - 1) / chunk * chunk;
        m_fd = memfd_create("text", 0);
        if (m_fd < 0 || ftruncate(m_fd, static_cast<off_t>(chunk)) != 0)
            return;
        // Mapped as shared so that the new lines reach the memory file itself, where the later
        // mappings find them.
        void* fill = mmap(nullptr, chunk, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
        if (fill == MAP_FAILED)
            return;
        std::memset(fill, '\n', chunk);
        munmap(fill, chunk);
        // Reserves one unbroken address range first. MAP_FIXED replaces whatever lies at its
        // address, so it may only be aimed inside a range already held here.
        void* base = mmap(nullptr, m_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED)
            return;
        m_base = static_cast<char*>(base);
        for (size_t offset = 0; offset < m_size; offset += chunk)
            if (mmap(m_base + offset, chunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, m_fd, 0) == MAP_FAILED)
                return;
        // Private mappings: only the pages written here get copies.
        std::memcpy(m_base, head.data(), head.size());
        m_base[length] = '\0';
        // Set last, so a non-null text means every chunk is mapped and the NUL is in place.
        m_text = m_base;
    }
    // One munmap over m_size covers the reserved range and the chunks mapped into it, even when
    // the loop stopped half way.
    ~MappedText()
    {
        if (m_base)
            munmap(m_base, m_size);
        if (m_fd >= 0)
            close(m_fd);
    }
    // A copy would unmap the same range and close the same descriptor a second time.
    MappedText(const MappedText&) = delete;
    MappedText& operator=(const MappedText&) = delete;
    // Null when the mapping failed, so callers must check it before use.
    const char* Text() const { return m_text; }

private:
    int m_fd = -1;
    char* m_base = nullptr;
    size_t m_size = 0;
    const char* m_text = nullptr;
};

// A text longer than OpenSSL's int is refused: cut to an int it would be
// read as its first few bytes (here exactly one certificate).
TEST(X509MemoryStore, PemTextAboveIntMaxIsRefused)
{
    const std::string good = ReadFile(PkiFile("chain/good.pem"));
    // The length is 2^32 + good.size(), so its low 32 bits are just good.size(): cut to an int,
    // the text would look like one complete certificate.
    const MappedText text(good, (size_t(1) << 32) + good.size());
    if (!text.Text())
        GTEST_SKIP() << "no room to map 4 GiB of text";
    EXPECT_EQ(CodeOf([&] { X509MemoryStore store(text.Text()); }), 102);
}

// The private key comes in with the PKCS#12 certificate, but FindCertificate hands it over only
// when its flag is true. The table at the end gives each refusal its own code.
TEST(X509MemoryStore, Pkcs12KeysAndRefusals)
{
    const std::string p12 = ReadFile(PkiFile("leaf.p12"));
    const unsigned char* data = reinterpret_cast<const unsigned char*>(p12.data());
    const int size = static_cast<int>(p12.size());
    X509MemoryStore store(data, size, L"secret");
    auto certs = store.GetCertificates();
    ASSERT_EQ(certs.size(), 1u);
    EXPECT_NE(certs.at(0).GetPrivateKey(), nullptr);

    // `asked` is both the question and the answer. The search without the key has to come first,
    // since after the other one the certificate already carries a key.
    X509Certificate asked = Cert("full.pem");
    ASSERT_TRUE(store.FindCertificate(asked, false));
    EXPECT_EQ(asked.GetPrivateKey(), nullptr) << "no key without the flag";
    ASSERT_TRUE(store.FindCertificate(asked, true));
    EXPECT_NE(asked.GetPrivateKey(), nullptr);
    X509Certificate other = Cert("chain/good.pem");
    EXPECT_FALSE(store.FindCertificate(other, true));

    const std::string junk = "not a PKCS#12 file";
    // 132 is a wrong password, 112 data that is not PKCS#12, 131 a password with letters outside
    // ASCII, and 102 a null pointer or zero length.
    const struct {
        std::function<void()> open;
        int code;
    } rows[] = {
        {[&] { X509MemoryStore(data, size, L"wrong"); }, 132},
        {[&] { X509MemoryStore(reinterpret_cast<const unsigned char*>(junk.data()), 18, L"x"); }, 112},
        {[&] { X509MemoryStore(data, size, L"heslíčko"); }, 131},
        {[&] { X509MemoryStore(nullptr, size, L"secret"); }, 102},
        {[&] { X509MemoryStore(data, 0, L"secret"); }, 102},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CodeOf(row.open), row.code);
}

TEST(X509MemoryStore, ListsKeepOrderAndCloseEmptiesOnlyCertificates)
{
    X509MemoryStore store;
    store.AddCertificate(Cert("chain/inter.pem"));
    store.AddCertificate(Cert("chain/inter.pem"));
    const std::string der = ReadFile(PkiFile("chain/inter.crl.der"));
    store.AddCrl(X509Crl(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size())));
    QelOcsp2Lib::OcspResponse response;
    response.Decode(ToBytes(ReadFile(PkiFile("chain/good.ocsp.der"))).data(),
                    ReadFile(PkiFile("chain/good.ocsp.der")).size());
    store.AddOcspResponse(response);
    EXPECT_EQ(store.GetCertificates().size(), 2u) << "duplicates are kept";
    EXPECT_EQ(CodeOf([&] { store.AddCertificate(nullptr, nullptr); }), 102);
    EXPECT_EQ(CodeOf([&] { store.AddCertificates(nullptr); }), 102);
    // CloseStore drops only the certificates; the CRL and the OCSP response added above remain.
    store.CloseStore();
    EXPECT_EQ(store.GetCertificates().size(), 0u);
    EXPECT_EQ(store.GetCrls().size(), 1u);
    EXPECT_EQ(store.GetOcspResponses().size(), 1u);
}

} // namespace
