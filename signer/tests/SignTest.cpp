// Signing of buffers with the signer attributes of the sign options,
// checked by openssl (printed attributes, verification against the root)
// and by our own verification.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "RoleCertificates.h"
#include "platform/CertStore.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "signer/cryptoapi/TSignPolicy.h"
#include "testsupport/OpenSslCli.h"
#include "SavedEnvironment.h"
#include "SignPolicyFile.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr char kSha256[] = "2.16.840.1.101.3.4.2.1";

// root ("Root" store) -> inter ("CA" store) -> signer, whose key is the
// software container "signer".
class SignerSign : public ::testing::Test {
protected:
    // Runs once for all tests of the fixture. The three variables have to point into the temporary
    // folder before the first store is opened or key is looked up, so that the stores and key
    // containers used are those made here and not the user's own.
    static void SetUpTestSuite() {
        s_environment = new SavedEnvironment({"XDG_DATA_HOME", "QEL_PROGRAMDATA", "XDG_CONFIG_HOME"});
        s_dir = new TestSupport::TempDir;
        const TestSupport::TempDir& dir = *s_dir;
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("QEL_PROGRAMDATA", (dir / "programdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // Without CA:TRUE and keyCertSign openssl would not accept root and inter as issuers when
        // it verifies the chain.
        const std::vector<std::string> ca = {"-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                             "keyUsage=critical,keyCertSign,cRLSign"};
        // An issuer comes before what it issues, as its key and certificate are needed for the
        // signing; the root names no issuer.
        Issue("root", "", ca);
        Issue("inter", "root", ca);
        Issue("signer", "inter", {});
        // The stores let the engine find the chain by itself: the tests hand an empty certificate
        // list to VerifyAttached and VerifyDetached, and expect the root in a message although
        // they never pass it to SignBuffer.
        for (const auto& [name, store] : {std::pair<const char*, const wchar_t*>{"root", L"Root"}, {"inter", L"CA"}}) {
            auto opened = qelwin::CertStore::OpenSystem(store, qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
            ASSERT_TRUE(opened);
            auto context = qelwin::CertContext::FromDer(Der(name));
            ASSERT_TRUE(context);
            ASSERT_TRUE(opened->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
        }
        // A software container is a file in qel-keys under XDG_DATA_HOME, named like the
        // container. Record puts the same name into containerName; the two must agree or the key
        // is not found.
        std::filesystem::create_directories(dir / "data/qel-keys");
        std::filesystem::copy_file(dir / "signer.key", dir / "data/qel-keys/signer");
        TestSupport::WriteText(dir / "content.txt", "Content to be signed.");
    }
    // The environment object goes last, after the folder that the changed variables point into.
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
        delete s_environment;
        s_environment = nullptr;
    }
    // Leaves name.pem and name.key in the shared folder; the tests refer to these files by name in
    // openssl's arguments and configuration.
    static void Issue(const std::string& name, const std::string& issuer, std::vector<std::string> extensions) {
        RoleCertificates::Issue(*s_dir, name, "/CN=Sign " + name, issuer, extensions);
    }
    static Bytes Der(const std::string& name) { return RoleCertificates::Der(*s_dir, name); }
    // Without withKey the record is just what the certificate's encoding gives. Such a record will
    // do as a further certificate to embed, but signing with it fails, which the failure tests
    // use. With withKey, a container file of that name has to exist in qel-keys before the record
    // can sign.
    TCertInfo Record(const std::string& name, bool withKey) {
        TCertInfo record;
        EXPECT_TRUE(m_api.RecordFromEncoded(Der(name), record));
        if (withKey) {
            record.key.providerName = "Microsoft Enhanced RSA and AES Cryptographic Provider";
            record.key.providerType = 24;
            record.key.containerName = name;
            record.key.keySpec = qelwin::AT_SIGNATURE;
        }
        return record;
    }
    static Bytes Content() { return TestSupport::ReadFileBytes(*s_dir / "content.txt"); }
    // openssl's text form of the message, in which the tests look for attributes by their dotted
    // identifiers. The files are overwritten by the next call, so the text is returned as a copy.
    static std::string Printed(const Bytes& message) {
        TestSupport::WriteFile(*s_dir / "printed.p7s", message);
        EXPECT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-cmsout", "-print", "-inform", "DER", "-in", "printed.p7s",
                                                  "-out", "printed.txt"}));
        const Bytes text = TestSupport::ReadFileBytes(*s_dir / "printed.txt");
        return std::string(text.begin(), text.end());
    }
    // openssl's verification against the root; the content it gives.
    static Bytes OpensslVerified(const Bytes& message, bool detached) {
        // Only the root is given as trusted and inter is not supplied, so the check passes only
        // when the message itself carries the intermediate. This is why the tests put inter among
        // the further certificates. -binary keeps openssl from converting line ends, which would
        // change the content.
        TestSupport::WriteFile(*s_dir / "verified.p7s", message);
        std::vector<std::string> args = {"cms", "-verify", "-binary", "-inform", "DER", "-in", "verified.p7s",
                                         "-CAfile", "root.pem", "-out", "verified.txt"};
        // A detached message has no content of its own; openssl digests content.txt, the same file
        // that Content() reads.
        if (detached)
            args.insert(args.end(), {"-content", "content.txt"});
        EXPECT_TRUE(TestSupport::OpenSsl(*s_dir, args));
        return TestSupport::ReadFileBytes(*s_dir / "verified.txt");
    }
    // Looks for the raw encoding, so it shows that bytes were taken over unchanged but not in
    // which field they are. An empty needle is found in any haystack that is not empty.
    static bool Contains(const Bytes& haystack, const Bytes& needle) {
        return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
    }

    // Shared by all tests of the fixture, so files that one test writes are still there for the
    // next; m_api, on the other hand, is new for each test.
    static SavedEnvironment* s_environment;
    static TestSupport::TempDir* s_dir;
    TCryptoapi m_api;
};

SavedEnvironment* SignerSign::s_environment = nullptr;
TestSupport::TempDir* SignerSign::s_dir = nullptr;

} // namespace

