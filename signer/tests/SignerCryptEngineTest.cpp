// The engine's signatures of texts and its enveloped messages: texts signed
// here and verified by openssl; texts and files encrypted here and opened
// by openssl, made by openssl and opened here, signed and encrypted then
// decrypted and verified, and the cipher settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "RoleCertificates.h"
#include "SavedEnvironment.h"
#include "ScriptedDialogs.h"
#include "ScriptedPrompts.h"
#include "platform/CertStore.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "testsupport/OpenSslCli.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Bits for SetCryptFlags, joined with OR. The tests pass the whole set again whenever they change
// a bit, so kNoGui is repeated each time the input or output form changes.
constexpr uint32_t kNoGui = 0x10;
// The input file is DER. Without this bit a file is read as text, either PEM or bare base64.
constexpr uint32_t kSrcDer = 0x01;
// The output file is written as DER. Without it the engine writes base64, which the tests decode
// before openssl reads it as DER.
constexpr uint32_t kDstDer = 0x02;

// root -> "signer" (signature key) and "receiver" (key-exchange key, its
// certificate in "MY" with the key's link); the root in "Root".
class SignerCryptEngine : public ::testing::Test {
protected:
    // Runs once for the suite, and the order matters: the variables are redirected into the
    // temporary directory first, then the certificates are issued, the key files put in place and
    // the stores filled. A store opened before the setenv calls could lead to the user's own data.
    static void SetUpTestSuite() {
        // Created ahead of the setenv calls, so that it can note the values that stood before the
        // suite changed them.
        s_environment = new SavedEnvironment({"XDG_DATA_HOME", "QEL_PROGRAMDATA", "XDG_CONFIG_HOME"});
        s_dir = new TestSupport::TempDir;
        const TestSupport::TempDir& dir = *s_dir;
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("QEL_PROGRAMDATA", (dir / "programdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // The root is issued first because the other two name it as their issuer. CA:TRUE and
        // keyCertSign are needed for openssl to accept it as the issuer when it verifies a chain
        // with -CAfile root.pem.
        Issue("root", "", {"-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                           "keyUsage=critical,keyCertSign,cRLSign"});
        Issue("signer", "root", {});
        Issue("receiver", "root", {});
        // The directory must exist before the copies, as copy_file creates no parent. The key
        // files lose their ".key" ending here: the bare names "signer" and "receiver" are the
        // container names used in the key links below.
        std::filesystem::create_directories(dir / "data/qel-keys");
        for (const char* name : {"signer", "receiver"})
            std::filesystem::copy_file(dir / (std::string(name) + ".key"), dir / ("data/qel-keys/" + std::string(name)));
        auto root = qelwin::CertStore::OpenSystem(L"Root", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(root);
        auto rootContext = qelwin::CertContext::FromDer(Der("root"));
        ASSERT_TRUE(rootContext);
        ASSERT_TRUE(root->Add(*rootContext, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
        auto my = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(my);
        auto receiver = qelwin::CertContext::FromDer(Der("receiver"));
        ASSERT_TRUE(receiver);
        // The key link is set before Add, so the certificate goes into the store together with the
        // link that decryption needs to find the private key.
        receiver->SetKeyProvInfo(qelwin::CertKeyProvInfo{L"receiver", L"Microsoft Strong Cryptographic Provider", 1,
                                                          0, qelwin::AT_KEYEXCHANGE});
        ASSERT_TRUE(my->Add(*receiver, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
        // Receivers are found in the address book.
        auto addressBook = qelwin::CertStore::OpenSystem(L"AddressBook", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(addressBook);
        // A second context built from the same DER, with no key link: encrypting to the receiver
        // takes the public key alone, and the private key is reached through "MY".
        auto receiverOnly = qelwin::CertContext::FromDer(Der("receiver"));
        ASSERT_TRUE(receiverOnly && addressBook->Add(*receiverOnly, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
        auto signer = qelwin::CertContext::FromDer(Der("signer"));
        ASSERT_TRUE(signer);
        // The container, provider, type and key specification are the same as those SetUp writes
        // into the chosen record. Keep both places in step when changing one.
        signer->SetKeyProvInfo(qelwin::CertKeyProvInfo{L"signer", L"Microsoft Enhanced RSA and AES Cryptographic Provider",
                                                        24, 0, qelwin::AT_SIGNATURE});
        ASSERT_TRUE(my->Add(*signer, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
    }
    // The directory goes first and the saved environment last, the reverse of their creation.
    // Setting the pointers to null keeps a repeated run of the suite from seeing freed objects,
    // and deleting null does nothing if the set-up stopped early.
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
        delete s_environment;
        s_environment = nullptr;
    }
    // An empty issuer name is used for the root. The subject is built from the name, for example
    // "/CN=Encrypt signer" for "signer".
    static void Issue(const std::string& name, const std::string& issuer, std::vector<std::string> extensions) {
        RoleCertificates::Issue(*s_dir, name, "/CN=Encrypt " + name, issuer, extensions);
    }
    static Bytes Der(const std::string& name) { return RoleCertificates::Der(*s_dir, name); }
    // Before each test, chooses the signer for role 1 and loads the receiver without choosing it.
    // The language is fixed as well, because one test compares an error text word for word.
    void SetUp() override {
        TResource::GetInstance()->SetLanguage(2);
        engine.SetCryptFlags(kNoGui);
        // The remembered certificates of earlier tests are not this one's.
        engine.CertManager().Clear();
        TCryptoapi api;
        TCertInfo signer;
        ASSERT_TRUE(api.RecordFromEncoded(Der("signer"), signer));
        // A record made from the encoded certificate knows nothing of a private key, so the link
        // to the key is filled in by hand before the record is chosen.
        signer.key.providerName = "Microsoft Enhanced RSA and AES Cryptographic Provider";
        signer.key.providerType = 24;
        signer.key.containerName = "signer";
        signer.key.keySpec = qelwin::AT_SIGNATURE;
        // Role 1 is the signature certificate. Elsewhere in these tests role 0 is the
        // authentication certificate and role 3 the receiver.
        ASSERT_TRUE(engine.CertManager().SetChosen(1, signer));
        ASSERT_TRUE(api.RecordFromEncoded(Der("receiver"), receiver));
    }
    // Kept out of SetUp so that a test can first see what happens with no receiver. ASSERT_TRUE
    // returns from this helper and not from the test, so after a failure here the test body still
    // goes on.
    void ChooseReceiver() { ASSERT_TRUE(engine.CertManager().SetChosen(3, receiver)); }
    static std::string Path(const std::string& name) { return *s_dir / name; }
    // Widens character by character with no decoding, so it fits ASCII text and paths alone. Ascii
    // below is the reverse and would cut off the upper byte of other characters; base64 output has
    // none.
    static std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
    static std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }
    // Takes a name relative to the suite's directory and keeps the bytes as they are, zero bytes
    // and CR LF included.
    static std::string Text(const std::string& name) {
        const Bytes bytes = TestSupport::ReadFileBytes(Path(name));
        return std::string(bytes.begin(), bytes.end());
    }
    // openssl's decryption of a file with the receiver's key.
    static bool OpensslDecrypt(const std::string& in, const std::string& form, const std::string& out) {
        return TestSupport::OpenSsl(*s_dir, {"cms", "-decrypt", "-provider", "legacy", "-provider", "default",
                                             "-inform", form, "-in", in, "-recip", "receiver.pem", "-inkey",
                                             "receiver.key", "-out", out});
    }
    static bool Base64Decode(const std::string& in, const std::string& out) {
        return TestSupport::OpenSsl(*s_dir, {"base64", "-d", "-in", in, "-out", out});
    }

    static SavedEnvironment* s_environment;
    static TestSupport::TempDir* s_dir;
    // Google Test builds a new fixture for each test, so flags and cipher settings start fresh.
    // The chosen certificates are the exception, hence the Clear in SetUp.
    TSigner engine;
    TCertInfo receiver;
};

SavedEnvironment* SignerCryptEngine::s_environment = nullptr;
TestSupport::TempDir* SignerCryptEngine::s_dir = nullptr;

} // namespace

TEST_F(SignerCryptEngine, EncryptedTextOpensWithOpenssl) {
    // A marker value: if a failing call wrote to its output, even an empty string, the comparison
    // below would show it.
    std::u16string out = u"untouched";
    // SetUp leaves role 3 empty, so this fails before there is anyone to encrypt to.
    EXPECT_FALSE(engine.EncryptMessage(u"Secret text.", out));
    EXPECT_EQ(engine.GetLastErrorNumber(), 3026u);
    EXPECT_EQ(engine.GetLastErrorStr(), "Default receiver key exchange certificate is not set.");
    EXPECT_EQ(out, u"untouched");
    ChooseReceiver();
    // With the receiver now chosen, the empty text is what fails. The other calls here report an
    // empty required argument with the same 30.
    EXPECT_FALSE(engine.EncryptMessage(u"", out));
    EXPECT_EQ(engine.GetLastErrorNumber(), 30u);

    ASSERT_TRUE(engine.EncryptMessage(u"Secret text.", out)) << engine.GetLastErrorStr();
    const std::string base64 = Ascii(out);
    // Lines of 72 characters, each ended by CR LF.
    ASSERT_GT(base64.size(), 74u);
    // Characters 0 to 71 are the first line, 72 and 73 its line end. The size check above must
    // stay an ASSERT: substr throws when its start lies past the end of the string.
    EXPECT_EQ(base64.substr(72, 2), "\r\n");
    EXPECT_EQ(base64.substr(base64.size() - 2), "\r\n");
    // openssl gets the message as DER, so the base64 layer is taken off by openssl too and no
    // engine code takes part in the check.
    TestSupport::WriteText(Path("text.b64"), base64);
    ASSERT_TRUE(Base64Decode("text.b64", "text.p7m"));
    ASSERT_TRUE(OpensslDecrypt("text.p7m", "DER", "text.out"));
    EXPECT_EQ(Text("text.out"), "Secret text.");
    // 3DES by default.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-cmsout", "-print", "-inform", "DER", "-in", "text.p7m",
                                              "-out", "text.txt"}));
    // des-ede3-cbc is OpenSSL's name for triple DES with three keys in CBC mode.
    EXPECT_NE(Text("text.txt").find("des-ede3-cbc"), std::string::npos) << Text("text.txt");

    // And back here through the personal store.
    std::u16string plain;
    ASSERT_TRUE(engine.DecryptMessage(out, plain)) << engine.GetLastErrorStr();
    EXPECT_EQ(plain, u"Secret text.");
    std::u16string last;
    // The decrypted text is also kept in the engine and can be fetched after the call.
    engine.GetLastMessage(last);
    EXPECT_EQ(last, u"Secret text.");
}

TEST_F(SignerCryptEngine, SignedAndEncryptedTextDecryptsAndVerifies) {
    ChooseReceiver();
    std::u16string out;
    // Uses two roles at once: the signature certificate from SetUp signs, and the receiver chosen
    // above gets the envelope.
    ASSERT_TRUE(engine.SignAndEncrypt(u"Signed secret.", 1, u"", out)) << engine.GetLastErrorStr();
    std::u16string plain;
    ASSERT_TRUE(engine.DecryptAndVerify(out, plain)) << engine.GetLastErrorNumber() << " " << engine.GetLastErrorStr();
    EXPECT_EQ(plain, u"Signed secret.");

    // The envelope holds the SignedData as base64 text, which openssl
    // verifies against the root.
    TestSupport::WriteText(Path("signed.b64"), Ascii(out));
    // Three layers come off in turn: base64 to the envelope in signed.p7m, decryption to base64
    // text in signed.inner, and a second decoding to the SignedData in signed.der. Skipping the
    // second decoding would hand openssl text where it is told to expect DER.
    ASSERT_TRUE(Base64Decode("signed.b64", "signed.p7m"));
    ASSERT_TRUE(OpensslDecrypt("signed.p7m", "DER", "signed.inner"));
    ASSERT_TRUE(Base64Decode("signed.inner", "signed.der"));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-inform", "DER", "-in", "signed.der", "-CAfile",
                                              "root.pem", "-out", "signed.out"}));
    EXPECT_EQ(Text("signed.out"), "Signed secret.");

    // A plain envelope holds no signature: decryption gives its text,
    // verification fails.
    ASSERT_TRUE(engine.EncryptMessage(u"Not signed.", out));
    EXPECT_FALSE(engine.DecryptAndVerify(out, plain));
    EXPECT_NE(engine.GetLastErrorNumber(), 0u);
    // The value is still the one from the first call: a failed verification does not hand out the
    // text it decrypted.
    EXPECT_EQ(plain, u"Signed secret.");
}

TEST_F(SignerCryptEngine, OpensslFilesDecryptToFiles) {
    // The length must be given because the text holds a zero byte, where a plain C string would
    // end. It counts 7 characters up to the zero, the zero itself, 8 for " content" and 2 for CR
    // LF, which makes 18.
    TestSupport::WriteText(Path("plain.bin"), std::string("Binary \0 content\r\n", 18));
    // -binary stops openssl from rewriting line ends, so the output can be compared with the input
    // byte for byte.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-encrypt", "-des3", "-binary", "-in", "plain.bin", "-outform",
                                              "DER", "-out", "plain.p7m", "receiver.pem"}));
    // The directory is shared by the whole suite, and without the overwrite flag a file left there
    // would make the first decryption fail with 7103.
    std::filesystem::remove(Path("plain.out"));
    engine.SetCryptFlags(kNoGui | kSrcDer);
    ASSERT_TRUE(engine.DecryptFileToFile(Wide(Path("plain.p7m")), Wide(Path("plain.out"))))
        << engine.GetLastErrorStr();
    EXPECT_EQ(TestSupport::ReadFileBytes(Path("plain.out")), TestSupport::ReadFileBytes(Path("plain.bin")));
    // An existing output stays unless overwriting is allowed.
    EXPECT_FALSE(engine.DecryptFileToFile(Wide(Path("plain.p7m")), Wide(Path("plain.out"))));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7103u);
    // Bit 1 of the file flags allows overwriting. It stays set on this engine for the rest of the
    // test.
    engine.SetFileFlags(1);
    EXPECT_TRUE(engine.DecryptFileToFile(Wide(Path("plain.p7m")), Wide(Path("plain.out"))));
    // An empty output name is an error here, whereas DecryptVerifyFileToFile takes it as a request
    // to verify without writing.
    EXPECT_FALSE(engine.DecryptFileToFile(Wide(Path("plain.p7m")), u""));
    EXPECT_EQ(engine.GetLastErrorNumber(), 30u);
    EXPECT_FALSE(engine.DecryptFileToFile(Wide(Path("missing.p7m")), Wide(Path("missing.out"))));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7101u);
    // Text mode: the file is base64 and so is its content; content that
    // holds no base64 gives 5 and no output.
    engine.SetCryptFlags(kNoGui);
    // Since overwriting is still allowed, the file must be gone beforehand; otherwise the checks
    // that no output exists would fail on the earlier result.
    std::filesystem::remove(Path("plain.out"));
    TestSupport::WriteText(Path("text.txt"), "QmFzZTY0\r\n");
    TestSupport::WriteText(Path("none.txt"), "!?* ()\r\n");
    // The PEM output is itself base64 around the envelope, which suits an engine whose flags no
    // longer hold kSrcDer.
    for (const char* name : {"text", "none"})
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-encrypt", "-des3", "-binary", "-in",
                                                  std::string(name) + ".txt", "-outform", "PEM", "-out",
                                                  std::string(name) + ".pem", "receiver.pem"}));
    ASSERT_TRUE(engine.DecryptFileToFile(Wide(Path("text.pem")), Wide(Path("text.out"))));
    // Two decodings took place: the PEM text gave the envelope, and the 8 characters of decrypted
    // base64 gave the 6 bytes "Base64".
    EXPECT_EQ(Text("text.out"), "Base64");
    EXPECT_FALSE(engine.DecryptFileToFile(Wide(Path("none.pem")), Wide(Path("plain.out"))));
    EXPECT_EQ(engine.GetLastErrorNumber(), 5u);
    EXPECT_FALSE(std::filesystem::exists(Path("plain.out")));
    // A signed message is no envelope.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-sign", "-in", "plain.bin", "-signer", "signer.pem", "-inkey",
                                              "signer.key", "-outform", "DER", "-out", "signed.p7s"}));
    engine.SetCryptFlags(kNoGui | kSrcDer);
    // The file is well-formed DER, so what fails is the message type: SignedData where an envelope
    // is expected. That has its own code, 2003, and leaves no output.
    EXPECT_FALSE(engine.DecryptFileToFile(Wide(Path("signed.p7s")), Wide(Path("plain.out"))));
    EXPECT_EQ(engine.GetLastErrorNumber(), 2003u);
    EXPECT_FALSE(std::filesystem::exists(Path("plain.out")));
}

