// Remembered certificates per role and the trusted store in a private
// registry: lists with gaps, the older single entry, stale values.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>
#include <unistd.h>

#include "RegistrySandbox.h"
#include "platform/Registry.h"
#include "signer/CReg.h"
#include "signer/TLog.h"
#include "signer/certificates/TCertManager.h"
#include "signer/certificates/TCertTrustedStore.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

// Seconds in a day, the unit X509_gmtime_adj works in.
constexpr long kDay = 86400;
// A role's list lives in a subkey named by its number, such as certs\1, while the older single
// entry is a value of that name directly in this key.
const char* const kCerts = "Software\\Qel\\qelsign\\certs";
const char* const kTrusted = "Software\\Qel\\qelsign\\trusted";

// A PEM certificate of that subject and issuer name whose validity ends
// `notAfter` seconds from now (negative: in the past).
std::string MakePem(const std::string& subject, const std::string& issuer, long notAfter, long serial) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(1024), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    // Version numbers are stored counting from 0, so 2 means X.509 v3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    auto setName = [](X509_NAME* name, const std::string& cn) {
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                                   -1, 0);
    };
    setName(X509_get_subject_name(cert.get()), subject);
    setName(X509_get_issuer_name(cert.get()), issuer);
    // The start lies 100 days back, so that a certificate that expired two weeks ago still has an
    // end later than its start.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -100 * kDay);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter);
    X509_set_pubkey(cert.get(), key.get());
    // The certificate is signed with its own key whatever issuer name it bears. "CA" is therefore
    // only a name for matching, and no chain can be verified from these certificates.
    X509_sign(cert.get(), key.get(), EVP_sha256());
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(bio.get(), cert.get());
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // The data pointer belongs to the BIO, so the bytes are copied into the string before the BIO
    // is freed on return.
    return std::string(data, static_cast<size_t>(length));
}

TCertInfo Record(const std::string& pem) {
    TCertInfo record;
    EXPECT_TRUE(TCryptoapi().RecordFromText(pem, record));
    return record;
}

// Sets the count and the given values but removes nothing, so values from an earlier call stay.
// Tests pass an empty list to change the count alone, even to one that does not match the values
// present.
void WriteList(const std::string& path, uint32_t count, const std::vector<std::pair<std::string, std::string>>& values) {
    CReg key;
    ASSERT_TRUE(key.Create(qelwin::HKEY_CURRENT_USER, path));
    ASSERT_TRUE(key.SetDWord("ncerts", count));
    for (const auto& [name, text] : values)
        ASSERT_TRUE(key.SetString(name, text));
}

// A missing key and a missing value both give false, and text is written only on success.
bool HasValue(const std::string& path, const std::string& name, std::string* text = nullptr) {
    CReg key;
    std::string value;
    if (!key.Open(qelwin::HKEY_CURRENT_USER, path, true) || !key.QueryString(name, value))
        return false;
    if (text)
        *text = value;
    return true;
}

// Starts at 0xFFFFFFFF so that a key that cannot be opened is not mistaken for an empty list.
uint32_t Count(const std::string& path) {
    CReg key;
    uint32_t count = 0xFFFFFFFF;
    if (key.Open(qelwin::HKEY_CURRENT_USER, path, true))
        key.QueryDWordAny("ncerts", &count);
    return count;
}

// Runs `work` with a deadline of its own: a loop that does not end fails
// the test program at once instead of running into ctest's time-out.
template <class Work>
auto WithDeadline(Work work) {
    // The thread shares ownership of the task, so the task outlives whichever side finishes first.
    // A packaged_task cannot be copied, which is why the lambda holds a pointer to it.
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(work);
    auto result = task->get_future();
    // Detached, because joining a thread stuck in a loop would wait forever.
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::fprintf(stderr, "the registry list was still being read after 5 s\n");
        std::fflush(stderr);
        // _exit ends the process without running destructors or exit handlers while the stuck
        // thread is still working. It does not flush stdio either, hence the fflush before it.
        _exit(1);
    }
    // Hands over the result of the work, or rethrows an exception it threw.
    return result.get();
}

std::vector<std::string> WarningRecords() {
    std::vector<std::string> records;
    TLog::GetInstance()->GetRecords(2, records);
    return records;
}

} // namespace