TEST_F(SignerSign, OptionsGiveTheirAttributes) {
    const TCertInfo signer = Record("signer", true);
    const std::vector<TCertInfo> further = {Record("signer", false), Record("inter", false)};
    TSignPolicy policy;
    ASSERT_TRUE(ParseSignPolicy(MakePolicy(Variant()), policy));

    // Signing time and signing certificate, signed, the time first.
    Bytes message;
    // Bits are combined to ask for several attributes at once; 0x01, used further down, makes the
    // message detached. The return value 0 is success.
    ASSERT_EQ(m_api.SignBuffer(signer, further, kSha256, 0x02 | 0x04, Content(), message, nullptr), 0);
    std::string printed = Printed(message);
    // Offsets in the printed text stand for the order of the attributes in the message, which is
    // what the comparison below relies on.
    const size_t time = printed.find("signingTime (1.2.840.113549.1.9.5)");
    const size_t certificate = printed.find("(1.2.840.113549.1.9.16.2.12)");
    ASSERT_NE(time, std::string::npos) << printed;
    ASSERT_NE(certificate, std::string::npos) << printed;
    EXPECT_LT(time, certificate);
    // Those two besides the content type and the digest, nothing more.
    const size_t signedStart = printed.find("signedAttrs:");
    // signatureAlgorithm is the field right after the signed attributes in a signer's record, so
    // the text between the two markers is exactly that set. Had signedAttrs not been found, this
    // search would start at npos and fail as well, and the assertion below would catch both.
    const size_t signedEnd = printed.find("signatureAlgorithm:", signedStart);
    ASSERT_NE(signedEnd, std::string::npos) << printed;
    size_t attributes = 0;
    // openssl prints one "object: " line for each attribute. Searching on from at + 1 steps past
    // the match just counted; npos is the largest size_t, so running out of matches ends the loop
    // too.
    for (size_t at = printed.find("object: ", signedStart); at < signedEnd; at = printed.find("object: ", at + 1))
        ++attributes;
    EXPECT_EQ(attributes, 4u) << printed.substr(signedStart, signedEnd - signedStart);
    EXPECT_NE(printed.find("contentType (1.2.840.113549.1.9.3)", signedStart), std::string::npos) << printed;
    EXPECT_NE(printed.find("messageDigest (1.2.840.113549.1.9.4)", signedStart), std::string::npos) << printed;
    // The line break and the ten spaces are openssl's own layout; the text matches only while that
    // is kept exactly.
    EXPECT_NE(printed.find("unsignedAttrs:\n          <ABSENT>"), std::string::npos) << printed;
    EXPECT_EQ(OpensslVerified(message, false), Content());
    EXPECT_EQ(m_api.VerifyAttached(std::vector<TCertInfo>(), message, 0x4, nullptr, nullptr, nullptr), 0);

    // Certificate values alone: no signed attribute, one unsigned one with
    // the intermediate and the root.
    ASSERT_EQ(m_api.SignBuffer(signer, further, kSha256, 0x10, Content(), message, nullptr), 0);
    printed = Printed(message);
    EXPECT_NE(printed.find("signedAttrs:\n          <ABSENT>"), std::string::npos) << printed;
    EXPECT_NE(printed.find("(1.2.840.113549.1.9.16.2.23)"), std::string::npos) << printed;
    // further holds the signer and the intermediate only, so the root's bytes can be in the
    // message only if the engine found the issuer itself.
    EXPECT_TRUE(Contains(message, Der("root")));
    EXPECT_EQ(OpensslVerified(message, false), Content());

    // The signature policy with its hash; detached.
    ASSERT_EQ(m_api.SignBuffer(signer, further, kSha256, 0x08 | 0x01, Content(), message, &policy), 0);
    printed = Printed(message);
    EXPECT_NE(printed.find("(1.2.840.113549.1.9.16.2.15)"), std::string::npos) << printed;
    // Both encodings, headers included, are taken over from the policy file as they are, so a
    // plain byte search finds them.
    EXPECT_TRUE(Contains(message, policy.policyHashDer));
    EXPECT_TRUE(Contains(message, policy.policyOidDer));
    EXPECT_FALSE(Contains(message, Content()));
    // The returned content is not needed: the helper itself reports a failed verification.
    OpensslVerified(message, true);
    EXPECT_EQ(m_api.VerifyDetached(std::vector<TCertInfo>(), message, Content(), 0x4, nullptr, nullptr), 0);
}

