// The digests, the RSA check and the QELCMF verifier, over packages signed
// with `openssl dgst -sha1 -sign` and a key configured in Tarnel.ini.
#include "ProgramDataFixture.h"

#include "workers/CmfVerifier.h"
#include "workers/Hash.h"
#include "workers/RSAKey.h"
#include "workers/RSASignature.h"

#include "cardmanager/CardManagerException.h"

#include <QByteArray>

#include <functional>
#include <vector>

namespace {

using TestSupport::Bytes;
using TestSupport::Join;
using TestSupport::Le32;
using TestSupport::OpenSsl;
using TestSupport::ReadFileBytes;

// Turns a thrown CardManagerException into its description, so that tests can compare message
// texts. If `work` throws nothing, the marker text comes back and matches none of the expected
// messages. An exception of another type passes through and fails the test.
QString Failure(const std::function<void()>& work)
{
    try {
        work();
    } catch (const CardManagerException& e) {
        return e.GetDescription();
    }
    return QStringLiteral("<nothing thrown>");
}

// Makes two RSA keys and a certificate for each test. The certificate is the payload, and packages
// are built from it as magic, signature length, signature, payload.
class CmfVerifierTest : public ProgramDataFixture {
protected:
    void SetUp() override
    {
        // The base goes first, because the openssl commands below work in `dir_`.
        ProgramDataFixture::SetUp();
        // The two key sizes give signatures of 256 and 128 bytes, the two lengths that the tests
        // below expect to be accepted.
        ASSERT_TRUE(OpenSsl(dir_, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", "k2048.pem"}));
        ASSERT_TRUE(OpenSsl(dir_, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", "k1024.pem"}));
        ASSERT_TRUE(OpenSsl(dir_, {"req", "-x509", "-new", "-key", "k2048.pem", "-subj", "/CN=Test CA", "-days", "1",
                                   "-outform", "DER", "-out", "ca.der"}));
        certificate_ = ReadFileBytes(dir_ / "ca.der");
        ASSERT_FALSE(certificate_.empty());
    }

    // The package of the certificate signed with the key `name`.
    Bytes Package(const std::string& name)
    {
        // The signature covers the certificate alone, not the magic or the length. EXPECT is used
        // because ASSERT returns without a value and does not compile in a function that returns
        // one.
        EXPECT_TRUE(OpenSsl(dir_, {"dgst", "-sha1", "-sign", name + ".pem", "-out", name + ".sig", "ca.der"}));
        const Bytes signature = ReadFileBytes(dir_ / (name + ".sig"));
        // With the 2048-bit key the layout is 6 bytes of magic, the length 256 as 00 01 00 00,
        // then the signature from offset 10 and the certificate from offset 266.
        return Join({Bytes{'Q', 'E', 'L', 'C', 'M', 'F'}, Le32(static_cast<uint32_t>(signature.size())), signature,
                     certificate_});
    }

    // The key `name` as the verification key of the settings.
    void ConfigureKey(const std::string& name)
    {
        // A failed ASSERT leaves this helper only, not the calling test.
        ASSERT_TRUE(OpenSsl(dir_, {"pkey", "-in", name + ".pem", "-pubout", "-outform", "DER", "-out", name + ".spki"}));
        const Bytes spki = ReadFileBytes(dir_ / (name + ".spki"));
        // toBase64 adds no line breaks, so the whole key stays on one line of the ini file.
        const QByteArray base64 = QByteArray(reinterpret_cast<const char*>(spki.data()), static_cast<int>(spki.size()))
                                      .toBase64();
        WriteIni("[Minidriver]\nQelCmfVerificationKey=" + base64.toStdString() + "\n");
    }

    // Verifies bytes held in an allocation of exactly their size, so that
    // the sanitizer sees any read past them.
    static int Verify(const Bytes& package, QByteArray* payload = nullptr)
    {
        std::vector<char> exact(package.begin(), package.end());
        CmfData data;
        // fromRawData wraps the vector without copying it. A copy would bring Qt's own allocation
        // with its terminating byte and hide a read just past the end, and `exact` must live until
        // the verification is done.
        data.file = QByteArray::fromRawData(exact.data(), static_cast<int>(exact.size()));
        const int result = VerifyCmf(data);
        if (payload)
            *payload = data.payload;
        return result;
    }

    // The payload in the type that the verifier returns, for a direct comparison.
    QByteArray CertificateBytes() const
    {
        return QByteArray(reinterpret_cast<const char*>(certificate_.data()), static_cast<int>(certificate_.size()));
    }

    // DER certificate that is both the signed data and the payload of each package.
    Bytes certificate_;
};

TEST_F(CmfVerifierTest, ResultCodesOfSignedAndDamagedPackages)
{
    ConfigureKey("k2048");
    const Bytes good = Package("k2048");
    Bytes tampered = good;
    // The certificate comes last, so the fifth byte from the end belongs to it. Magic, length and
    // signature stay intact, and only the digest comparison can fail.
    tampered[good.size() - 5] ^= 0x01;
    Bytes badMagic = good;
    // Index 5 is the last magic byte, so a check that stopped early would let this package
    // through.
    badMagic[5] = 'X';
    // Its signature has 128 bytes, an accepted length, so the package gets as far as the check
    // against the 2048-bit key.
    const Bytes otherSigner = Package("k1024");

    struct Case {
        const char* name;
        Bytes package;
        int result;
        // The payload is filled in even when the signature is wrong. A caller must go by the
        // result code, not by whether a payload is there.
        bool payloadSet;
    };
    const std::vector<Case> cases = {
        {"valid", good, CmfValid, true},
        {"payload changed after signing", tampered, CmfBadSignature, true},
        {"signed by another key", otherSigner, CmfBadSignature, true},
        {"wrong magic", badMagic, CmfBadMagic, false},
    };
    for (const Case& c : cases) {
        QByteArray payload;
        EXPECT_EQ(c.result, Verify(c.package, &payload)) << c.name;
        EXPECT_EQ(c.payloadSet, !payload.isEmpty()) << c.name;
    }
    QByteArray payload;
    ASSERT_EQ(CmfValid, Verify(good, &payload));
    EXPECT_EQ(CertificateBytes(), payload);
}

TEST_F(CmfVerifierTest, A1024BitKeyVerifiesItsOwnPackages)
{
    ConfigureKey("k1024");
    EXPECT_EQ(CmfValid, Verify(Package("k1024")));
}

TEST_F(CmfVerifierTest, UnacceptedSignatureLengthsGive2WithoutHashingOrAKey)
{
    // No key configured: reaching the signature check would throw.
    const Bytes header{'Q', 'E', 'L', 'C', 'M', 'F'};
    // These values lie around the accepted 128 and 256. The last one is -1 when taken as a signed
    // number and overflows a 32-bit sum with the header size.
    for (uint32_t length : {0u, 1u, 64u, 127u, 129u, 255u, 512u, 0xFFFFFFFFu}) {
        // 600 bytes follow the header, more than the 512 of the longest plausible length, so that
        // one is refused for its value and not for missing data.
        const Bytes package = Join({header, Le32(length), Bytes(600, 0x30)});
        QByteArray payload;
        EXPECT_EQ(CmfBadSignatureLength, Verify(package, &payload)) << length;
        EXPECT_TRUE(payload.isEmpty()) << length;
    }
}

TEST_F(CmfVerifierTest, ShortFilesAreRejectedWithoutReadingPastTheirEnd)
{
    ConfigureKey("k2048");
    const Bytes good = Package("k2048");
    // Every prefix short of the whole signature: the magic missing gives 1,
    // the rest 2.
    for (size_t length = 0; length < 10 + 256; ++length) {
        const Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(length < 6 ? CmfBadMagic : CmfBadSignatureLength, Verify(prefix)) << length;
    }
    // Signature complete, certificate missing: checked, and wrong.
    EXPECT_EQ(CmfBadSignature, Verify(Bytes(good.begin(), good.begin() + 10 + 256)));
}

TEST_F(CmfVerifierTest, UnreadableKeyIsAnOpenSslError)
{
    const Bytes good = Package("k2048");
    // One ini file has no key entry, the other a value that does not load as a public key. Both
    // must end in the same error.
    for (const std::string& ini : {std::string(), std::string("[Minidriver]\nQelCmfVerificationKey=bm90IGEga2V5\n")}) {
        WriteIni(ini);
        // Stays empty when nothing is thrown, so the comparison below fails then too.
        QString description;
        try {
            // The package is well formed, so verification gets past the magic and length checks
            // and needs the key.
            Verify(good);
        } catch (const OpenSSLException& e) {
            description = e.GetDescription();
            EXPECT_EQ(QStringLiteral("PEM_read_bio_RSA_PUBKEY"), e.GetFunctionName());
        }
        EXPECT_EQ(QStringLiteral("Operation in the OpenSSL library failed.\nMessage: Error while reading RSA public "
                                 "key from PEM."),
                  description)
            << ini;
    }
}

TEST(HashTest, DigestsMatchTheKnownValuesAndTheirNids)
{
    // `nid` is the number OpenSSL gives the digest, and `hexOfAbc` is the digest of the three
    // bytes "abc".
    struct Case {
        int algorithm;
        int nid;
        const char* hexOfAbc;
    };
    const std::vector<Case> cases = {
        {Hash::SHA1, 64, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Hash::SHA224, 675, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {Hash::SHA256, 672, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Hash::SHA384, 673, "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {Hash::SHA512, 674, "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
                            "454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const Case& c : cases) {
        Hash hash(c.algorithm);
        // The message is fed in two parts through both overloads, which shows that the state
        // carries over between calls.
        hash.Update(QByteArray("a"));
        hash.Update("bc", 2);
        // There is no value before Finish, which is how an unfinished hash can be told from a
        // finished one.
        EXPECT_TRUE(hash.GetValue().isEmpty());
        hash.Finish();
        EXPECT_EQ(QByteArray(c.hexOfAbc), hash.GetValue().toHex()) << c.algorithm;
        EXPECT_EQ(c.nid, hash.GetNid());
    }
    EXPECT_EQ(QStringLiteral("Function was invoked with an invalid argument.\n\nFunction name: Hash::GetHashEVP()\n"
                             "Parameter name: eAlg\n\nThe argument does not identify any valid hash algorithm."),
              Failure([] { Hash hash(5); }));
}

TEST(RSASignatureTest, ArgumentsAreChecked)
{
    const char byte = 1;
    EXPECT_TRUE(Failure([] { RSASignature(nullptr, 4); }).endsWith(QStringLiteral("The argument cannot be NULL")));
    EXPECT_TRUE(Failure([&] { RSASignature(&byte, 0); }).endsWith(QStringLiteral("The signature length must not be 0.")));
    // A well-formed signature object, so that the failures below come from the other two
    // arguments.
    const RSASignature signature(&byte, 1);
    Hash unfinished(Hash::SHA1);
    RSAKey emptyKey;
    // Hash and key are both unusable here, and the message about the hash shows that it is checked
    // first.
    EXPECT_TRUE(Failure([&] { signature.Verify(unfinished, emptyKey); }).endsWith(QStringLiteral("Hash must not be empty.")));
    // Finishing without data still gives a digest, that of the empty message, so the next
    // complaint is about the key.
    unfinished.Finish();
    EXPECT_TRUE(Failure([&] { signature.Verify(unfinished, emptyKey); })
                    .endsWith(QStringLiteral("The argument does not contain a valid OpenSSL key.")));
}

} // namespace
