// The signed CMS message: decoding, new signatures checked with the openssl
// command line, signing a caller's digest, the key-error map and co-signing.
// The failing test key is made with OpenSSL's RSA method interface.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "TestPkiBuilder.h"
#include "TestSupport.h"
#include "TimeStampTokens.h"

#include "cms/ContentDigest.h"
#include "cms/SignedCms.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/CryptKey.h"
#include "crypt2/VerifierCms.h"
#include "crypt2/X509Store.h"

#include <common/QelParam.h>
#include <platform/LastError.h>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

// File names relative to the test PKI folder, which PkiFile resolves: a signer certificate, its
// private key and the authority that openssl is told to trust when it checks a signature made with
// that pair.
struct KeyCase {
    const char* cert;
    const char* key;
    const char* ca;
};
const KeyCase kRsa{"full.pem", "leaf.key", "ca.pem"};
const KeyCase kEc{"ecleaf.pem", "ec.key", "ecca.pem"};

// The signed attributes as `openssl cms -cmsout -print` names them.
std::string AttributeNames(const TempDir& dir, const ByteArray& message)
{
    // openssl reads the message from a file. grep prints the names in the order they stand in the
    // DER and tr joins them with blanks, so the result ends in a blank, or is empty when there are
    // no signed attributes. S/MIME Capabilities is in the pattern so that a message carrying that
    // attribute would not compare equal to the expected three names.
    WriteFile(dir.File("attrs.der"), ToString(message));
    return RunCommand("openssl asn1parse -inform DER -in " + dir.File("attrs.der") +
                      " | grep -o ':contentType\\|:messageDigest\\|:signingTime\\|:S/MIME Capabilities' | tr '\\n' ' '");
}

std::string SigningTimeTag(const TempDir& dir, const ByteArray& message)
{
    // The time value follows the attribute's OID within three lines of the dump (SET header, then
    // the time), hence -A3. The returned tag still has the newline of the shell output, which the
    // caller adds to its expected value.
    WriteFile(dir.File("time.der"), ToString(message));
    return RunCommand("openssl asn1parse -inform DER -in " + dir.File("time.der") +
                      " | grep -A3 ':signingTime' | grep -o 'UTCTIME\\|GENERALIZEDTIME' | head -1");
}

// One row of the sign tables: the estimate, the signature and its DER,
// never larger than estimated.
ByteArray SignRow(SignedCms& cms, SignerCms signer, int attributes, int hash, bool detached)
{
    signer.SetAttributeProperties(attributes);
    signer.SetHashAlgorithm(hash);
    // The estimate is taken before signing and with the same signer settings and detached flag,
    // because it is compared with the message that results. It is an upper bound: a buffer of that
    // many bytes has room for the encoded message.
    const int estimate = cms.EstimateSize(signer, 1, detached);
    cms.Sign(signer, 1, detached);
    const ByteArray message = cms.Encode();
    EXPECT_GE(estimate, static_cast<int>(message.size()));
    return message;
}

} // namespace

// Two kinds of refusal are told apart: 102 for missing input, that is an empty array, a null
// pointer with a length or a pointer with length zero, and 114 for bytes that are there but are no
// signed message.
TEST(SignedCmsDecodeTest, RefusesEmptyJunkAndEnvelopedMessages)
{
    SignedCms cms;
    EXPECT_EQ(CodeOf([&] { cms.Decode(ByteArray()); }), 102);
    EXPECT_EQ(CodeOf([&] { cms.Decode(nullptr, 4); }), 102);
    EXPECT_EQ(CodeOf([&] { cms.Decode("abc", 0); }), 102);
    EXPECT_EQ(CodeOf([&] { cms.Decode(ToBytes("junk bytes")); }), 114);

    TempDir dir;
    WriteFile(dir.File("plain.txt"), "secret");
    RunCommand("openssl cms -encrypt -binary -outform DER -aes256 -in " + dir.File("plain.txt") + " -out " +
               dir.File("env.der") + " " + PkiFile("full.pem"));
    // An enveloped message parses as CMS, but its content type is not SignedData, so it gets the
    // same 114 as junk.
    EXPECT_EQ(CodeOf([&] { cms.Decode(ToBytes(ReadFile(dir.File("env.der")))); }), 114);
    // After nothing but failed decodes the object holds no message, and Encode answers with an
    // empty array instead of throwing.
    EXPECT_EQ(cms.GetCms(), nullptr);
    EXPECT_TRUE(cms.Encode().empty());
}