TEST_F(SignerSign, FailuresLeaveTheOutputAlone) {
    const TCertInfo signer = Record("signer", true);
    TSignPolicy policy;
    ASSERT_TRUE(ParseSignPolicy(MakePolicy(Variant()), policy));
    // A policy whose location is empty cannot be signed under: it gives 31, the same code as no
    // policy at all.
    policy.policyUri.clear();
    // A recognisable value in the output; it is compared once after all five calls, so none of
    // them may have touched it.
    Bytes message = {1, 2, 3};
    EXPECT_EQ(m_api.SignBuffer(signer, {}, kSha256, 0x08, Content(), message, &policy), 31);
    EXPECT_EQ(m_api.SignBuffer(signer, {}, kSha256, 0x08, Content(), message, nullptr), 31);
    // A digest identifier that is not known gives 50 here, while SignFile answers 501 to the same
    // identifier.
    EXPECT_EQ(m_api.SignBuffer(signer, {}, "1.2.3.4", 0x02, Content(), message, nullptr), 50);
    // A certificate without its key gives 501, an empty record 3000, so a caller can tell the two
    // apart.
    EXPECT_EQ(m_api.SignBuffer(Record("signer", false), {}, kSha256, 0x02, Content(), message, nullptr), 501);
    EXPECT_EQ(m_api.SignBuffer(TCertInfo(), {}, kSha256, 0x02, Content(), message, nullptr), 3000);
    EXPECT_EQ(message, (Bytes{1, 2, 3}));
}