TEST_F(SignerCryptEngine, SignedFileDecryptsVerifiesAndRebuildsTheResults) {
    // -nodetach puts the content inside the signature. With a detached one there would be no
    // content to write to cert.out after decryption.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-sign", "-nodetach", "-binary", "-in", "signer.pem", "-signer",
                                              "signer.pem", "-inkey", "signer.key", "-outform", "DER", "-out",
                                              "cert.p7s"}));
    // Here the envelope holds the SignedData as raw DER. With kSrcDer set the engine takes both
    // layers in that form, unlike the text calls, where both are base64.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-encrypt", "-aes128", "-binary", "-in", "cert.p7s", "-outform",
                                              "DER", "-out", "cert.p7m", "receiver.pem"}));
    engine.SetCryptFlags(kNoGui | kSrcDer);
    engine.SetFileFlags(1);
    ASSERT_TRUE(engine.DecryptVerifyFileToFile(Wide(Path("cert.p7m")), Wide(Path("cert.out"))))
        << engine.GetLastErrorStr();
    EXPECT_EQ(Text("cert.out"), Text("signer.pem"));
    // The count comes from the message found inside the envelope, so the inner signature was read
    // and its results kept.
    EXPECT_EQ(engine.GetSignatureCount(), 1u);
    // Without an output name it only verifies.
    EXPECT_TRUE(engine.DecryptVerifyFileToFile(Wide(Path("cert.p7m")), u""));
    EXPECT_FALSE(engine.DecryptVerifyFileToFile(u"", u""));
    EXPECT_EQ(engine.GetLastErrorNumber(), 30u);
}

