// Lookups by serial number and issuer, the newest certificate of a holder,
// and the headers of the certificate service's containers.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>

#include "platform/CertContext.h"
#include "platform/CertStore.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "testsupport/OpenSslCli.h"

namespace {

using Bytes = std::vector<uint8_t>;

class SignerCertStores : public ::testing::Test {
protected:
    // A certificate authority dir/<name>.pem with its key.
    void MakeAuthority(const std::string& name) {
        ASSERT_TRUE(TestSupport::OpenSsl(m_dir, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout",
                                                 name + ".key", "-out", name + ".pem", "-subj", "/CN=" + name,
                                                 "-days", "30"}));
    }
    // A certificate issued by `authority` (self-signed without one).
    TCertInfo Issue(const std::string& name, const std::string& authority, const std::string& serial,
                    const std::string& days, const std::vector<std::string>& extensions = {}) {
        std::vector<std::string> args = {"req", "-newkey", "rsa:1024", "-nodes", "-keyout", name + ".key",
                                         "-subj", "/CN=" + name + "/O=Qel", "-days", days, "-set_serial", serial,
                                         "-out", name + ".pem"};
        if (authority.empty()) {
            args.insert(args.begin() + 1, "-x509");
        } else {
            args.insert(args.end(), {"-x509", "-CA", authority + ".pem", "-CAkey", authority + ".key"});
        }
        for (const std::string& e : extensions)
            args.insert(args.end(), {"-addext", e});
        EXPECT_TRUE(TestSupport::OpenSsl(m_dir, args));
        const Bytes pem = TestSupport::ReadFileBytes(m_dir / (name + ".pem"));
        TCertInfo record;
        EXPECT_TRUE(m_api.RecordFromText(std::string(pem.begin(), pem.end()), record)) << name;
        return record;
    }
    Bytes Der(const std::string& name) {
        EXPECT_TRUE(TestSupport::OpenSsl(m_dir, {"x509", "-in", name + ".pem", "-outform", "DER", "-out",
                                                 name + ".der"}));
        return TestSupport::ReadFileBytes(m_dir / (name + ".der"));
    }

    TestSupport::TempDir m_dir;
    TCryptoapi m_api;
};

} // namespace