TEST(SignerCertManager, ListWithAGapAndUnreadableValues) {
    RegistrySandbox sandbox;
    const std::string a = MakePem("A", "CA", 30 * kDay, 1);
    const std::string c = MakePem("C", "CA", 30 * kDay, 3);
    // ncerts 6: index 1 missing, 3 no certificate, 4 longer than a value
    // may be, 5 past what the key holds.
    WriteList(std::string(kCerts) + "\\1", 6,
              {{"0", a}, {"2", c}, {"3", "not a certificate"}, {"4", std::string(9000, 'A')}});
    TCertManager manager;
    manager.SetRegistryPath(kCerts);
    std::vector<TCertInfo> list;
    TLog::GetInstance()->SetLevel(2);
    TLog::GetInstance()->Trim(0, 0);
    // Unusable values do not make the load fail. The gaps close up, so values 0 and 2 become list
    // entries 0 and 1.
    ASSERT_TRUE(manager.LoadRole(1, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].subjectName, "A");
    EXPECT_EQ(list[1].subjectName, "C");
    const std::vector<std::string> warnings = WarningRecords();
    // Only the values that exist but cannot be used, 3 and 4, are logged; the absent 1 and 5 pass
    // silently. The two texts are joined so that their order does not matter.
    ASSERT_EQ(warnings.size(), 2u);
    const std::string logged = warnings[0] + warnings[1];
    EXPECT_NE(logged.find("registry value 'Software\\Qel\\qelsign\\certs\\1\\3' skipped: no certificate"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("registry value 'Software\\Qel\\qelsign\\certs\\1\\4' skipped: unreadable"),
              std::string::npos)
        << logged;
    TLog::GetInstance()->SetLevel(0);
    // A count far beyond the values loads the same, without trying them all.
    WriteList(std::string(kCerts) + "\\1", 0xFFFFFFFF, {});
    // Capturing the manager by reference is sound because WithDeadline returns only after the work
    // has finished, and otherwise ends the process.
    list = WithDeadline([&manager] {
        std::vector<TCertInfo> loaded;
        EXPECT_TRUE(manager.LoadRole(1, loaded));
        return loaded;
    });
    EXPECT_EQ(list.size(), 2u);

    ASSERT_TRUE(manager.LoadAll());
    std::vector<TCertInfo> got;
    ASSERT_TRUE(manager.GetCertificates(1, got));
    EXPECT_EQ(got.size(), 2u);
    got.clear();
    // Nothing was stored for role 0, which is reported as false and not as an empty list.
    EXPECT_FALSE(manager.GetCertificates(0, got));
}

TEST(SignerCertManager, OlderSingleEntryByAge) {
    RegistrySandbox sandbox;
    struct Case {
        long notAfter;
        bool listed;
    };
    // Expired 13 days and some hours ago: moved; 14 days ago: deleted only.
    const Case cases[] = {{-13 * kDay - 3600, true}, {-14 * kDay - 3600, false}, {10 * kDay, true}};
    // The extra hour in the expired cases keeps the age clear of a day boundary, so the time the
    // test takes cannot tip a case over: 13 days and 1 hour is still kept, 14 days and 1 hour is
    // not.
    for (const Case& c : cases) {
        {
            // The inner block ends the life of this key before the manager reads the registry.
            CReg key;
            ASSERT_TRUE(key.Create(qelwin::HKEY_CURRENT_USER, kCerts));
            ASSERT_TRUE(key.SetString("1", MakePem("Old", "CA", c.notAfter, 7)));
        }
        TCertManager manager;
        manager.SetRegistryPath(kCerts);
        std::vector<TCertInfo> list;
        // The load succeeds even when the old entry is dropped as too long expired, so true does
        // not mean that the list has entries.
        EXPECT_TRUE(manager.LoadRole(1, list)) << c.notAfter;
        EXPECT_EQ(list.size(), c.listed ? 1u : 0u) << c.notAfter;
        // The old value disappears in all three cases, whether its certificate was taken over or
        // not.
        EXPECT_FALSE(HasValue(kCerts, "1")) << c.notAfter;
    }
    // An older entry that holds no certificate stays where it is.
    {
        CReg key;
        ASSERT_TRUE(key.Create(qelwin::HKEY_CURRENT_USER, kCerts));
        ASSERT_TRUE(key.SetString("2", "damaged"));
    }
    TCertManager manager;
    manager.SetRegistryPath(kCerts);
    std::vector<TCertInfo> list;
    // Unlike an expired certificate, an unreadable entry makes the load fail and is not deleted.
    EXPECT_FALSE(manager.LoadRole(2, list));
    EXPECT_TRUE(HasValue(kCerts, "2"));
    EXPECT_FALSE(manager.LoadRole(3, list)); // neither a list nor an older entry
}

TEST(SignerCertManager, AddSaveAndChosen) {
    RegistrySandbox sandbox;
    TCertManager manager;
    // All three share the subject "Jan". The first and the renewed one also share the issuer CA1,
    // while the other comes from CA2, so the test shows that replacement needs both names to match
    // and ignores the serial.
    const TCertInfo first = Record(MakePem("Jan", "CA1", 30 * kDay, 1));
    const TCertInfo other = Record(MakePem("Jan", "CA2", 30 * kDay, 2));
    const TCertInfo renewed = Record(MakePem("Jan", "CA1", 60 * kDay, 3));

    // Without a registry path the list lives in memory only.
    EXPECT_TRUE(manager.AddToRole(1, first, false));
    EXPECT_FALSE(manager.SaveRole(1));
    std::vector<TCertInfo> list;
    EXPECT_FALSE(manager.LoadRole(1, list));

    manager.SetRegistryPath(kCerts);
    ASSERT_TRUE(manager.AddToRole(1, other, true));
    ASSERT_TRUE(manager.AddToRole(1, renewed, true)); // replaces `first`, keeps `other`
    const std::string roleKey = std::string(kCerts) + "\\1";
    EXPECT_EQ(Count(roleKey), 2u);
    std::string text;
    // The renewed certificate takes over slot 0 from the one it replaces, and is not appended
    // after the other.
    ASSERT_TRUE(HasValue(roleKey, "0", &text));
    EXPECT_EQ(text, renewed.pem);
    ASSERT_TRUE(HasValue(roleKey, "1", &text));
    EXPECT_EQ(text, other.pem);

    // A shrinking list leaves the values beyond the count in place.
    WriteList(roleKey, 3, {{"2", first.pem}});
    TCertManager fresh;
    fresh.SetRegistryPath(kCerts);
    // This manager has loaded nothing, and adding does not load the stored list first. The save
    // therefore writes its single entry and a count of 1 over the previous list.
    ASSERT_TRUE(fresh.AddToRole(1, other, true));
    EXPECT_EQ(Count(roleKey), 1u);
    EXPECT_TRUE(HasValue(roleKey, "1"));
    EXPECT_TRUE(HasValue(roleKey, "2"));

    // While a certificate is chosen, the role yields only that one, even after another is added.
    // Once it is forgotten both appear, so choosing also put it in the role's list.
    ASSERT_TRUE(manager.SetChosen(4, first));
    EXPECT_TRUE(manager.HasChosen(4));
    ASSERT_TRUE(manager.AddToRole(4, other, false));
    std::vector<TCertInfo> got;
    ASSERT_TRUE(manager.GetCertificates(4, got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].der, first.der);
    manager.ForgetChosen(4);
    got.clear();
    ASSERT_TRUE(manager.GetCertificates(4, got));
    EXPECT_EQ(got.size(), 2u);
}

// The trusted store is a single object shared by the whole program, so path, entries and flags are
// reset both before and after each test. Otherwise one test's trust mask would carry over into the
// next.
class SignerTrustedStoreRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        store_.SetRegistryPath(kTrusted);
        store_.Clear();
        store_.SetFlags(0);
    }
    void TearDown() override {
        store_.SetRegistryPath("");
        store_.Clear();
        store_.SetFlags(0);
    }
    // As a member it is constructed before SetUp runs, so the private registry is in place before
    // the store gets its path.
    RegistrySandbox sandbox_;
    TCertTrustedStore& store_ = TCertTrustedStore::GetInstance();
};