TEST_F(SignerCryptEngine, CipherSettings) {
    struct Case {
        const char* name;
        bool accepted;
        // The cipher number expected after the call. The rows depend on their order: a refused
        // name must leave the cipher of the last accepted row, so the three refusals after "RC2"
        // still expect 0x6003.
        int32_t number;
    };
    // Names are case-sensitive; a hash row is no cipher.
    for (const Case& c : {Case{"RC2", true, 0x6003}, Case{"rc2", false, 0x6003}, Case{"SHA1", false, 0x6003},
                          Case{"", false, 0x6003}, Case{"DES", true, 0x6001}, Case{"3DES", true, 0x6002}}) {
        EXPECT_EQ(engine.SetCfgContentEncryptionAlgorithmStr(c.name), c.accepted) << c.name;
        // A successful call also clears the error of the one before: "DES" gives 0 although the
        // empty name just ahead of it left 3029.
        EXPECT_EQ(engine.GetLastErrorNumber(), c.accepted ? 0u : 3029u) << c.name;
        EXPECT_EQ(engine.GetCfgContentEncryptionAlgorithmNumber(), c.number) << c.name;
    }
    // 0x5FFF, one below 0x6000, is refused, and the 3DES chosen by the last row of the loop stays.
    EXPECT_FALSE(engine.SetCfgContentEncryptionAlgorithmNumber(0x6000 - 1));
    EXPECT_EQ(engine.GetLastErrorNumber(), 3029u);
    EXPECT_EQ(engine.GetCfgContentEncryptionAlgorithmStr(), "3DES");
    // The setters by number and by name change the same setting, so a cipher set as 0x6004 reads
    // back as "RC4".
    EXPECT_TRUE(engine.SetCfgContentEncryptionAlgorithmNumber(0x6004));
    EXPECT_EQ(engine.GetCfgContentEncryptionAlgorithmStr(), "RC4");

    // RC2 with 128 bits, shown by openssl; a full reset brings 3DES back,
    // the key length stays.
    ChooseReceiver();
    EXPECT_EQ(engine.GetCfgRc2KeyBitLen(), 40u);
    ASSERT_TRUE(engine.SetCfgContentEncryptionAlgorithmStr("RC2"));
    // The key length is a setting apart from the cipher. 128 differs from the starting value of
    // 40, so both the printed parameter and the check after Reset can show that it was really used
    // and kept.
    engine.SetCfgRc2KeyBitLen(128);
    std::u16string out;
    ASSERT_TRUE(engine.EncryptMessage(u"RC2 text.", out)) << engine.GetLastErrorStr();
    TestSupport::WriteText(Path("rc2.b64"), Ascii(out));
    ASSERT_TRUE(Base64Decode("rc2.b64", "rc2.p7m"));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-cmsout", "-print", "-inform", "DER", "-in", "rc2.p7m", "-out",
                                              "rc2.txt"}));
    const std::string printed = Text("rc2.txt");
    EXPECT_NE(printed.find("rc2-cbc"), std::string::npos) << printed;
    // RC2CBCParameter: version 58 (0x3A) stands for 128 effective bits.
    EXPECT_NE(printed.find("INTEGER           :3A"), std::string::npos) << printed;
    ASSERT_TRUE(OpensslDecrypt("rc2.p7m", "DER", "rc2.out"));
    EXPECT_EQ(Text("rc2.out"), "RC2 text.");
    // At this point the cipher is RC2 and the length 128, neither of them a starting value, so the
    // two checks below can tell a setting that was reset from one that was kept.
    engine.Reset();
    EXPECT_EQ(engine.GetCfgContentEncryptionAlgorithmNumber(), 0x6002);
    EXPECT_EQ(engine.GetCfgRc2KeyBitLen(), 128u);
}

