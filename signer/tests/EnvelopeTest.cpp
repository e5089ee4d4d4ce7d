// Enveloped messages: encrypted here and opened by openssl, made by openssl
// and opened here with the personal store or a list of records, and the
// codes of messages that cannot be opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/CertStore.h"
#include "platform/CryptoApiStore.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "testsupport/OpenSslCli.h"
#include "SavedEnvironment.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr char kProvider[] = "Microsoft Strong Cryptographic Provider";

// Two recipients with keys in containers of a private data folder; the
// first one's certificate in "MY" with its key link.
class SignerEnvelope : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Made before setenv below, while the variable still has its earlier value.
        s_environment = new SavedEnvironment({"XDG_DATA_HOME"});
        s_dir = new TestSupport::TempDir;
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        std::filesystem::create_directories(*s_dir / "qel-keys");
        TCryptoapi api;
        for (const char* name : {"alice", "bob"}) {
            ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                      std::string(name) + ".key", "-out", std::string(name) + ".pem",
                                                      "-subj", std::string("/CN=") + name, "-days", "30"}));
            // The unencrypted PEM key, copied under the recipient's name, serves as the key
            // container of that name.
            std::filesystem::copy_file(*s_dir / (std::string(name) + ".key"), *s_dir / ("qel-keys/" + std::string(name)));
            const Bytes pem = TestSupport::ReadFileBytes(*s_dir / (std::string(name) + ".pem"));
            TCertInfo record;
            // The certificate text says nothing about a private key, so the link to provider,
            // container and key spec is filled in by hand afterwards.
            ASSERT_TRUE(api.RecordFromText(std::string(pem.begin(), pem.end()), record));
            record.key.providerName = kProvider;
            record.key.providerType = 1;
            record.key.containerName = name;
            record.key.keySpec = qelwin::AT_KEYEXCHANGE;
            // The order of the loop matters to the tests: s_records[0] is alice and s_records[1]
            // is bob.
            s_records.push_back(record);
        }
        auto my = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(my);
        auto context = qelwin::CertContext::FromDer(qelwin::CertBytes(s_records[0].der.begin(), s_records[0].der.end()));
        ASSERT_TRUE(context);
        // The link stored with the certificate leads from "MY" to alice's container. Bob is left
        // out of the store, so messages for him test a missing recipient.
        context->SetKeyProvInfo(qelwin::CertKeyProvInfo{L"alice", L"Microsoft Strong Cryptographic Provider", 1, 0,
                                                         qelwin::AT_KEYEXCHANGE});
        ASSERT_TRUE(my->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
        delete s_environment;
        s_environment = nullptr;
    }

    static Bytes Content() {
        // 1000 bytes are exactly 125 blocks of eight, so the block ciphers add a whole block of
        // padding.
        Bytes content(1000);
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<uint8_t>(i * 7 + 3);
        return content;
    }
    // openssl with the legacy ciphers.
    static bool Legacy(std::vector<std::string> args) {
        // The options go in after the subcommand, so args must hold at least that. The default
        // provider is named too, because openssl stops loading it by itself once another is given.
        args.insert(args.begin() + 1, {"-provider", "legacy", "-provider", "default"});
        return TestSupport::OpenSsl(*s_dir, args);
    }
    static std::string Text(const std::string& file) {
        const Bytes bytes = TestSupport::ReadFileBytes(*s_dir / file);
        return std::string(bytes.begin(), bytes.end());
    }

    // Shared by the whole suite, since making RSA keys and certificates is slow; m_api is new for
    // each test, so key lengths set on it do not carry over.
    static SavedEnvironment* s_environment;
    static TestSupport::TempDir* s_dir;
    static std::vector<TCertInfo> s_records;
    TCryptoapi m_api;
};

SavedEnvironment* SignerEnvelope::s_environment = nullptr;
TestSupport::TempDir* SignerEnvelope::s_dir = nullptr;
std::vector<TCertInfo> SignerEnvelope::s_records;

} // namespace