TEST_F(SignerCertStores, SerialNumberAndIssuer) {
    MakeAuthority("ca1");
    MakeAuthority("ca2");
    const std::vector<TCertInfo> records = {Issue("a", "ca1", "26", "30"), Issue("b", "ca2", "26", "30"),
                                            Issue("c", "ca1", "27", "30")};
    TCertInfo found;
    EXPECT_EQ(m_api.RecordBySerialAndIssuer(records, "26", {}, found), 52);
    for (const char* serial : {"26", "0x1A"}) {
        found = TCertInfo();
        EXPECT_EQ(m_api.RecordBySerialAndIssuer(records, serial, Der("ca2"), found), 0) << serial;
        EXPECT_EQ(found.der, records[1].der) << serial;
    }
    EXPECT_EQ(m_api.RecordBySerialAndIssuer(records, "0x1A", Der("ca1"), found), 0);
    EXPECT_EQ(found.der, records[0].der);
    EXPECT_EQ(m_api.RecordBySerialAndIssuer(records, "026", {}, found), 3031);
    EXPECT_EQ(m_api.RecordBySerialAndIssuer(records, "0x1B", {}, found), 0);
    EXPECT_EQ(found.der, records[2].der);
    EXPECT_EQ(m_api.RecordBySerialAndIssuer(records, "", {}, found), 30);
    EXPECT_EQ(m_api.RecordBySerialAndIssuer(std::vector<TCertInfo>(), "26", {}, found), 3031);
    EXPECT_TRUE(m_api.IsIssuedBy(Der("a"), Der("ca1")));
    EXPECT_FALSE(m_api.IsIssuedBy(Der("a"), Der("ca2")));

    // System stores that cannot be opened: their folder's place is a file.
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before ? before : "";
    std::filesystem::create_directories(m_dir / "unreadable");
    TestSupport::WriteText(m_dir / "unreadable/qel-certstores", "not a folder");
    setenv("XDG_DATA_HOME", (m_dir / "unreadable").c_str(), 1);
    EXPECT_EQ(m_api.RecordBySerialAndIssuer(u"MY", "26", {}, found), 4000);
    EXPECT_EQ(m_api.RecordBySerialAndIssuer(u"AddressBook", "26", {}, found), 4001);
    if (before)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(SignerCertStores, NewestOfTheSameHolderAndKind) {
    const std::string holder = "subjectAltName=otherName:1.3.6.1.4.1.58213.4.6;UTF8:555";
    const std::string qualified = "1.3.6.1.5.5.7.1.3=DER:300A3008060604008E460101";
    const std::vector<TCertInfo> records = {Issue("old", "", "1", "10", {holder, qualified}),
                                            Issue("renewed", "", "2", "30", {holder, qualified}),
                                            Issue("commercial", "", "3", "60", {holder}),
                                            Issue("stranger", "", "4", "90", {qualified})};
    ASSERT_EQ(records[0].userId, "555");
    ASSERT_TRUE(records[0].IsQualified());
    TCertInfo newest;
    ASSERT_TRUE(m_api.FindNewest(records, records[0], newest, true));
    EXPECT_EQ(newest.der, records[1].der);
    ASSERT_TRUE(m_api.FindNewest(records, records[2], newest, true));
    EXPECT_EQ(newest.der, records[2].der); // no qualified one stands in for a commercial one

    std::vector<TCertInfo> successors;
    EXPECT_TRUE(m_api.CollectSuccessors(records[0], records, false, successors));
    ASSERT_EQ(successors.size(), 1u);
    EXPECT_EQ(successors[0].der, records[1].der);
    std::vector<TCertInfo> noted = records;
    m_api.NoteSuccessors(noted);
    ASSERT_EQ(noted[0].requestStates.size(), 1u);
    EXPECT_EQ(noted[0].requestStates[0].notAfter, records[1].notAfter);
    EXPECT_EQ(noted[0].requestStates[0].certIssued, 1u);

    // Records without certificates are the same by their modulus.
    TCertInfo a;
    TCertInfo b;
    a.key.publicKey = b.key.publicKey = {1, 2, 3};
    EXPECT_TRUE(TCryptoapi::SameCertificate(a, b));
    b.key.publicKey = {1, 2, 4};
    EXPECT_FALSE(TCryptoapi::SameCertificate(a, b));
    EXPECT_TRUE(TCryptoapi::AnyTimeValid(records, 0));
    EXPECT_FALSE(TCryptoapi::AnyTimeValid(records, 100 * 1440));
}

TEST_F(SignerCertStores, SuccessorsInTheUsersStore) {
    const std::string holder = "subjectAltName=otherName:1.3.6.1.4.1.58213.4.6;UTF8:777";
    const std::string qualified = "1.3.6.1.5.5.7.1.3=DER:300A3008060604008E460101";
    const std::vector<TCertInfo> records = {Issue("first", "", "1", "10", {holder, qualified}),
                                            Issue("second", "", "2", "30", {holder, qualified}),
                                            Issue("other", "", "3", "30", {qualified})};
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before ? before : "";
    setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
    std::vector<TCertInfo> successors;
    // No store yet.
    EXPECT_FALSE(m_api.CollectSuccessors(records[0], u"MY", true, successors));
    {
        auto my = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(my);
        for (const TCertInfo& record : records) {
            auto context = qelwin::CertContext::FromDer(qelwin::CertBytes(record.der.begin(), record.der.end()));
            ASSERT_TRUE(context);
            ASSERT_TRUE(my->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
        }
    }
    EXPECT_TRUE(m_api.CollectSuccessors(records[0], u"MY", true, successors));
    ASSERT_EQ(successors.size(), 1u);
    EXPECT_EQ(successors[0].der, records[1].der);
    successors.clear();
    EXPECT_FALSE(m_api.CollectSuccessors(records[2], u"MY", false, successors));
    EXPECT_TRUE(successors.empty());
    if (before)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(SignerContainerHeaders, CmfAndSig1) {
    auto bytes = [](const std::string& text, Bytes tail) {
        Bytes out(text.begin(), text.end());
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    struct Case {
        bool sig1;
        Bytes input;
        bool ok;
        Bytes payload;
    };
    const Bytes sig1Header = bytes("QELSIG1" + std::string(60, 'n'), {});
    const Case cases[] = {
        {false, bytes("QELCMF", {0x02, 0, 0, 0, 0xAA, 0xBB, 0x30, 0x00}), true, {0x30, 0x00}},
        {false, bytes("QELCMF", {0x04, 0, 0, 0, 0xAA, 0xBB}), false, {}}, // the length points past the end
        {false, bytes("QELCMF", {0xFF, 0xFF, 0xFF, 0xFF, 0x30}), false, {}},
        {false, bytes("QELCMF", {0x30, 0x00}), true, {0x30, 0x00}},       // 7 to 10 bytes: from offset 6
        {false, bytes("QELCMF", {}), false, {}},
        {false, bytes("QELCMX", {0x30, 0x00}), false, {}},
        {true, bytes(std::string(sig1Header.begin(), sig1Header.end()), {0x30}), true, {0x30}},
        {true, bytes(std::string(sig1Header.begin(), sig1Header.end()), {0x01, 0, 0, 0, 0x5A, 0x30, 0x00}), true,
         {0x30, 0x00}},
        {true, bytes(std::string(sig1Header.begin(), sig1Header.end()), {0x00, 0x00, 0x01, 0x00, 0x30}), false, {}},
        {true, bytes(std::string(sig1Header.begin(), sig1Header.end()), {0x01, 0, 0, 0, 0x5A}), false, {}},
        {true, bytes("QELSIG2" + std::string(60, 'n'), {0x30}), false, {}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        Bytes payload = {0xEE};
        const bool ok = c.sig1 ? TCryptoapi::StripSig1Header(c.input, payload)
                               : TCryptoapi::StripCmfHeader(c.input, payload);
        EXPECT_EQ(ok, c.ok) << i;
        EXPECT_EQ(payload, c.ok ? c.payload : Bytes{0xEE}) << i;
    }
}