TEST_F(SignerCryptEngine, SignedTextsVerifyWithOpenssl) {
    std::u16string out;
    // The 1 puts the signer's certificate into the message, so openssl can verify with nothing
    // more than the root. The false asks for the content to be included.
    ASSERT_TRUE(engine.SignString(u"Signed text.", 1, false, u"", u"", out)) << engine.GetLastErrorStr();
    const std::string base64 = Ascii(out);
    EXPECT_EQ(base64.substr(72, 2), "\r\n");
    TestSupport::WriteText(Path("sign.b64"), base64);
    ASSERT_TRUE(Base64Decode("sign.b64", "sign.p7s"));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-inform", "DER", "-in", "sign.p7s", "-CAfile",
                                              "root.pem", "-out", "sign.out"}));
    EXPECT_EQ(Text("sign.out"), "Signed text.");
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-cmsout", "-print", "-inform", "DER", "-in", "sign.p7s",
                                              "-out", "sign.txt"}));
    // The signing time is among the attributes of the signature, so two signatures of one text
    // need not be equal. Compare verified content, not signature bytes.
    EXPECT_NE(Text("sign.txt").find("signingTime"), std::string::npos);

    // The authentication signature: the prefix and the message, 32 bytes.
    TCertInfo authentication;
    // SetUp fills role 1 alone. The same certificate is copied to role 0, because
    // SignAuthenticationString does not fall back to role 1 and would fail with 3014.
    ASSERT_TRUE(engine.CertManager().GetChosen(1, authentication));
    ASSERT_TRUE(engine.CertManager().SetChosen(0, authentication));
    // An authentication is never confirmed in a dialog, whatever the flags.
    engine.SetCryptFlags(8);
    // The flags hold no kNoGui here, and with the same value 8 SignString does ask in
    // TheConfirmationDecides.
    ASSERT_TRUE(engine.SignAuthenticationString(u"abc", u"", out)) << engine.GetLastErrorStr();
    // Must come before the next SignString, which would otherwise ask for a confirmation.
    engine.SetCryptFlags(kNoGui);
    TestSupport::WriteText(Path("auth.b64"), Ascii(out));
    ASSERT_TRUE(Base64Decode("auth.b64", "auth.p7s"));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "auth.p7s",
                                              "-CAfile", "root.pem", "-out", "auth.out"}));
    // The prefix has 27 characters, CR LF adds 2 and the message 3, together 32. Without -binary
    // openssl could treat the line end as text and change it.
    EXPECT_EQ(Text("auth.out"), "VelmarAuthenticationString:\r\nabc");

    // Detached: openssl needs the content.
    ASSERT_TRUE(engine.SignString(u"Detached text.", 0, true, u"", u"", out));
    TestSupport::WriteText(Path("detached.b64"), Ascii(out));
    // This must hold exactly the bytes that were signed, with no line end added, or the digest
    // would not match.
    TestSupport::WriteText(Path("detached.txt"), "Detached text.");
    ASSERT_TRUE(Base64Decode("detached.b64", "detached.p7s"));
    // The signing call passed 0 where the earlier ones passed 1, so openssl is given the signer's
    // certificate with -certfile rather than relying on the message to carry it.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "detached.p7s",
                                              "-content", "detached.txt", "-certfile", "signer.pem", "-CAfile",
                                              "root.pem", "-out", "detached.out"}));
}