TEST_F(SignerEnvelope, EncryptedHereOpensWithOpenssl) {
    struct Case {
        const char* oid;
        uint32_t rc2Bits;
        const char* printed;  // the algorithm line of -cmsout -print
        const char* version;  // the RC2 parameter version, or null
    };
    // RC2 messages carry a coded version instead of the key length: 128 bits are written as 58,
    // hex 3A, and 40 bits as 160, hex A0. A wrong code would make the recipient derive another
    // key.
    const Case cases[] = {
        {"1.2.840.113549.3.7", 128, "algorithm: des-ede3-cbc (1.2.840.113549.3.7)", nullptr},
        {"1.3.14.3.2.7", 40, "algorithm: des-cbc (1.3.14.3.2.7)", nullptr},
        {"1.2.840.113549.3.2", 128, "algorithm: rc2-cbc (1.2.840.113549.3.2)", "INTEGER           :3A"},
        {"1.2.840.113549.3.2", 40, "algorithm: rc2-cbc (1.2.840.113549.3.2)", "INTEGER           :A0"},
        {"1.2.840.113549.3.4", 40, "algorithm: rc4 (1.2.840.113549.3.4)", nullptr},
    };
    const Bytes content = Content();
    for (const Case& c : cases) {
        const std::string label = std::string(c.oid) + " " + std::to_string(c.rc2Bits);
        // Set in each round because the value stays on m_api; DES and triple DES have fixed key
        // lengths.
        m_api.SetRc2KeyBits(c.rc2Bits);
        Bytes message;
        // Encrypting needs just bob's certificate. openssl then decrypts with his key file,
        // independently of the engine's own decryption.
        ASSERT_EQ(m_api.EncryptForRecipient(c.oid, s_records[1], content, message), 0) << label;
        TestSupport::WriteFile(*s_dir / "out.p7m", message);
        ASSERT_TRUE(Legacy({"cms", "-decrypt", "-binary", "-inform", "DER", "-in", "out.p7m", "-recip", "bob.pem",
                            "-inkey", "bob.key", "-out", "out.bin"}))
            << label;
        EXPECT_EQ(TestSupport::ReadFileBytes(*s_dir / "out.bin"), content) << label;
        // Decrypting alone does not show which identifiers were written, so the printed structure
        // is searched for them.
        ASSERT_TRUE(Legacy({"cms", "-cmsout", "-print", "-inform", "DER", "-in", "out.p7m", "-out", "out.txt"}));
        const std::string printed = Text("out.txt");
        EXPECT_NE(printed.find(c.printed), std::string::npos) << label << printed;
        if (c.version != nullptr) {
            EXPECT_NE(printed.find(c.version), std::string::npos) << label << printed;
        }
    }
    // Bit lengths the provider has no cipher for, an unknown algorithm, no
    // certificate.
    m_api.SetRc2KeyBits(56);
    Bytes message = {1, 2, 3};
    EXPECT_EQ(m_api.EncryptForRecipient("1.2.840.113549.3.2", s_records[1], content, message), 3030);
    EXPECT_EQ(m_api.EncryptForRecipient("1.2.3.4", s_records[1], content, message), 3030);
    // Both failures left the earlier bytes in message.
    EXPECT_EQ(message, (Bytes{1, 2, 3}));
    // A record without a certificate has its own code, 3000, although the algorithm is a good one.
    EXPECT_EQ(m_api.EncryptForRecipient("1.2.840.113549.3.7", TCertInfo(), content, message), 3000);
}

TEST_F(SignerEnvelope, MadeByOpensslOpensHere) {
    const Bytes content = Content();
    TestSupport::WriteFile(*s_dir / "plain.bin", content);
    // The certificate at the end of the arguments names the recipient.
    ASSERT_TRUE(Legacy({"cms", "-encrypt", "-des3", "-binary", "-in", "plain.bin", "-outform", "DER", "-out",
                        "alice.p7m", "alice.pem"}));
    ASSERT_TRUE(Legacy({"cms", "-encrypt", "-rc2-40", "-binary", "-in", "plain.bin", "-outform", "DER", "-out",
                        "bob.p7m", "bob.pem"}));
    const Bytes forAlice = TestSupport::ReadFileBytes(*s_dir / "alice.p7m");
    const Bytes forBob = TestSupport::ReadFileBytes(*s_dir / "bob.p7m");

    Bytes out;
    EXPECT_EQ(m_api.DecryptWithPersonalStore(forAlice, out), 0);
    EXPECT_EQ(out, content);
    // Only alice's certificate is in "MY".
    out = {9};
    // 2005 means that no usable key for a recipient was found, and the output keeps its old byte.
    EXPECT_EQ(m_api.DecryptWithPersonalStore(forBob, out), 2005);
    EXPECT_EQ(out, Bytes{9});
    // Here the keys come from the links in the given records, so bob's message opens although "MY"
    // does not know him.
    EXPECT_EQ(m_api.DecryptWithCertificates(s_records, forBob, out), 0);
    EXPECT_EQ(out, content);
    EXPECT_EQ(m_api.DecryptWithCertificates({}, forBob, out), 2005);
    EXPECT_EQ(m_api.DecryptWithCertificates({s_records[0]}, forBob, out), 2005);
    // A certificate without its key link cannot decrypt.
    TCertInfo unlinked = s_records[1];
    // The certificate still matches the recipient, but with the link emptied nothing leads to the
    // private key, and the result is the same 2005.
    unlinked.key = TCertKeyInfo();
    EXPECT_EQ(m_api.DecryptWithCertificates({unlinked}, forBob, out), 2005);
}