TEST_F(SignerTrustedStoreRegistry, LoadSkipsBadValues) {
    EXPECT_TRUE(store_.Load()); // no key: an empty store
    EXPECT_EQ(store_.GetCount(), 0u);
    const std::string a = MakePem("A", "CA", 30 * kDay, 1);
    const std::string b = MakePem("B", "CA", 30 * kDay, 2);
    // A value is the usage in decimal, a semicolon and the certificate. Value 1 lacks the
    // certificate and value 2 the usage, so only 0 and 3 can load.
    WriteList(kTrusted, 4, {{"0", "16;" + a}, {"1", "5;"}, {"2", b}, {"3", "255;" + b}});
    TLog::GetInstance()->SetLevel(2);
    TLog::GetInstance()->Trim(0, 0);
    ASSERT_TRUE(store_.Load());
    const std::vector<std::string> warnings = WarningRecords();
    TLog::GetInstance()->SetLevel(0);
    ASSERT_EQ(store_.GetCount(), 2u);
    // Both skipped values are named in the log.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("registry value 'Software\\Qel\\qelsign\\trusted\\1' skipped: no certificate"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("registry value 'Software\\Qel\\qelsign\\trusted\\2' skipped: no usage and certificate"),
              std::string::npos)
        << warnings[1];
    TTrustedCert entry;
    // The skipped values leave no holes: registry value 3 becomes entry 1.
    ASSERT_TRUE(store_.GetAt(1, entry));
    EXPECT_EQ(entry.usage, 255u);
    EXPECT_EQ(entry.certificate.subjectName, "B");
    // A count of 0 or less (as a signed number) trusts none of the values.
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        // The good values 0 and 3 are still in the key, so an empty store shows that the count
        // alone decides. The role lists differ here, as they load their values even with a count
        // of 0xFFFFFFFF.
        WriteList(kTrusted, count, {});
        EXPECT_TRUE(store_.Load()) << count;
        EXPECT_EQ(store_.GetCount(), 0u) << count;
    }
    {
        CReg key;
        ASSERT_TRUE(key.Open(qelwin::HKEY_CURRENT_USER, kTrusted, false));
        ASSERT_TRUE(key.DeleteValue("ncerts"));
    }
    // A key without a count is a failed load, while a key that does not exist at all loads as an
    // empty store.
    EXPECT_FALSE(store_.Load());
}