// One output string goes through all four failing calls and is checked at the end, so a write by
// any of them shows. The call that needs an empty role 1 comes last, after Clear.
TEST_F(SignerCryptEngine, SignatureFailures) {
    std::u16string out = u"untouched";
    EXPECT_FALSE(engine.SignString(u"", 1, false, u"", u"", out));
    EXPECT_EQ(engine.GetLastErrorNumber(), 30u);
    // No authentication certificate, no dialog.
    EXPECT_FALSE(engine.SignAuthenticationString(u"abc", u"", out));
    EXPECT_EQ(engine.GetLastErrorNumber(), 3014u);
    // A serial number found nowhere.
    EXPECT_FALSE(engine.SignString(u"text", 1, false, u"12345", u"", out));
    // Role 1 still holds a usable certificate, yet the call fails: a serial number that is given
    // decides, and the chosen certificate does not step in for it.
    EXPECT_EQ(engine.GetLastErrorNumber(), 3031u);
    engine.CertManager().Clear();
    EXPECT_FALSE(engine.SignString(u"text", 1, false, u"", u"", out));
    // Without a certificate in role 1 the code is 3024, distinct from the 3014 of the
    // authentication role.
    EXPECT_EQ(engine.GetLastErrorNumber(), 3024u);
    EXPECT_EQ(out, u"untouched");
}