TEST_F(SignerSign, TimeStampTokenUnderTheSigner) {
    Bytes message;
    ASSERT_EQ(m_api.SignBuffer(Record("signer", true), {Record("signer", false), Record("inter", false)}, kSha256,
                               0x02, Content(), message, nullptr),
              0);
    // A token of openssl's time-stamp authority over some data.
    Issue("tsa", "root", {"-addext", "extendedKeyUsage=critical,timeStamping"});
    // The authority's certificate above has to carry the critical timeStamping usage, or openssl
    // refuses to sign tokens with it. The paths in this configuration are relative to the folder
    // openssl runs in, where Issue has put tsa.pem and tsa.key.
    TestSupport::WriteText(*s_dir / "ts.cnf",
                           "[tsa]\ndefault_tsa = own\n[own]\nserial = ./tsaserial\nsigner_cert = ./tsa.pem\n"
                           "signer_key = ./tsa.key\ndefault_policy = 1.2.3.4.1\ndigests = sha256\n"
                           "ess_cert_id_alg = sha1\nsigner_digest = sha256\n");
    // The serial number is a hexadecimal text file that openssl reads and writes back increased
    // for each token.
    TestSupport::WriteText(*s_dir / "tsaserial", "01\n");
    // -cert asks for the authority's certificate to be included in the token.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"ts", "-query", "-data", "content.txt", "-sha256", "-cert", "-out",
                                              "query.tsq"}));
    // -token_out writes the bare token, a ContentInfo, without the status that a full time-stamp
    // response wraps around it. AddTimeStampToken takes only this form.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"ts", "-reply", "-config", "ts.cnf", "-queryfile", "query.tsq",
                                              "-token_out", "-out", "token.der"}));
    const Bytes token = TestSupport::ReadFileBytes(*s_dir / "token.der");
    Bytes stamped;
    // The first argument is the signer's index, counted from 0; the message has one signer, so 0
    // is the only valid index and 3 fails further down.
    ASSERT_EQ(m_api.AddTimeStampToken(0, token, message, stamped), 0);
    const std::string printed = Printed(stamped);
    // The search for the token's attribute starts here, so a match among the signed attributes
    // would not count. Unsigned attributes are outside what the signature covers, which is why the
    // stamped message still verifies below.
    const size_t unsignedAttrs = printed.find("unsignedAttrs:");
    ASSERT_NE(unsignedAttrs, std::string::npos) << printed;
    EXPECT_NE(printed.find("(1.2.840.113549.1.9.16.2.14)", unsignedAttrs), std::string::npos) << printed;
    EXPECT_TRUE(Contains(stamped, token));
    EXPECT_EQ(OpensslVerified(stamped, false), Content());

    // Only a DER ContentInfo is taken; nothing changes otherwise.
    Bytes out = {4, 5};
    Bytes trailing = token;
    trailing.push_back(0);
    // In turn: one byte too many, one too few, a valid SEQUENCE that holds the INTEGER 1 where a
    // content type should be, and nothing at all.
    for (const Bytes& bad : {trailing, Bytes(token.begin(), token.end() - 1), Bytes{0x30, 0x03, 0x02, 0x01, 0x01},
                             Bytes()})
        EXPECT_EQ(m_api.AddTimeStampToken(0, bad, message, out), 506);
    // Here the token is good and the signer's index is out of range; the code is the same 506.
    EXPECT_EQ(m_api.AddTimeStampToken(3, token, message, out), 506);
    EXPECT_EQ(out, (Bytes{4, 5}));
}

TEST_F(SignerSign, CoSignedMessagesHaveTwoValidSigners) {
    const TCertInfo signer = Record("signer", true);
    const std::vector<TCertInfo> further = {Record("signer", false), Record("inter", false)};
    // A second signer of its own: a key container issued by the intermediate.
    Issue("second", "inter", {});
    // The file takes the container's name, as for "signer" in SetUpTestSuite; Record("second",
    // true) refers to it by that name.
    std::filesystem::copy_file(*s_dir / "second.key", *s_dir / "data/qel-keys/second",
                               std::filesystem::copy_options::overwrite_existing);
    const TCertInfo second = Record("second", true);
    // Attached and detached, each co-signed with and without the attributes: four co-signed
    // messages from two first signatures. The first signature is made once per form and passed in
    // again for the second option value, so co-signing must leave its input usable.
    for (const bool detached : {false, true}) {
        Bytes message;
        ASSERT_EQ(m_api.SignBuffer(signer, further, kSha256, 0x02 | (detached ? 0x01 : 0), Content(), message,
                                   nullptr),
                  0);
        // With 0 no attribute is asked for, so the second signer differs in shape from the first
        // one, and both have to verify side by side.
        for (const uint32_t options : {0x02u | 0x04u, 0u}) {
            Bytes cosigned, signature;
            // The detached form needs the content as an extra argument, since the new signer signs
            // over it and the message does not contain it.
            const int code =
                detached ? m_api.AddSignerToDetachedMessage(second, kSha256, message, Content(), cosigned, options,
                                                            true, nullptr, &signature)
                         : m_api.AddSignerToMessage(second, kSha256, message, cosigned, options, true, nullptr,
                                                    &signature);
            ASSERT_EQ(code, 0) << detached << " " << options;
            // signature receives the new signer's signature value, which has to be in the message
            // byte for byte.
            EXPECT_TRUE(Contains(cosigned, signature));
            // The second certificate was not among the further ones of the first signature, so it
            // must have been added along with its signer.
            EXPECT_TRUE(Contains(cosigned, Der("second")));
            const int verified =
                detached ? m_api.VerifyDetached(std::vector<TCertInfo>(), cosigned, Content(), 0x4, nullptr, nullptr)
                         : m_api.VerifyAttached(std::vector<TCertInfo>(), cosigned, 0x4, nullptr, nullptr, nullptr);
            EXPECT_EQ(verified, 0);
            // One result per signer, 0 for a valid one, kept in m_api by the verification before
            // it; read it before m_api verifies anything else.
            EXPECT_EQ(m_api.GetSignerResults(), (std::vector<uint32_t>{0, 0})) << detached << " " << options;
            // Run for both forms, as the helper checks openssl's verdict itself; the content is
            // compared for the attached form, where it comes out of the message.
            const Bytes byOpenssl = OpensslVerified(cosigned, detached);
            if (!detached) {
                EXPECT_EQ(byOpenssl, Content());
            }
        }
    }
    Bytes out = {9};
    // A record without its key gives 32 here, where SignBuffer gives 501; an empty record gives
    // 3000 in both. The output keeps its byte in either case.
    EXPECT_EQ(m_api.AddSignerToMessage(Record("second", false), kSha256, Bytes{0x30, 0x00}, out, 0, true, nullptr,
                                       nullptr),
              32);
    EXPECT_EQ(m_api.AddSignerToMessage(TCertInfo(), kSha256, Bytes{0x30, 0x00}, out, 0, true, nullptr, nullptr), 3000);
    EXPECT_EQ(out, Bytes{9});
}