TEST_F(SignerTrustedStoreRegistry, TrustByUsageAndRemoval) {
    TCryptoapi api;
    const TCertInfo a = Record(MakePem("A", "CA", 30 * kDay, 1));
    const TCertInfo b = Record(MakePem("B", "CA", 30 * kDay, 2));
    const TCertInfo c = Record(MakePem("C", "CA", 30 * kDay, 3));
    // The contexts belong to the test and are released at its end.
    qelwin::PCCERT_CONTEXT contextA = api.GetCertContext(a);
    qelwin::PCCERT_CONTEXT contextC = api.GetCertContext(c);

    EXPECT_EQ(store_.IsTrusted(contextC, 0x10), 1u); // mask 0: not enforced
    ASSERT_TRUE(store_.Add(0x01, a, true));
    // The call succeeds but does not merge the usages: the entry keeps 0x01, which is why it is
    // not trusted for 0x10 below.
    ASSERT_TRUE(store_.Add(0x10, a, true)); // already there: the first flags stay
    store_.SetFlags(0x10);
    EXPECT_EQ(store_.IsTrusted(contextA, 0x10), 0u);
    EXPECT_EQ(store_.IsTrusted(contextC, 0x10), 0u);
    // The 1 means only that no check applies, since 0x01 is outside the mask 0x10. A certificate
    // that passes an enforced check gives the matching usage instead, as 0x10 does below.
    EXPECT_EQ(store_.IsTrusted(contextA, 0x01), 1u); // a usage the store is not enforced for
    EXPECT_EQ(store_.IsTrusted(nullptr, 0x10), 0u);
    // Added in memory only. The next Add saves the whole store, so this entry reaches the registry
    // with it and the stored count becomes 3.
    ASSERT_TRUE(store_.Add(0xFFFF, b, false));
    ASSERT_TRUE(store_.Add(0x10, c, true));
    EXPECT_EQ(store_.IsTrusted(contextC, 0x10), 0x10u);
    EXPECT_EQ(Count(kTrusted), 3u);

    // The later entries move down one place, so B and C are saved as values 0 and 1. The leftover
    // value 2 is deleted, whereas a shrinking role list keeps its surplus values.
    ASSERT_TRUE(store_.Remove(0, true));
    // With two entries left, index 2 is out of range, and the stored count stays at 2.
    EXPECT_FALSE(store_.Remove(2, true));
    EXPECT_EQ(Count(kTrusted), 2u);
    std::string text;
    ASSERT_TRUE(HasValue(kTrusted, "0", &text));
    // The usage is written in decimal: 0xFFFF becomes 65535 and 0x10 becomes 16.
    EXPECT_EQ(text, "65535;" + b.pem);
    ASSERT_TRUE(HasValue(kTrusted, "1", &text));
    EXPECT_EQ(text, "16;" + c.pem);
    EXPECT_FALSE(HasValue(kTrusted, "2"));
    TTrustedCert entry;
    EXPECT_TRUE(store_.Find(c, entry));
    EXPECT_FALSE(store_.Find(a, entry));
    api.CertFreeCertificateContext(contextA);
    api.CertFreeCertificateContext(contextC);
}