TEST_F(SignerCryptEngine, FileListsSignAndEncrypt) {
    TestSupport::WriteText(Path("one.txt"), "First file.");
    TestSupport::WriteText(Path("two.txt"), "Second file.");
    // Files from an earlier run would spoil the check that nothing was written, and would block
    // the destinations while overwriting is off.
    for (const char* name : {"single.p7s", "one.p7s", "two.p7s"})
        std::filesystem::remove(Path(name));
    // Two sources, one destination: both signed, nothing written.
    EXPECT_FALSE(engine.SignFileToFile(Wide(Path("one.txt") + "|" + Path("two.txt")), Wide(Path("single.p7s")), 1));
    // Sources and destinations are lists split at "|" and paired by position, so their counts must
    // agree; two against one gives 6.
    EXPECT_EQ(engine.GetLastErrorNumber(), 6u);
    EXPECT_FALSE(std::filesystem::exists(Path("single.p7s")));
    // Empty entries are skipped.
    ASSERT_TRUE(engine.SignFileToFile(Wide("|" + Path("one.txt") + "||"), Wide(Path("one.p7s")), 1))
        << engine.GetLastErrorStr();
    // The source list above splits into four entries, three of them empty, which leaves one source
    // for the one destination. The result is base64 because kDstDer is not set.
    ASSERT_TRUE(Base64Decode("one.p7s", "one.der"));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "one.der",
                                              "-CAfile", "root.pem", "-out", "one.out"}));
    EXPECT_EQ(Text("one.out"), "First file.");
    // An existing destination stays unless overwriting is allowed.
    EXPECT_FALSE(engine.SignFileToFile(Wide(Path("two.txt")), Wide(Path("one.p7s")), 1));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7103u);
    EXPECT_EQ(Text("one.out"), "First file.");
    engine.SetFileFlags(1);
    engine.SetCryptFlags(kNoGui | kDstDer);
    ASSERT_TRUE(engine.SignFileToFile(Wide(Path("two.txt")), Wide(Path("one.p7s")), 1));
    // With kDstDer the same destination now holds DER, so it goes to openssl without decoding.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "one.p7s",
                                              "-CAfile", "root.pem", "-out", "one.out"}));
    EXPECT_EQ(Text("one.out"), "Second file.");

    // Encrypted and signed-and-encrypted files decrypt back here.
    ChooseReceiver();
    ASSERT_TRUE(engine.EncryptFileToFile(Wide(Path("one.txt")), Wide(Path("one.p7m"))));
    // The file was written while kDstDer was set, so it has to be read back with kSrcDer. The
    // flags are switched the same way around the signed and encrypted file below.
    engine.SetCryptFlags(kNoGui | kSrcDer);
    ASSERT_TRUE(engine.DecryptFileToFile(Wide(Path("one.p7m")), Wide(Path("one.dec"))));
    EXPECT_EQ(Text("one.dec"), "First file.");
    engine.SetCryptFlags(kNoGui | kDstDer);
    ASSERT_TRUE(engine.SignEncryptFileToFile(Wide(Path("two.txt")), Wide(Path("two.p7m")), 1));
    engine.SetCryptFlags(kNoGui | kSrcDer);
    ASSERT_TRUE(engine.DecryptVerifyFileToFile(Wide(Path("two.p7m")), Wide(Path("two.dec"))))
        << engine.GetLastErrorStr();
    EXPECT_EQ(Text("two.dec"), "Second file.");
    // No sender key-exchange certificate for inclusion 2.
    EXPECT_FALSE(engine.SignEncryptFileToFile(Wide(Path("two.txt")), Wide(Path("two.p7m")), 2));
    // The fixture chooses a signer and a receiver but no key-exchange certificate for the sender,
    // which is why 2 fails where 1 succeeded.
    EXPECT_EQ(engine.GetLastErrorNumber(), 3025u);
}

// A call that fails leaves what stood at its destination as it was, byte
// for byte, whatever writer it goes through; one that succeeds replaces it
// whole and leaves nothing beside it.
TEST_F(SignerCryptEngine, FailedFileCallsKeepTheEarlierDestination) {
    namespace fs = std::filesystem;
    // A folder of its own, emptied first, so that its entries can be counted to find leftover
    // temporary files.
    const fs::path folder = Path("keep");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string earlier = "The earlier output, longer than anything a signature call would leave here.";
    TestSupport::WriteText(Path("keep.txt"), "Signed file.");
    TestSupport::WriteText(Path("keep.pem"), "");
    engine.SetFileFlags(1); // overwrite
    engine.SetCryptFlags(kNoGui | kDstDer);
    // The arguments 1, 1, 1 give an attached PEM signature, and 0, 1, 0 a detached DER one. The
    // file made here is the input of the co-signature case.
    ASSERT_TRUE(engine.SignFile(Wide(Path("keep.txt")), Wide(Path("keep.pem")), u"", 1, 1, 1, u""));
    const std::string in = Path("keep.txt");
    const std::string missing = Path("keep-missing.txt");
    const std::string out = folder / "earlier.out";
    const std::string fifo = folder / "pipe.out";
    struct Case {
        const char* name;
        std::string destination;
        // The calls are stored and not made while the table is built, because the loop must first
        // put back the destination they act on.
        std::function<bool()> call;
        uint32_t code;
    };
    // The encryption case needs a receiver; without one it would fail with 3026 and never reach
    // the pipe.
    ChooseReceiver();
    // The lambdas capture by reference, so the path strings must be declared before the table and
    // live as long as it. In the case with two signatures the first destination can be written and
    // the second lies in a folder that was not created, so the first must be left alone as well.
    const Case cases[] = {
        {"streamed signature, input missing", out,
         [&] { return engine.SignFile(Wide(missing), Wide(out), u"", 0, 1, 0, u""); }, 7101},
        {"PEM signature onto a pipe", fifo, [&] { return engine.SignFile(Wide(in), Wide(fifo), u"", 1, 1, 1, u""); },
         7102},
        {"second of two signatures cannot be written", out,
         [&] { return engine.SignFileToFile(Wide(in + "|" + in), Wide(out + "|" + Path("keep/none/x.p7s")), 1); },
         7102},
        {"encryption onto a pipe", fifo, [&] { return engine.EncryptFileToFile(Wide(in), Wide(fifo)); }, 7102},
        {"co-signature onto a pipe", fifo,
         [&] {
             // The flags hold kDstDer but not kSrcDer, so the PEM message is read as text while
             // the output would be DER.
             return engine.AddSignerFileToFile(Wide(Path("keep.pem")), Wide(fifo), u"", 1, false, u"", u"");
         },
         7102},
    };
    for (const Case& c : cases) {
        // Both destinations are made anew in each round, so one case cannot affect the next. The
        // pipe has to be removed first, as mkfifo fails on a name that exists.
        fs::remove(out);
        fs::remove(fifo);
        TestSupport::WriteText(out, earlier);
        // Nothing reads from this pipe, so a writer that simply opened it and waited would hang
        // the test. The calls are expected to return 7102 instead.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(engine.GetLastErrorNumber(), c.code) << c.name;
        EXPECT_EQ(Text("keep/earlier.out"), earlier) << c.name;
        // A call that wrote a temporary file and renamed it over the destination would leave a
        // regular file here, which S_ISFIFO detects.
        struct stat info {};
        EXPECT_TRUE(stat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << c.name << ": the pipe stays";
        // Two entries are expected, earlier.out and pipe.out. A forgotten temporary file would
        // make it three; an entry named "none" is not counted.
        size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            entries += entry.path().filename() != "none" ? 1 : 0;
        EXPECT_EQ(entries, 2u) << c.name << ": nothing is left beside the destination";
    }
    // A call that succeeds replaces the earlier file whole.
    ASSERT_TRUE(engine.SignFileToFile(Wide(in), Wide(out), 1)) << engine.GetLastErrorStr();
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "keep/earlier.out",
                                              "-CAfile", "root.pem", "-out", "keep.out"}));
    EXPECT_EQ(Text("keep.out"), "Signed file.");
    ASSERT_TRUE(engine.SignFile(Wide(in), Wide(out), u"", 0, 1, 0, u""));
    // The detached signature has replaced the attached one, so openssl now needs the content from
    // keep.txt.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "keep/earlier.out",
                                              "-content", "keep.txt", "-CAfile", "root.pem", "-out", "keep.out"}));
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        entries += entry.path().filename() != "none" ? 1 : 0;
    // Still two, because the pipe of the last round is left in the folder next to the signature.
    EXPECT_EQ(entries, 2u);
}