TEST_F(SignerSign, StreamedFilesAndTheOutputOfAFailure) {
    const TCertInfo signer = Record("signer", true);
    const std::vector<TCertInfo> further = {Record("signer", false), Record("inter", false)};
    // Widens the path one char at a time, which is right for ASCII names only.
    const auto path = [](const std::string& name) {
        const std::string full = *s_dir / name;
        return std::u16string(full.begin(), full.end());
    };
    // The smallest size is last: its files replace the larger ones of the round before, so
    // leftover bytes would show up in the comparison. It also leaves big.bin with 10 bytes for the
    // failures below.
    for (const size_t size : {size_t(32768), size_t(100000), size_t(10)}) {
        Bytes data(size);
        // The bytes run 7, 38, 69 and so on and repeat after 256, so a shifted or cut piece does
        // not compare equal.
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<uint8_t>(i * 31 + 7);
        TestSupport::WriteFile(*s_dir / "big.bin", data);
        for (const bool detached : {true, false}) {
            ASSERT_EQ(m_api.SignFile(signer, further, kSha256, detached ? 0x01 : 0, path("big.bin"), path("big.p7s")),
                      0)
                << size;
            // OpensslVerified is tied to content.txt, so the command is spelled out here for
            // big.bin.
            std::vector<std::string> args = {"cms", "-verify", "-binary", "-inform", "DER", "-in", "big.p7s",
                                             "-CAfile", "root.pem", "-out", "big.out"};
            if (detached)
                args.insert(args.end(), {"-content", "big.bin"});
            // Has to stop the test: after a failed run big.out could still be the file of an
            // earlier round.
            ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, args)) << size;
            EXPECT_EQ(TestSupport::ReadFileBytes(*s_dir / "big.out"), data) << size;
        }
    }
    // No private key, no input: nothing stays behind.
    std::filesystem::remove(*s_dir / "failed.p7s");
    // An input that cannot be opened gives 7101, an output that cannot be created 7102, as the
    // last of these calls shows. The check for failed.p7s means something because the file is
    // removed beforehand.
    EXPECT_EQ(m_api.SignFile(signer, {}, kSha256, 0x01, path("missing.bin"), path("failed.p7s")), 7101);
    EXPECT_FALSE(std::filesystem::exists(*s_dir / "failed.p7s"));
    EXPECT_EQ(m_api.SignFile(signer, {}, "1.2.3.4", 0x01, path("big.bin"), path("failed.p7s")), 501);
    EXPECT_FALSE(std::filesystem::exists(*s_dir / "failed.p7s"));
    EXPECT_EQ(m_api.SignFile(Record("signer", false), {}, kSha256, 0x01, path("big.bin"), path("failed.p7s")), 501);
    EXPECT_EQ(m_api.SignFile(signer, {}, kSha256, 0x01, path("big.bin"), path("no/such/folder/out.p7s")), 7102);
    // The file to sign as its own output, by its name or through a link:
    // it cannot be read while the message is written over it, and stays.
    const Bytes source = TestSupport::ReadFileBytes(*s_dir / "big.bin");
    // create_symlink fails when the name is already taken.
    std::filesystem::remove(*s_dir / "link.bin");
    std::filesystem::create_symlink(*s_dir / "big.bin", *s_dir / "link.bin");
    // The link has a different name but is the same file, so comparing the two path strings would
    // not be enough to notice it.
    for (const char* output : {"big.bin", "link.bin"})
        for (const bool detached : {true, false}) {
            // The code is that of an unreadable input, not that of an output that cannot be
            // written.
            EXPECT_EQ(m_api.SignFile(signer, {}, kSha256, detached ? 0x01 : 0, path("big.bin"), path(output)), 7101)
                << output << " " << detached;
            EXPECT_EQ(TestSupport::ReadFileBytes(*s_dir / "big.bin"), source) << output << " " << detached;
        }
}