TEST_F(SignerEnvelope, MessagesThatAreNotForDecryption) {
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-sign", "-binary", "-in", "alice.pem", "-signer", "alice.pem",
                                              "-inkey", "alice.key", "-outform", "DER", "-out", "signed.p7s"}));
    Bytes out = {7};
    // A well-formed message of another kind, signed instead of enveloped, gives 2003; bytes that
    // cannot be parsed give 32.
    EXPECT_EQ(m_api.DecryptWithPersonalStore(TestSupport::ReadFileBytes(*s_dir / "signed.p7s"), out), 2003);
    // The sequence claims three bytes and two follow, so it is cut short.
    EXPECT_EQ(m_api.DecryptWithPersonalStore({0x30, 0x03, 0x02, 0x01}, out), 32);
    EXPECT_EQ(m_api.DecryptWithPersonalStore({}, out), 32);
    EXPECT_EQ(out, Bytes{7});
    // A message for alice whose content was damaged: the key opens, the
    // padding does not.
    Bytes message;
    m_api.SetRc2KeyBits(40);
    ASSERT_EQ(m_api.EncryptForRecipient("1.2.840.113549.3.7", s_records[0], Content(), message), 0);
    // The content fills its blocks exactly, so the last block is padding alone; a changed byte
    // there garbles that block on decryption. The code is 2000, not 2005, because the recipient's
    // key was found.
    message[message.size() - 3] ^= 0x55;
    EXPECT_EQ(m_api.DecryptWithPersonalStore(message, out), 2000);
    EXPECT_EQ(out, Bytes{7});
}

TEST_F(SignerEnvelope, EncryptedHereOpensHereAtEveryLength) {
    // Every cipher, with lengths about a block and no content at all: the
    // room the size query asks for holds the content, and a message whose
    // key is not reachable is refused also when there is nothing to decrypt.
    const char* const ciphers[] = {"1.2.840.113549.3.7", "1.3.14.3.2.7", "1.2.840.113549.3.2", "1.2.840.113549.3.4"};
    const Bytes all = Content();
    // The length applies to RC2 and RC4 here; the other two ciphers have fixed keys.
    m_api.SetRc2KeyBits(128);
    for (const char* oid : ciphers) {
        // The block ciphers pad to the next multiple of eight, adding a full block at a multiple:
        // 0 and 7 bytes become 8, while 8 and 9 become 16. RC4 adds nothing, so at length 0 its
        // message has no encrypted bytes at all.
        for (const size_t length : {0, 1, 7, 8, 9, 1000}) {
            const std::string label = std::string(oid) + " " + std::to_string(length);
            const Bytes content(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
            Bytes message;
            ASSERT_EQ(m_api.EncryptForRecipient(oid, s_records[0], content, message), 0) << label;
            // The old byte must vanish even when the content is empty; otherwise a length of 0
            // would leave {7} behind.
            Bytes out = {7};
            EXPECT_EQ(m_api.DecryptWithPersonalStore(message, out), 0) << label;
            EXPECT_EQ(out, content) << label;
            // Only alice's certificate is in "MY".
            ASSERT_EQ(m_api.EncryptForRecipient(oid, s_records[1], content, message), 0) << label;
            out = {7};
            // Holds at length 0 as well: a missing key must not pass for an empty content.
            EXPECT_EQ(m_api.DecryptWithPersonalStore(message, out), 2005) << label;
            EXPECT_EQ(out, Bytes{7}) << label;
        }
    }
}