TEST_F(SignerCryptEngine, SingleFilesTheirLogAndCoSigners) {
    TestSupport::WriteText(Path("file.txt"), "Signed file.");
    // The logged calls add lines to this file, so it must start out absent for the count of three
    // to hold.
    std::filesystem::remove(Path("sign.log"));
    std::filesystem::remove(Path("file.pem"));
    std::filesystem::remove(Path("file.p7s"));
    const std::u16string log = Wide(Path("sign.log"));
    // PEM, the certificate given; attached.
    ASSERT_TRUE(engine.SignFile(Wide(Path("file.txt")), Wide(Path("file.pem")), Wide(Text("signer.pem")), 1, 1, 1, log))
        << engine.GetLastErrorStr();
    // rfind with position 0 can match at the very start alone, which makes this a test of the
    // beginning. openssl cms also accepts the older PKCS7 heading.
    EXPECT_EQ(Text("file.pem").rfind("-----BEGIN PKCS7-----\n", 0), 0u);
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-binary", "-inform", "PEM", "-in", "file.pem",
                                              "-CAfile", "root.pem", "-out", "file.out"}));
    EXPECT_EQ(Text("file.out"), "Signed file.");
    // Streamed DER, detached, the signature role's certificate.
    ASSERT_TRUE(engine.SignFile(Wide(Path("file.txt")), Wide(Path("file.p7s")), u"", 0, 1, 0, log));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "file.p7s",
                                              "-content", "file.txt", "-CAfile", "root.pem", "-out", "file.out"}));
    // A failing call is logged too when a log name is given; its line carries 7101.
    EXPECT_FALSE(engine.SignFile(Wide(Path("missing.txt")), Wide(Path("missing.pem")), u"", 1, 1, 1, log));
    EXPECT_EQ(engine.GetLastErrorNumber(), 7101u);
    // The text given as the certificate is not base64, hence 5. The log name is empty, so this
    // call adds no line to the log.
    EXPECT_FALSE(engine.SignFile(Wide(Path("file.txt")), Wide(Path("x.pem")), u"!!!", 1, 1, 1, u""));
    EXPECT_EQ(engine.GetLastErrorNumber(), 5u);
    // One line per logged call: date;time;source;destination;code;...; LF.
    const std::string lines = Text("sign.log");
    // Two successes and the missing input make three lines. The loop below relies on that count:
    // with fewer line ends find would return npos and the positions would go wrong.
    ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
    size_t start = 0;
    // The lines stand in the order of the calls. Each expected piece joins the end of the
    // destination path to the code, so a right code next to a wrong file is noticed.
    for (const char* ending : {"file.pem;0;", "file.p7s;0;", "missing.pem;7101;"}) {
        // The line is cut without its LF, so its last character is the closing semicolon; start
        // then moves one past the LF to the next line.
        const size_t end = lines.find('\n', start);
        const std::string line = lines.substr(start, end - start);
        EXPECT_EQ(line.back(), ';') << line;
        EXPECT_NE(line.find(ending), std::string::npos) << line;
        start = end + 1;
    }

    // A second signer of the attached PEM message.
    engine.SetCryptFlags(kNoGui | kDstDer);
    // Overwriting is not enabled in this test, so an existing two.p7s would make the call fail.
    std::filesystem::remove(Path("two.p7s"));
    ASSERT_TRUE(engine.AddSignerFileToFile(Wide(Path("file.pem")), Wide(Path("two.p7s")), u"", 1, false, u"", u""))
        << engine.GetLastErrorStr();
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "two.p7s",
                                              "-CAfile", "root.pem", "-out", "two.out"}));
    EXPECT_EQ(Text("two.out"), "Signed file.");
    // two.p7s was written as DER, so the flags must change before it is loaded to count its
    // signers.
    engine.SetCryptFlags(kNoGui | kSrcDer);
    ASSERT_TRUE(engine.Pkcs7SetFromFile(Wide(Path("two.p7s"))));
    uint32_t count = 0;
    ASSERT_TRUE(engine.Pkcs7GetSignerCount(count));
    // The same certificate signed both times, and the second signature is still added as a signer
    // of its own and not merged with the first.
    EXPECT_EQ(count, 2u);
    // Detached: the content file is needed.
    engine.SetCryptFlags(kNoGui | kDstDer);
    EXPECT_FALSE(engine.AddSignerFileToFile(Wide(Path("file.p7s")), Wide(Path("three.p7s")), u"", 1, true, u"", u""));
    EXPECT_EQ(engine.GetLastErrorNumber(), 30u);
    // file.p7s is a DER message, so kSrcDer is needed for reading it, along with the content file
    // that the detached signature leaves out.
    engine.SetCryptFlags(kNoGui | kDstDer | kSrcDer);
    ASSERT_TRUE(engine.AddSignerFileToFile(Wide(Path("file.p7s")), Wide(Path("three.p7s")), Wide(Path("file.txt")), 1,
                                           true, u"", u""))
        << engine.GetLastErrorStr();
    // openssl's verification covers all signers in the message, so this checks the earlier
    // signature and the added one against the same content.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "three.p7s",
                                              "-content", "file.txt", "-CAfile", "root.pem", "-out", "file.out"}));
    // A co-signature of a text message.
    std::u16string message;
    ASSERT_TRUE(engine.SignString(u"Twice signed.", 1, false, u"", u"", message));
    std::u16string twice;
    // The co-signature goes to a separate string, and verifying that one returns the original
    // text.
    ASSERT_TRUE(engine.AddSigner(message, 1, u"", u"", twice)) << engine.GetLastErrorStr();
    std::u16string content;
    ASSERT_TRUE(engine.VerifyMessage(twice, content));
    EXPECT_EQ(content, u"Twice signed.");
}