TEST(SignedCmsDecodeTest, ReadsOpensslSignatureAndTimeStampToken)
{
    TempDir dir;
    WriteFile(dir.File("data.txt"), "hello world");
    RunCommand("openssl cms -sign -binary -nodetach -outform DER -in " + dir.File("data.txt") + " -signer " +
               PkiFile("full.pem") + " -inkey " + PkiFile("leaf.key") + " -out " + dir.File("s.der"));
    SignedCms cms;
    cms.Decode(ToBytes(ReadFile(dir.File("s.der"))));
    EXPECT_EQ(ToString(cms.GetContent()), "hello world");
    EXPECT_FALSE(cms.IsDetached());
    EXPECT_EQ(cms.GetContentType(), "1.2.840.113549.1.7.1");
    ASSERT_EQ(cms.GetSignerCount(), 1u);
    // An index past the last signer yields a null pointer, not an exception, so callers have to
    // test the result before using it.
    EXPECT_EQ(cms.GetSigner(1), nullptr);
    const SignedCms::SignerInfo& signer = *cms.GetSigner(0);
    EXPECT_EQ(signer.GetLevel(), 1);
    EXPECT_EQ(signer.GetHashAlgorithmName(), "sha256");
    EXPECT_EQ(signer.GetHashAlgorithmOid(), "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(signer.GetContentType(), "1.2.840.113549.1.7.1");
    EXPECT_GT(signer.GetSigningTime(), 0);
    EXPECT_FALSE(signer.GetSignerCertificate().IsEmpty());
    // Encoding a message that was decoded and not changed gives back the same bytes.
    EXPECT_EQ(cms.Encode(), ToBytes(ReadFile(dir.File("s.der"))));

    // A time-stamp token (content type TSTInfo) decodes too.
    WriteFile(dir.File("token.der"), MakeTimeStampToken("hello world"));
    SignedCms token;
    token.Decode(ToBytes(ReadFile(dir.File("token.der"))));
    EXPECT_EQ(token.GetContentType(), "1.2.840.113549.1.9.16.1.4");
    EXPECT_EQ(token.GetSignerCount(), 1u);
}

// Decode must replace the held message as a whole or not at all. Each failing call is followed by
// a look at the encoding, signers, content, certificates and version, so a decode that clears or
// overwrites part of its state before it has accepted the new bytes fails here.
TEST(SignedCmsDecodeTest, FailedDecodeKeepsTheMessageHeld)
{
    TempDir dir;
    WriteFile(dir.File("data.txt"), "kept content");
    RunCommand("openssl cms -sign -binary -nodetach -outform DER -in " + dir.File("data.txt") + " -signer " +
               PkiFile("full.pem") + " -inkey " + PkiFile("leaf.key") + " -out " + dir.File("s.der"));
    WriteFile(dir.File("plain.txt"), "secret");
    RunCommand("openssl cms -encrypt -binary -outform DER -aes256 -in " + dir.File("plain.txt") + " -out " +
               dir.File("env.der") + " " + PkiFile("full.pem"));
    const ByteArray held = ToBytes(ReadFile(dir.File("s.der")));
    SignedCms cms;
    cms.Decode(held);
    // Bytes that are no CMS at all, and a CMS message of another type.
    for (const ByteArray& bad : {ToBytes("junk bytes"), ToBytes(ReadFile(dir.File("env.der")))}) {
        EXPECT_EQ(CodeOf([&] { cms.Decode(bad); }), 114);
        EXPECT_EQ(cms.Encode(), held);
        ASSERT_EQ(cms.GetSignerCount(), 1u);
        // A signer points back to the message it belongs to. The pointer has to name this object
        // still, not some other object used during the failed decode.
        EXPECT_EQ(cms.GetSigner(0)->GetOwner(), &cms);
        EXPECT_EQ(ToString(cms.GetContent()), "kept content");
        EXPECT_EQ(cms.GetCertificates().size(), 1u);
        EXPECT_EQ(cms.GetVersion(), 1);
    }
    // The refusal of empty input takes the other error code, yet leaves the held message untouched
    // in the same way.
    EXPECT_EQ(CodeOf([&] { cms.Decode(ByteArray()); }), 102);
    EXPECT_EQ(cms.Encode(), held);
}

// The SignedData version as the message states it: 1 for id-data signed
// by issuer and serial, 3 for a time-stamp token (other content type).
TEST(SignedCmsDecodeTest, VersionIsTheOneOfTheEncoding)
{
    TempDir dir;
    WriteFile(dir.File("data.txt"), "v");
    WriteFile(dir.File("token.der"), MakeTimeStampToken("v"));
    // The -keyid row has version 3 although its content is plain data, because its signer is named
    // by subject key identifier instead of issuer and serial. The token file is already written
    // above, so its row runs the command true merely to get exit status 0.
    const struct {
        std::string command;
        const char* file;
        int version;
    } rows[] = {
        {"openssl cms -sign -binary -outform DER -in " + dir.File("data.txt") + " -signer " + PkiFile("full.pem") +
             " -inkey " + PkiFile("leaf.key") + " -out " + dir.File("plain.der"),
         "plain.der", 1},
        {"openssl cms -sign -binary -keyid -outform DER -in " + dir.File("data.txt") + " -signer " +
             PkiFile("full.pem") + " -inkey " + PkiFile("leaf.key") + " -out " + dir.File("keyid.der"),
         "keyid.der", 3},
        {"true", "token.der", 3},
    };
    for (const auto& row : rows) {
        int status = -1;
        RunCommand(row.command, &status);
        ASSERT_EQ(status, 0) << row.command;
        const std::string der = ReadFile(dir.File(row.file));
        // The first INTEGER inside the SignedData, as openssl reads it.
        WriteFile(dir.File("parse.der"), der);
        // In the dump ContentInfo is at depth 0, its [0] wrapper at 1, the SignedData sequence at
        // 2 and its fields at 3, so the first INTEGER at depth 3 is the version. sed keeps what
        // follows the last colon, for example 03, which atoi turns into 3.
        const std::string parsed = RunCommand("openssl asn1parse -inform DER -in " + dir.File("parse.der") +
                                              " | grep -m1 'd=3.*INTEGER' | sed 's/.*://'");
        EXPECT_EQ(std::atoi(parsed.c_str()), row.version) << row.file << " " << parsed;
        SignedCms cms;
        cms.Decode(ToBytes(der));
        EXPECT_EQ(cms.GetVersion(), row.version) << row.file;
    }
}

// Content larger than OpenSSL's int can describe is refused before anything
// is done, not read as a C string: the content starts with the bytes a
// detached message signed and a NUL, which a length read as "up to the
// first NUL" would make verify.
TEST(SignedCmsSignTest, ContentAboveIntMaxIsRefused)
{
    const std::string signedPrefix = "signed prefix";
    SignerCms signer(SignerCertificate(kRsa.cert, kRsa.key));
    signer.SetAttributeProperties(1);
    signer.SetCertificateOption(1);
    SignedCms small(ToBytes(signedPrefix));
    small.Sign(signer, 1, true);
    const ByteArray message = small.Encode();
    std::unique_ptr<SignedCms> cms;
    try {
        {
            // INT_MAX + 1 is 2147483648 bytes. The addition is done in size_t, as in int it would
            // overflow. The inner block ends the life of this local buffer before the message is
            // decoded.
            ByteArray content(static_cast<size_t>(INT_MAX) + 1, 0x41);
            std::copy(signedPrefix.begin(), signedPrefix.end(), content.begin());
            // The signed prefix has 13 characters, so the NUL lands at index 13. Read as a C
            // string, the content would be exactly what the small message signed.
            content[signedPrefix.size()] = 0;
            cms.reset(new SignedCms(content));
        }
        cms->Decode(message);
    } catch (const std::bad_alloc&) {
        // A machine that cannot provide the memory skips the test instead of failing it, since
        // nothing about the signing code was shown.
        GTEST_SKIP() << "no memory for 2 GiB of content";
    }
    VerifierCades verifier;
    // With option 0 the certificate is not checked, so a 102 from Verify comes from the content
    // size and not from the signer's chain.
    verifier.SetVerifyOption(0);
    const struct {
        const char* name;
        std::function<void()> call;
    } rows[] = {
        {"EstimateSize", [&] { cms->EstimateSize(signer, 1, true); }},
        {"Sign", [&] { cms->Sign(signer, 1, true); }},
        {"CoSign", [&] { cms->CoSign(signer, 1); }},
        {"Verify", [&] { cms->Verify(verifier, 1); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The size is refused by the estimate, by signing, by co-signing and by verifying alike,
        // and afterwards both the decoded message and the large content are still in place.
        EXPECT_EQ(CodeOf(row.call), 102);
        EXPECT_EQ(cms->Encode(), message);
        EXPECT_EQ(cms->GetContent().size(), static_cast<size_t>(INT_MAX) + 1);
    }
}

// Goes through 2 keys, 2 detached settings, 2 certificate options, 2 attribute settings and 3
// hashes, 48 messages in total, and lets the openssl command line judge each one.
TEST(SignedCmsSignTest, SignaturesVerifyWithOpenssl)
{
    TempDir dir;
    // The CRLF and the control byte would show a text conversion: the content that openssl writes
    // out after verifying is compared with this string byte for byte.
    const std::string data = "content to sign\r\nwith a CRLF and \x01 binary";
    WriteFile(dir.File("data.bin"), data);
    const int hashes[] = {1, 3, 5};
    for (const KeyCase& key : {kRsa, kEc}) {
        const X509Certificate cert = SignerCertificate(key.cert, key.key);
        for (bool detached : {false, true})
            for (int option : {0, 1})
                for (int attributes : {0, 1})
                    for (int hash : hashes) {
                        SCOPED_TRACE(std::string(key.cert) + " detached " + std::to_string(detached) + " option " +
                                     std::to_string(option) + " attributes " + std::to_string(attributes) +
                                     " hash " + std::to_string(hash));
                        SignerCms signer(cert);
                        signer.SetCertificateOption(option);
                        SignedCms cms(ToBytes(data));
                        const ByteArray message = SignRow(cms, signer, attributes, hash, detached);
                        EXPECT_EQ(cms.IsDetached(), detached);
                        EXPECT_EQ(cms.GetCertificates().size(), option == 0 ? 0u : 1u);
                        ASSERT_EQ(cms.GetSignerCount(), 1u);
                        // GetHashAlgorithm answers with OpenSSL's NID of the digest, not with the
                        // small number passed to SetHashAlgorithm, so the expected value is taken
                        // from the EVP_MD of the same number.
                        EXPECT_EQ(cms.GetSigner(0)->GetHashAlgorithm(), EVP_MD_get_type(CryptHash::GetEvpMd(hash)));
                        // Option 0 carries no certificate: openssl is given it.
                        const std::string ca = key.ca;
                        std::string verifyArgs = detached ? dir.File("data.bin") : std::string();
                        // Such a message cannot be verified from its own contents, so the command
                        // is spelled out here with -certfile naming the signer. -purpose any keeps
                        // openssl from refusing the test certificate for not being an e-mail
                        // certificate.
                        if (option == 0) {
                            WriteFile(dir.File("msg.der"), ToString(message));
                            int status = -1;
                            RunCommand("openssl cms -verify -binary -inform DER -purpose any -in " +
                                           dir.File("msg.der") + " -CAfile " + PkiFile(key.ca) + " -certfile " +
                                           PkiFile(key.cert) + " -out " + dir.File("out.bin") +
                                           (detached ? " -content " + dir.File("data.bin") : std::string()) +
                                           " 2>&1",
                                       &status);
                            EXPECT_EQ(status, 0);
                        } else {
                            EXPECT_TRUE(OpensslVerifies(dir, message, ca, verifyArgs));
                        }
                        EXPECT_EQ(ReadFile(dir.File("out.bin")), data);
                        // The attribute names do not depend on hash or certificate option, so they
                        // are read for one combination of the two, 8 of the 48 messages. Without
                        // signed attributes grep finds nothing and the string is empty.
                        if (hash == 3 && option == 1) {
                            EXPECT_EQ(AttributeNames(dir, message),
                                      attributes ? ":contentType :signingTime :messageDigest "
                                                 : "");
                        }
                    }
    }
}

namespace {

// The chain of the test PKI: the root trusted, the intermediate and, when
// asked, the CRLs of both CAs in the signer's CA store.
struct ChainSigner {
    // Without CRLs the CA store still has the intermediate, so a path can be built but the
    // revocation status of its certificates stays unknown. The signing tests use that state to
    // provoke 147.
    explicit ChainSigner(bool withCrls) : trust(ReadFile(PkiFile("chain/root.pem")).c_str())
    {
        cas.AddCertificate(ChainCert("inter.pem"));
        if (withCrls) {
            cas.AddCrl(ChainCrl("inter.crl.der"));
            cas.AddCrl(ChainCrl("root.crl.der"));
        }
    }
    // The leaf is given without its extension: "good" becomes chain/good.pem, and the leaves share
    // one key file. The signer receives the addresses of the two stores below, so keep this object
    // alive for as long as its signers are in use.
    SignerCms Signer(const std::string& leaf, int option)
    {
        SignerCms signer(SignerCertificate("chain/" + leaf + ".pem", "chain/leaf.key"));
        signer.SetCertificateOption(option);
        signer.SetTrustStore(&trust);
        signer.SetCaStore(&cas);
        return signer;
    }
    X509MemoryStore trust;
    X509MemoryStore cas;
};

// Gives the subjects in the order in which the message lists its certificates, as that order is
// what gets compared. Narrowing the wide string character by character is enough for the ASCII
// names of the test PKI.
std::vector<std::string> SubjectsOf(const SignedCms& cms)
{
    std::vector<std::string> out;
    for (const X509Certificate& cert : cms.GetCertificates()) {
        const std::wstring subject = cert.GetSubjectString(0);
        out.emplace_back(subject.begin(), subject.end());
    }
    return out;
}

} // namespace

TEST(SignedCmsSignTest, PathSignaturesCarryTheChainAndVerifyWithOpenssl)
{
    TempDir dir;
    const std::string data = "signed with the whole path";
    WriteFile(dir.File("data.bin"), data);
    // Options 2 and 3 build the path and check revocation, so the CRLs of both authorities have to
    // be at hand or signing would stop with 147.
    ChainSigner chain(true);
    for (bool detached : {false, true})
        for (int option : {2, 3})
            for (int attributes : {0, 1})
                for (int hash : {1, 3, 5}) {
                    SCOPED_TRACE("detached " + std::to_string(detached) + " option " + std::to_string(option) +
                                 " attributes " + std::to_string(attributes) + " hash " + std::to_string(hash));
                    SignedCms cms(ToBytes(data));
                    const ByteArray message = SignRow(cms, chain.Signer("good", option), attributes, hash, detached);
                    // The path first, the signer's certificate last.
                    std::vector<std::string> expected = {"CN=Qel Chain Intermediate"};
                    // Option 2 leaves the root out and gives intermediate, good; option 3 gives
                    // intermediate, root, good.
                    if (option == 3)
                        expected.push_back("CN=Qel Chain Root");
                    expected.push_back("CN=Qel Chain good");
                    EXPECT_EQ(SubjectsOf(cms), expected);
                    // The root comes from -CAfile, the rest from the message.
                    EXPECT_TRUE(OpensslVerifies(dir, message, "chain/root.pem",
                                                detached ? dir.File("data.bin") : std::string()));
                    EXPECT_EQ(ReadFile(dir.File("out.bin")), data);
                    if (hash == 3) {
                        EXPECT_EQ(AttributeNames(dir, message),
                                  attributes ? ":contentType :signingTime :messageDigest " : "");
                    }
                }
}

TEST(SignedCmsSignTest, PathRevocationIsCheckedWithTheSuppliedCrls)
{
    // No revocation data: the status is unknown, nothing is signed.
    ChainSigner bare(false);
    // The estimate has to know which certificates the message will carry, so it goes through the
    // same path and revocation check as Sign and fails with the same 147.
    SignerCms unknown = bare.Signer("good", 3);
    SignedCms cms(ToBytes("abc"));
    EXPECT_EQ(CodeOf([&] { cms.Sign(unknown, 1, false); }), 147);
    // A refused Sign leaves no half-made message behind, which is why the same object can be used
    // again for the calls that follow.
    EXPECT_EQ(cms.GetCms(), nullptr);
    EXPECT_EQ(CodeOf([&] { cms.EstimateSize(unknown, 1, false); }), 147);

    // A revoked signer is refused; option 1 builds no path.
    ChainSigner chain(true);
    EXPECT_EQ(CodeOf([&] { cms.Sign(chain.Signer("revoked", 2), 1, false); }), 149);
    EXPECT_EQ(cms.GetCms(), nullptr);
    // The same revoked certificate signs without complaint under option 1, and the message carries
    // that one certificate. Callers that need the revocation check have to ask for option 2 or 3.
    cms.Sign(chain.Signer("revoked", 1), 1, false);
    EXPECT_EQ(cms.GetCertificates().size(), 1u);
}

// CMS writes signing times up to the end of 2049 as UTCTime, whose year has two digits, and later
// ones as GeneralizedTime. 2524607999 is 2049-12-31 23:59:59 UTC and 2524608000 the second after
// it, so the two rows sit on either side of the switch.
TEST(SignedCmsSignTest, SigningTimeSwitchesToGeneralizedTimeIn2050)
{
    TempDir dir;
    const X509Certificate cert = SignerCertificate(kRsa.cert, kRsa.key);
    struct {
        CryptTime time;
        const char* tag;
    } const cases[] = {{2524607999, "UTCTIME"}, {2524608000, "GENERALIZEDTIME"}};
    for (const auto& c : cases) {
        SignerCms signer(cert);
        signer.SetAttributeProperties(1);
        signer.SetSigningTime(c.time);
        SignedCms cms(ToBytes("abc"));
        const int estimate = cms.EstimateSize(signer, 1, false);
        cms.Sign(signer, 1, false);
        const ByteArray message = cms.Encode();
        // GeneralizedTime is two bytes longer than UTCTime because of its four-digit year, and the
        // estimate has to cover the longer form too.
        EXPECT_GE(estimate, static_cast<int>(message.size()));
        EXPECT_EQ(SigningTimeTag(dir, message), std::string(c.tag) + "\n");
        EXPECT_EQ(cms.GetSigner(0)->GetSigningTime(), c.time);
    }
}

// The three missing things have codes of their own: 121 for a message without content, 105 for a
// signer without certificate and 106 for a certificate that has no private key attached.
TEST(SignedCmsSignTest, RefusesMissingContentCertificateAndKey)
{
    const X509Certificate cert = SignerCertificate(kRsa.cert, kRsa.key);
    SignerCms signer(cert);
    SignedCms empty;
    EXPECT_EQ(CodeOf([&] { empty.Sign(signer, 1, false); }), 121);
    SignedCms cms(ToBytes("abc"));
    EXPECT_EQ(CodeOf([&] { cms.Sign(SignerCms(), 1, false); }), 105);
    EXPECT_EQ(CodeOf([&] { cms.Sign(SignerCms(X509Certificate(ReadFile(PkiFile("full.pem")).c_str())), 1, false); }),
              106);
    EXPECT_EQ(cms.GetCms(), nullptr);
}

TEST(SignedCmsSignDigestTest, StreamedFileDigestVerifiesAsDetachedSignature)
{
    TempDir dir;
    // Several 64 KiB blocks and a short tail.
    std::string data;
    // Ends with at least 200000 bytes: three blocks of 65536 make 196608, which leaves a tail of
    // 3392 bytes or a little more. Both the block loop and the last partial read are exercised.
    for (int i = 0; data.size() < 200000; ++i)
        data += "line " + std::to_string(i) + "\n";
    WriteFile(dir.File("big.bin"), data);
    std::string path = dir.File("big.bin");
    // The parameter holds a bare pointer into the path string, so the string must outlive it. For
    // a file name the length field stays 0.
    QEL_Param param{const_cast<char*>(path.c_str()), 0, QEL_PARAM_FILENAME};
    // The hash number has to be the one set on the signer below, since the signature states that
    // algorithm for the digest supplied here.
    const ByteArray digest = DigestContent(param, 3);

    SignerCms signer(SignerCertificate(kEc.cert, kEc.key));
    signer.SetCertificateOption(1);
    signer.SetAttributeProperties(1);
    signer.SetHashAlgorithm(3);
    SignedCms cms;
    // The message object has no content at all: just the digest goes in, so the result can be
    // nothing but detached. openssl then hashes the file by itself, which proves that the streamed
    // digest was right.
    cms.SignDigest(signer, 1, digest);
    EXPECT_TRUE(cms.IsDetached());
    EXPECT_TRUE(OpensslVerifies(dir, cms.Encode(), kEc.ca, path));

    SignedCms refused;
    // Hash 3 yields 32 bytes, so a digest of 20 bytes does not fit the signer's algorithm and
    // gives 136. An empty digest counts as a missing argument and gives 102.
    EXPECT_EQ(CodeOf([&] { refused.SignDigest(signer, 1, ByteArray(20, 0x11)); }), 136);
    EXPECT_EQ(CodeOf([&] { refused.SignDigest(signer, 1, ByteArray()); }), 102);
    EXPECT_EQ(refused.GetCms(), nullptr);
    std::string missing = dir.File("missing.bin");
    QEL_Param none{const_cast<char*>(missing.c_str()), 0, QEL_PARAM_FILENAME};
    EXPECT_EQ(CodeOf([&] { DigestContent(none, 3); }), 104);
    // A memory length above INT_MAX is a bad argument, not an empty content.
    QEL_Param huge{const_cast<char*>("abc"), 0x80000000u, QEL_PARAM_MEMORY | QEL_PARAM_DER};
    // The buffer behind this parameter is four bytes long, counting its NUL, while the stated
    // length is 2147483648. The length therefore has to be refused before a single byte is read.
    EXPECT_EQ(CodeOf([&] { DigestContent(huge, 3); }), 102);
}

namespace {

// A key whose private operation fails the way a card or CNG key does: it
// leaves its error as the thread's last error.
uint32_t g_keyError = 0;

int FailingPrivateEncrypt(int, const unsigned char*, unsigned char*, RSA*, int)
{
    // The test sets g_keyError before it signs. Returning -1 is how an RSA method reports failure
    // to OpenSSL; the reason travels beside it as the thread's last error.
    qelwin::SetLastError(g_keyError);
    return -1;
}

X509Certificate FailingKeyCertificate()
{
    // Made once and never freed: RSA_set_method stores the pointer without taking ownership, so
    // the method must outlive the keys that use it. It is a duplicate because OpenSSL's default
    // method is shared and must not be altered; apart from the private encryption it behaves like
    // the default.
    static RSA_METHOD* method = [] {
        RSA_METHOD* m = RSA_meth_dup(RSA_get_default_method());
        RSA_meth_set_priv_enc(m, FailingPrivateEncrypt);
        return m;
    }();
    X509Certificate cert(ReadFile(PkiFile(kRsa.cert)).c_str());
    BIO* bio = BIO_new_file(PkiFile(kRsa.key).c_str(), "r");
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // get1 returns a reference of its own, so the RSA object survives the release of the loaded
    // key on the next line.
    RSA* rsa = EVP_PKEY_get1_RSA(pkey);
    EVP_PKEY_free(pkey);
    RSA_set_method(rsa, method);
    EVP_PKEY* failing = EVP_PKEY_new();
    // The new EVP_PKEY takes over the RSA reference, so there is no RSA_free here. Wrapping the
    // RSA object itself keeps the replaced method in use, where the key as loaded could sign by
    // another route.
    EVP_PKEY_assign_RSA(failing, rsa);
    std::unique_ptr<CryptKey> key(CryptKey::FromEvpPkey(failing));
    EVP_PKEY_free(failing);
    // The local EVP_PKEY reference and the CryptKey are both gone when the certificate is
    // returned, so signing later relies on what the certificate itself holds of the key.
    cert.SetPrivateKey(key.get());
    return cert;
}

} // namespace

TEST(SignedCmsSignDigestTest, KeyErrorsMapToCardAndPinCodes)
{
    // Several key errors share one code: two lead to 130 and two to 113. A last error of 0, where
    // the key failed without giving a reason, ends in 125 just as 0x80100001 does.
    struct {
        uint32_t error;
        int code;
    } const cases[] = {
        {0x80090010u, 130}, {0x8010002Au, 130}, {0x8010006Cu, 129}, {0x8010006Eu, 128},
        {0x80090008u, 113}, {0x80091002u, 113}, {0x80100001u, 125}, {0u, 125},
    };
    SignerCms signer(FailingKeyCertificate());
    signer.SetAttributeProperties(1);
    signer.SetHashAlgorithm(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // The callback reads this global during signing, so it has to be set before either call
        // below.
        g_keyError = c.error;
        SignedCms digestCms;
        // The digest has the 32 bytes that hash 3 needs, so the call gets past the length check
        // and as far as the key. The content route further down must map the same error to the
        // same code.
        EXPECT_EQ(CodeOf([&] { digestCms.SignDigest(signer, 1, ByteArray(32, 0x22)); }), c.code);
        EXPECT_EQ(digestCms.GetCms(), nullptr);
        SignedCms contentCms(ToBytes("abc"));
        EXPECT_EQ(CodeOf([&] { contentCms.Sign(signer, 1, false); }), c.code);
        EXPECT_EQ(contentCms.GetCms(), nullptr);
        EXPECT_TRUE(contentCms.Encode().empty());
    }
}

namespace {

// The DER of the SignerInfos SET of a message (its last element).
std::string SignerInfosOf(const TempDir& dir, const std::string& message)
{
    WriteFile(dir.File("parse.der"), message);
    // The lines at depth 3 are the fields of SignedData, and SignerInfos comes last among them.
    // Each line states the offset, the header length (hl) and the content length (l) that sscanf
    // picks out.
    const std::string line =
        RunCommand("openssl asn1parse -inform DER -in " + dir.File("parse.der") + " | grep 'd=3 ' | tail -1");
    long offset = 0;
    int header = 0;
    long length = 0;
    sscanf(line.c_str(), " %ld:d=3 hl=%d l=%ld", &offset, &header, &length);
    // The SET's own header is left out, because its length changes once another signer joins. With
    // offset 1000, hl=4 and l=400 the result is the 400 bytes from position 1004.
    return message.substr(static_cast<size_t>(offset + header), static_cast<size_t>(length));
}

} // namespace

TEST(SignedCmsCoSignTest, AddsSecondSignerAndLeavesTheFirstAlone)
{
    TempDir dir;
    WriteFile(dir.File("data.txt"), "co-signed content");
    // -certfile puts the later co-signer's certificate into the first message already. Co-signing
    // with option 1 must then recognise it, so the count stays at 2 and does not become 3.
    RunCommand("openssl cms -sign -binary -nodetach -outform DER -in " + dir.File("data.txt") + " -signer " +
               PkiFile(kRsa.cert) + " -inkey " + PkiFile(kRsa.key) + " -certfile " + PkiFile(kEc.cert) +
               " -out " + dir.File("first.der"));
    const std::string first = ReadFile(dir.File("first.der"));
    // The two signers come from different authorities, and openssl checks each signer's chain, so
    // the trusted file needs both.
    WriteFile(dir.File("cas.pem"), ReadFile(PkiFile(kRsa.ca)) + ReadFile(PkiFile(kEc.ca)));

    SignedCms cms;
    cms.Decode(ToBytes(first));
    ASSERT_EQ(cms.GetCertificates().size(), 2u);
    SignerCms signer(SignerCertificate(kEc.cert, kEc.key));
    signer.SetCertificateOption(1);
    signer.SetAttributeProperties(1);
    signer.SetHashAlgorithm(5);
    cms.CoSign(signer, 1);
    const ByteArray cosigned = cms.Encode();
    ASSERT_EQ(cms.GetSignerCount(), 2u);
    EXPECT_EQ(cms.GetCertificates().size(), 2u);
    EXPECT_FALSE(cms.IsDetached());
    EXPECT_EQ(ToString(cms.GetContent()), "co-signed content");
    // The first signer's encoding has to reappear byte for byte. Its signature covers the signed
    // attributes as encoded, so co-signing may add beside it but not rewrite it.
    EXPECT_NE(ToString(cosigned).find(SignerInfosOf(dir, first)), std::string::npos);
    WriteFile(dir.File("co.der"), ToString(cosigned));
    int status = -1;
    RunCommand("openssl cms -verify -binary -inform DER -purpose any -in " + dir.File("co.der") + " -CAfile " +
                   dir.File("cas.pem") + " -out " + dir.File("out.txt") + " 2>&1",
               &status);
    EXPECT_EQ(status, 0);

    // A failing co-signer leaves the message as it was.
    SignerCms failing(FailingKeyCertificate());
    failing.SetAttributeProperties(1);
    // The variable is global and may still hold a value from another test, so it is set again to
    // get the plain 125.
    g_keyError = 0;
    EXPECT_EQ(CodeOf([&] { cms.CoSign(failing, 1); }), 125);
    EXPECT_EQ(cms.Encode(), cosigned);
    EXPECT_EQ(cms.GetSignerCount(), 2u);

    SignedCms empty(ToBytes("abc"));
    // Content alone is not enough for a co-signature: there must be a message that somebody has
    // signed already.
    EXPECT_EQ(CodeOf([&] { empty.CoSign(signer, 1); }), 115);
}

TEST(SignedCmsCoSignTest, DetachedMessageStaysDetached)
{
    TempDir dir;
    WriteFile(dir.File("data.txt"), "detached content");
    RunCommand("openssl cms -sign -binary -outform DER -in " + dir.File("data.txt") + " -signer " +
               PkiFile(kEc.cert) + " -inkey " + PkiFile(kEc.key) + " -out " + dir.File("first.der"));
    // The content goes in through the constructor and stays there when the detached message is
    // decoded. CoSign needs it to compute the new signer's digest, yet must not embed it in the
    // result.
    SignedCms cms(ToBytes("detached content"));
    cms.Decode(ToBytes(ReadFile(dir.File("first.der"))));
    SignerCms signer(SignerCertificate(kRsa.cert, kRsa.key));
    signer.SetCertificateOption(1);
    signer.SetAttributeProperties(1);
    cms.CoSign(signer, 1);
    EXPECT_TRUE(cms.IsDetached());
    ASSERT_EQ(cms.GetSignerCount(), 2u);
    WriteFile(dir.File("cas.pem"), ReadFile(PkiFile(kRsa.ca)) + ReadFile(PkiFile(kEc.ca)));
    WriteFile(dir.File("co.der"), ToString(cms.Encode()));
    int status = -1;
    RunCommand("openssl cms -verify -binary -inform DER -purpose any -in " + dir.File("co.der") + " -CAfile " +
                   dir.File("cas.pem") + " -content " + dir.File("data.txt") + " 2>&1",
               &status);
    EXPECT_EQ(status, 0);
}

// Co-signing a detached message needs the content its signers signed: a
// signer's messageDigest attribute tells, or without signed attributes its
// signature with its certificate from the message. Other content, or a
// signer that cannot be checked, is refused (125) with the message as it was.
TEST(SignedCmsCoSignTest, OnlyTheSignedDetachedContentIsCoSigned)
{
    TempDir dir;
    WriteFile(dir.File("data.txt"), "detached content");
    WriteFile(dir.File("cas.pem"), ReadFile(PkiFile(kRsa.ca)) + ReadFile(PkiFile(kEc.ca)));
    // The RSA row's content differs from the signed one by one added character. The last row has
    // the right content but no certificate, so the signature, the sole evidence when there are no
    // signed attributes, cannot be checked and co-signing is refused.
    const struct {
        const char* name;
        const KeyCase& first;
        const char* options;
        const char* content;
        int code;
    } rows[] = {
        {"signed attributes, other content", kEc, "", "other content", 125},
        {"signed attributes, signed content", kEc, "", "detached content", 0},
        {"no signed attributes, other content", kEc, " -noattr", "other content", 125},
        {"no signed attributes, other content, RSA", kRsa, " -noattr", "detached content!", 125},
        {"no signed attributes, signed content", kEc, " -noattr", "detached content", 0},
        {"no signed attributes, signed content, RSA", kRsa, " -noattr", "detached content", 0},
        {"no signed attributes, no certificate", kEc, " -noattr -nocerts", "detached content", 125},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int status = -1;
        RunCommand("openssl cms -sign -binary -outform DER" + std::string(row.options) + " -in " +
                       dir.File("data.txt") + " -signer " + PkiFile(row.first.cert) + " -inkey " +
                       PkiFile(row.first.key) + " -out " + dir.File("first.der"),
                   &status);
        ASSERT_EQ(status, 0);
        const ByteArray first = ToBytes(ReadFile(dir.File("first.der")));
        SignedCms cms(ToBytes(row.content));
        cms.Decode(first);
        ASSERT_TRUE(cms.IsDetached());
        SignerCms signer(SignerCertificate(kRsa.cert, kRsa.key));
        signer.SetCertificateOption(1);
        signer.SetAttributeProperties(1);
        EXPECT_EQ(CodeOf([&] { cms.CoSign(signer, 1); }), row.code);
        if (row.code != 0) {
            // Encoding and signer count show that the refusal came before anything was added to
            // the message.
            EXPECT_EQ(cms.Encode(), first);
            EXPECT_EQ(cms.GetSignerCount(), 1u);
            continue;
        }
        ASSERT_EQ(cms.GetSignerCount(), 2u);
        // openssl verifies the old and the new signature over the same content file, which would
        // fail had the co-signer signed anything else.
        WriteFile(dir.File("co.der"), ToString(cms.Encode()));
        RunCommand("openssl cms -verify -binary -inform DER -purpose any -in " + dir.File("co.der") + " -CAfile " +
                       dir.File("cas.pem") + " -content " + dir.File("data.txt") + " -out /dev/null 2>&1",
                   &status);
        EXPECT_EQ(status, 0);
    }
}

// CRLs made in memory: a newer CRL of the same issuer is added beside the
// older one, the same CRL once only.
TEST(SignedCmsSignTest, NewerCrlOfTheSameIssuerIsAdded)
{
    SignedCms cms(ToBytes("content"));
    SignerCms signer(SignerCertificate(kRsa.cert, kRsa.key));
    signer.SetAttributeProperties(1);
    // Signing comes first because the CRLs are added to an existing message.
    cms.Sign(signer, 1, true);
    X509* inter = LoadCert(PkiFile("chain/inter.pem"));
    EVP_PKEY* key = LoadKey(PkiFile("chain/inter.key"));
    CrlSpec older;
    older.thisUpdate = 1750000000;
    older.nextUpdate = older.thisUpdate + 86400;
    older.number = 1;
    // The copy differs in two fields: thisUpdate moves from 1750000000 to 1750003600 and the
    // number from 1 to 2. Issuer, key and nextUpdate stay the same, so a comparison by issuer
    // alone would take the two for one.
    CrlSpec newer = older;
    newer.thisUpdate += 3600;
    newer.number = 2;
    qelstd::QelVector<X509Crl> first;
    first.emplace_back(MakeCrl(inter, key, older), X509TakeOver);
    qelstd::QelVector<X509Crl> second;
    second.emplace_back(MakeCrl(inter, key, newer), X509TakeOver);
    cms.AddCrls(first);
    EXPECT_TRUE(cms.FindCrl(first.at(0)));
    // The lookup must compare the CRL itself. A match on the issuer would answer true here, and
    // the newer CRL would then not be added.
    EXPECT_FALSE(cms.FindCrl(second.at(0)));
    cms.AddCrls(second);
    ASSERT_EQ(cms.GetCrls().size(), 2u);
    EXPECT_TRUE(cms.GetCrls().at(1).Equals(second.at(0)));
    cms.AddCrls(second);
    EXPECT_EQ(cms.GetCrls().size(), 2u) << "the same CRL is not added twice";
    // The certificate and key are released by hand. The CRLs are not, since the X509Crl objects
    // took them over when they were made.
    X509_free(inter);
    EVP_PKEY_free(key);
}

TEST(SignedCmsSignTest, CertificateOptionsChooseTheCarriedCertificates)
{
    TempDir dir;
    const X509Certificate cert = SignerCertificate(kRsa.cert, kRsa.key);
    X509MemoryStore trust(ReadFile(PkiFile(kRsa.ca)).c_str());
    X509MemoryStore intermediates;
    // The extra certificate put on the signer is carried under both options, and option 1 adds the
    // signer's own: 0 + 1 = 1 and 1 + 1 = 2. The authority in the trust store does not count, as
    // no path is built.
    struct {
        int option;
        size_t count;
    } const cases[] = {{0, 1}, {1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        SignerCms signer(cert);
        signer.SetCertificateOption(c.option);
        signer.SetAttributeProperties(1);
        signer.SetTrustStore(&trust);
        signer.SetCaStore(&intermediates);
        signer.GetCertificates().push_back(X509Certificate(ReadFile(PkiFile("ecca.pem")).c_str()));
        SignedCms cms(ToBytes("abc"));
        cms.Sign(signer, 1, true);
        EXPECT_EQ(cms.GetCertificates().size(), c.count);
    }
    // The path needs a trust store.
    SignerCms pathSigner(cert);
    pathSigner.SetCertificateOption(3);
    SignedCms pathCms(ToBytes("abc"));
    // Without a trust store the path option is a bad argument, reported as 102 before any message
    // exists.
    EXPECT_EQ(CodeOf([&] { pathCms.Sign(pathSigner, 1, true); }), 102);
    EXPECT_EQ(pathCms.GetCms(), nullptr);

    // The check of the openssl helper itself: the wrong authority fails.
    SignerCms signer(cert);
    signer.SetCertificateOption(1);
    SignedCms cms(ToBytes("abc"));
    cms.Sign(signer, 1, false);
    EXPECT_TRUE(OpensslVerifies(dir, cms.Encode(), kRsa.ca, ""));
    EXPECT_FALSE(OpensslVerifies(dir, cms.Encode(), kEc.ca, ""));
}

// Builds a SignedData by hand from tag, length and value, with contents that openssl's signing
// command would not produce: an attribute certificate among the certificates and OCSP responses
// among the revocation data.
TEST(SignedCmsDecodeTest, OcspResponsesAndAttributeCertificatesFromTheSets)
{
    const std::vector<unsigned char> encoded = ChainOcsp("good.ocsp.der").GetEncoded();
    const std::string good(encoded.begin(), encoded.end());
    const std::string ocspOid = Tlv(0x06, std::string("\x2B\x06\x01\x05\x05\x07\x10\x02", 8));
    // Tag [1] marks revocation data of another format than a CRL: first the OID that names the
    // format, then the response itself.
    const std::string other = Tlv(0xA1, ocspOid + good);
    // The format is announced correctly, but a sequence holding one small integer is no OCSP
    // response. It stands between two good ones, so the count of 2 below shows that it is passed
    // over without failing the decode or hiding the entry after it.
    const std::string bad = Tlv(0xA1, ocspOid + Tlv(0x30, Tlv(0x02, "\x01")));
    const std::string attributeCertificate = Tlv(0xA2, Tlv(0x30, "") + Tlv(0x02, "\x05"));
    const std::string dataOid = Tlv(0x06, std::string("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 9));
    // The fields in order: version, an empty set of digest algorithms, the content type without
    // content, the certificates under [0], the revocation data under [1] and an empty set of
    // signers. The absent content makes the message detached.
    const std::string signedData =
        Tlv(0x30, Tlv(0x02, "\x04") + Tlv(0x31, "") + Tlv(0x30, dataOid) + Tlv(0xA0, attributeCertificate) +
                      Tlv(0xA1, other + bad + other) + Tlv(0x31, ""));
    const std::string message = Tlv(
        0x30, Tlv(0x06, std::string("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 9)) + Tlv(0xA0, signedData));

    SignedCms cms(ToBytes("detached"));
    cms.Decode(ToBytes(message));
    EXPECT_TRUE(cms.IsDetached());
    EXPECT_EQ(ToString(cms.GetContent()), "detached");
    EXPECT_EQ(cms.GetSignerCount(), 0u);
    ASSERT_EQ(cms.GetOcspResponses().size(), 2u);
    // The response is compared in its encoded form, so it has to come out with exactly the bytes
    // that went in.
    EXPECT_EQ(ToString(ByteArray(cms.GetOcspResponses()[0].GetEncoded().begin(),
                                 cms.GetOcspResponses()[0].GetEncoded().end())),
              good);
    ASSERT_EQ(cms.GetAttributeCertificates().size(), 1u);
    // Inside the message the entry starts with the implicit tag [2], 0xA2. It is handed out with
    // the tag of a SEQUENCE, 0x30, so that it can be read by itself. One tag byte replaces
    // another, so the size stays at 7 bytes: two of header and five of content.
    EXPECT_EQ(cms.GetAttributeCertificates()[0][0], 0x30);
    EXPECT_EQ(cms.GetAttributeCertificates()[0].size(), attributeCertificate.size());
}

// Without signed attributes the plain getters answer with neutral values, an empty string or 0,
// even though a signing time was set on the signer. GetSigningTimeAttr is the strict form and
// throws 123.
TEST(SignedCmsSignerInfoTest, AttributeQueriesFollowTheSignedAttributes)
{
    const X509Certificate cert = SignerCertificate(kEc.cert, kEc.key);
    for (int attributes : {0, 1}) {
        SCOPED_TRACE(attributes);
        SignerCms signer(cert);
        signer.SetAttributeProperties(attributes);
        signer.SetSigningTime(1700000000);
        SignedCms cms(ToBytes("abc"));
        cms.Sign(signer, 1, false);
        const SignedCms::SignerInfo& info = *cms.GetSigner(0);
        EXPECT_EQ(info.GetLevel(), 1);
        EXPECT_EQ(info.HasSignedAttributes(), attributes == 1);
        EXPECT_EQ(info.GetContentType(), attributes ? "1.2.840.113549.1.7.1" : "");
        EXPECT_EQ(info.GetSigningTime(), attributes ? 1700000000 : 0);
        EXPECT_EQ(info.HasSignedAttribute("1.2.840.113549.1.9.4"), attributes == 1);
        EXPECT_FALSE(info.HasUnsignedAttribute("1.2.840.113549.1.9.16.2.14"));
        // Text that is no OID is refused with 101 whether or not the signer has attributes.
        EXPECT_EQ(CodeOf([&] { info.GetSignedAttrCount("not an oid"); }), 101);
        EXPECT_EQ(CodeOf([&] { info.GetSigningTimeAttr(); }), attributes ? 0 : 123);
        // The hash is available with and without signed attributes, and its size follows the
        // requested algorithm, 32 bytes for number 3.
        EXPECT_EQ(info.ComputeSignatureHash(info.GetCmsSigner(), 3).size(), 32u);
        EXPECT_FALSE(info.GetSignerCertificate().IsEmpty());
    }
}

TEST(SignedCmsSignerInfoTest, FindSignerCertificateTakesTheLastMatchingOne)
{
    TempDir dir;
    WriteFile(dir.File("data.txt"), "no certificates");
    RunCommand("openssl cms -sign -binary -nocerts -outform DER -in " + dir.File("data.txt") + " -signer " +
               PkiFile(kRsa.cert) + " -inkey " + PkiFile(kRsa.key) + " -out " + dir.File("s.der"));
    SignedCms cms;
    cms.Decode(ToBytes(ReadFile(dir.File("s.der"))));
    const SignedCms::SignerInfo& info = *cms.GetSigner(0);
    ASSERT_TRUE(info.GetSignerCertificate().IsEmpty());

    const X509Certificate other(ReadFile(PkiFile(kEc.cert)).c_str());
    const X509Certificate match(ReadFile(PkiFile(kRsa.cert)).c_str());
    qelstd::QelVector<X509Certificate> list{other, match, X509Certificate(match), other};
    // The matching certificate is at index 1 and again at index 2, and the later one is chosen.
    // Pointers are compared, so the answer has to be the X509 of that very list element and not an
    // equal copy.
    EXPECT_EQ(info.FindSignerCertificate(info.GetCmsSigner(), list), list[2].GetX509());
    EXPECT_EQ(info.FindSignerCertificate(info.GetCmsSigner(), {other}), nullptr);
    EXPECT_EQ(info.FindSignerCertificate(info.GetCmsSigner(), {}), nullptr);
    // An empty certificate makes the whole list invalid, even behind a match: as the last match
    // counts, the search cannot stop at the first one.
    EXPECT_EQ(CodeOf([&] { info.FindSignerCertificate(info.GetCmsSigner(), {match, X509Certificate()}); }), 102);
    EXPECT_EQ(CodeOf([&] { info.FindSignerCertificate(nullptr, list); }), 138);

    // A signer with its certificate answers that one.
    SignerCms signer(SignerCertificate(kEc.cert, kEc.key));
    signer.SetCertificateOption(1);
    SignedCms own(ToBytes("abc"));
    own.Sign(signer, 1, false);
    const SignedCms::SignerInfo& ownInfo = *own.GetSigner(0);
    // The list ends with the same EC certificate, which would match this signer too. The pointer
    // comparison shows that the certificate from the message takes precedence over the offered
    // ones.
    EXPECT_EQ(ownInfo.FindSignerCertificate(ownInfo.GetCmsSigner(), list), ownInfo.GetSignerCertificate().GetX509());
}