TEST_F(SignerCryptEngine, TheConfirmationDecides) {
    // Must exist before the first SignString, since it supplies the button presses for the
    // dialogs.
    ScriptedDialogHost host;
    // The flags leave out kNoGui, so the confirmation dialog appears.
    engine.SetCryptFlags(8);
    struct Case {
        int button;
        uint32_t code;
    };
    for (const Case& c : {Case{6, 0}, Case{7, 11}, Case{2, 12}}) {
        // One step for one dialog: 6 lets the signature go ahead, 7 stops it with 11 and 2 stops
        // it with 12.
        host.script = {ScriptedDialogHost::Step{c.button}};
        std::u16string out = u"untouched";
        EXPECT_EQ(engine.SignString(u"Confirmed text.", 1, false, u"", u"", out), c.code == 0) << c.button;
        EXPECT_EQ(engine.GetLastErrorNumber(), c.code) << c.button;
        // The template number shows that a dialog really came up, and that it was this one, also
        // in the rounds that end without a signature.
        EXPECT_EQ(host.templateId, 204);
        // Compares two conditions: the output keeps its marker exactly when the call is expected
        // to fail.
        EXPECT_EQ(out == u"untouched", c.code != 0);
    }
}

TEST_F(SignerCryptEngine, ExpiringQelCertificateIsRefusedWithoutABox) {
    // The issuer's name holds "Qel".
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "qel.key",
                                              "-out", "qel.pem", "-subj", "/CN=Qel Test CA", "-days", "30"}));
    // Signed by the certificate made just above, so its issuer is "Qel Test CA", and valid for 3
    // days, which makes it close to expiry from the start.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                              "expiring.key", "-out", "expiring.pem", "-subj", "/CN=Expiring signer",
                                              "-days", "3", "-CA", "qel.pem", "-CAkey", "qel.key"}));
    // The file name must equal the container name set below, as it does for the signer and the
    // receiver.
    std::filesystem::copy_file(*s_dir / "expiring.key", *s_dir / "data/qel-keys/expiring",
                               std::filesystem::copy_options::overwrite_existing);
    TCryptoapi api;
    TCertInfo expiring;
    ASSERT_TRUE(api.RecordFromEncoded(Der("expiring"), expiring));
    expiring.key.providerName = "Microsoft Enhanced RSA and AES Cryptographic Provider";
    expiring.key.providerType = 24;
    expiring.key.containerName = "expiring";
    expiring.key.keySpec = qelwin::AT_SIGNATURE;
    auto my = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
    ASSERT_TRUE(my);
    auto context = qelwin::CertContext::FromDer(Der("expiring"));
    ASSERT_TRUE(context);
    context->SetKeyProvInfo(qelwin::CertKeyProvInfo{L"expiring", L"Microsoft Enhanced RSA and AES Cryptographic Provider",
                                                     24, 0, qelwin::AT_SIGNATURE});
    ASSERT_TRUE(my->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
    // Takes away the signer that SetUp chose, so the expiring certificate is the one in role 1.
    engine.CertManager().Clear();
    ASSERT_TRUE(engine.CertManager().SetChosen(1, expiring));
    // In place before the call so that it can record message boxes; the empty list at the end is
    // the proof that none was shown.
    ScriptedPrompts prompts;
    // 1432 is 0x598, which includes kNoGui (0x10) and also the 8 that asks for a confirmation
    // elsewhere. With both set the call must refuse with 3033 and show nothing.
    engine.SetCryptFlags(1432);
    std::u16string out;
    EXPECT_FALSE(engine.SignString(u"text", 1, false, u"", u"", out));
    EXPECT_EQ(engine.GetLastErrorNumber(), 3033u);
    EXPECT_TRUE(prompts.boxes.empty());
}
