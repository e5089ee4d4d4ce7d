// The CryptoAPI stand-in's encoder, signed-structure and request decoding,
// base64 texts and message certificate stores, against openssl-made files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/CryptoApiDecode.h"
#include "platform/CryptoApiEncode.h"
#include "platform/CryptoApiStore.h"
#include "platform/CryptoApiString.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "testsupport/OpenSslCli.h"

using namespace qelwin;
using TestSupport::Bytes;

namespace {

// The openssl files are made once and only read by the tests, apart from files of their own that
// they write beside them. Two signatures matter below: the user's certificate is signed by the
// CA's RSA key, the request by the user's own EC key.
class CryptoApiEncodeTest : public ::testing::Test {
protected:
    // The order counts, as each command reads files made by earlier ones: the CA signs the
    // request, and the DER forms and the bundle are made from the PEM files.
    static void SetUpTestSuite() {
        s_dir = new TestSupport::TempDir();
        const std::string dir = s_dir->Path();
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
                                               "-out", "ca.pem", "-subj", "/CN=Test CA/O=Qel/C=CZ", "-days", "30"}));
        // The subject has letters outside ASCII and the request asks for an alternative name, so
        // the decoder meets UTF-8 text and an attribute. -copy_extensions below carries that name
        // over into the certificate.
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-newkey", "ec", "-pkeyopt",
                                               "ec_paramgen_curve:P-256", "-nodes", "-keyout", "user.key", "-out",
                                               "user.csr", "-subj", "/CN=Jana Nováková/C=CZ", "-addext",
                                               "subjectAltName=email:jana@example.cz", "-utf8"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-in", "user.csr", "-outform", "DER", "-out", "user.csr.der"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-req", "-in", "user.csr", "-CA", "ca.pem", "-CAkey",
                                               "ca.key", "-out", "user.pem", "-days", "30", "-copy_extensions",
                                               "copy"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-in", "user.pem", "-outform", "DER", "-out", "user.der"}));
        // The bundle is a PKCS #7 message with the two certificates and, by -nocrl, no revocation
        // list.
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"crl2pkcs7", "-nocrl", "-certfile", "user.pem", "-certfile",
                                               "ca.pem", "-outform", "DER", "-out", "bundle.p7b"}));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static Bytes Read(const std::string& name) { return TestSupport::ReadFileBytes(s_dir->Path() + "/" + name); }
    static std::string ReadText(const std::string& name) {
        const Bytes bytes = Read(name);
        return std::string(bytes.begin(), bytes.end());
    }

    static TestSupport::TempDir* s_dir;
};

TestSupport::TempDir* CryptoApiEncodeTest::s_dir = nullptr;

// Encodes in two calls, the first for the size, and expects both to agree on it. A structure that
// is refused gives an empty result, for the caller to check.
Bytes Encode(LPCSTR type, const void* info) {
    DWORD size = 0;
    if (!CryptEncodeObject(kSignerEncoding, type, info, nullptr, &size))
        return {};
    Bytes out(size);
    EXPECT_TRUE(CryptEncodeObject(kSignerEncoding, type, info, out.data(), &size));
    EXPECT_EQ(size, out.size());
    return out;
}

// A DER element of the content, its length in as few bytes as it takes.
Bytes Der(uint8_t tag, const Bytes& content) {
    // Up to 127 the length is a single byte; up to 255 it is 0x81 and one byte; above that 0x82
    // and two bytes, high one first. A content of 300 bytes (0x012C) gets 82 01 2C. Two bytes are
    // the most written here, so the content may have up to 65535 bytes.
    Bytes out{tag};
    const size_t n = content.size();
    if (n < 0x80)
        out.push_back(static_cast<uint8_t>(n));
    else if (n < 0x100)
        out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
    else
        out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The whole elements inside a constructed element (definite lengths).
std::vector<Bytes> Children(const Bytes& element) {
    // Steps over the outer header: two bytes, and with a long-form length as many more as its low
    // seven bits say. After 30 82 01 2C the content starts at offset 4. The element must be
    // complete and well formed, as nothing here checks its lengths against its end.
    size_t at = 2;
    if (element[1] & 0x80)
        at += element[1] & 0x7F;
    std::vector<Bytes> out;
    while (at < element.size()) {
        size_t header = 2;
        size_t length = element[at + 1];
        // In the long form the first length byte only counts the bytes that follow, which are put
        // together high byte first: 82 01 2C gives a header of 4 and a length of 300.
        if (length & 0x80) {
            header += length & 0x7F;
            length = 0;
            for (size_t i = 2; i < header; ++i)
                length = (length << 8) | element[at + i];
        }
        // Each part keeps its own tag and length, so the joined children are exactly the content
        // of the element they came from.
        out.emplace_back(element.begin() + at, element.begin() + at + header + length);
        at += header + length;
    }
    return out;
}

// The reverse of Children: Der with the same tag around the joined parts rebuilds the element,
// provided its length was in the shortest form.
Bytes Join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace

TEST_F(CryptoApiEncodeTest, CertificateDecodesAndEncodesBackToTheSameBytes) {
    const Bytes der = Read("user.der");
    // Decoding goes in two steps: the outer structure gives the body as raw bytes with the
    // algorithm and the signature, and those bytes are then decoded as the body. The structures
    // point into their buffers, so both buffers have to outlive them.
    const auto signedBuffer = CryptDecodeObjectToBuffer(X509_CERT, der.data(), static_cast<DWORD>(der.size()));
    ASSERT_FALSE(signedBuffer.empty()) << std::hex << GetLastError();
    const auto* signedInfo = reinterpret_cast<const CERT_SIGNED_CONTENT_INFO*>(signedBuffer.data());
    // The OID is sha256WithRSAEncryption, and the signature has the length of the CA's 2048-bit
    // modulus, 256 bytes.
    EXPECT_STREQ(signedInfo->SignatureAlgorithm.pszObjId, "1.2.840.113549.1.1.11");
    EXPECT_EQ(signedInfo->Signature.cbData, 256u);

    const auto tbsBuffer = CryptDecodeObjectToBuffer(X509_CERT_TO_BE_SIGNED, signedInfo->ToBeSigned.pbData,
                                                     signedInfo->ToBeSigned.cbData);
    ASSERT_FALSE(tbsBuffer.empty());
    const auto* info = reinterpret_cast<const CERT_INFO*>(tbsBuffer.data());
    const Bytes body = Encode(X509_CERT_TO_BE_SIGNED, info);
    EXPECT_EQ(body, Bytes(signedInfo->ToBeSigned.pbData, signedInfo->ToBeSigned.pbData + signedInfo->ToBeSigned.cbData));
    EXPECT_EQ(Encode(X509_CERT, signedInfo), der);

    // A body of its own under the same signature: the serial as CryptoAPI
    // holds it, a date past 2049 as GeneralizedTime, no extensions.
    CERT_INFO changed = *info;
    // CryptoAPI keeps the serial with its lowest byte first, while DER and openssl put the highest
    // first: 01 02 here is printed as 0201 below.
    BYTE serial[] = {0x01, 0x02};
    changed.SerialNumber = {2, serial};
    // Seconds since 1970 become FILETIME's units of 100 ns, and the second summand moves the start
    // from 1970 back to 1601. The next line splits the result into its low and high 32 bits.
    const uint64_t in2080 = 3471292800ULL * 10000000ULL + 116444736000000000ULL; // 2080-01-01
    changed.NotAfter = FILETIME{static_cast<DWORD>(in2080), static_cast<DWORD>(in2080 >> 32)};
    // A count of zero is enough to leave the extensions out; the pointer to them stays as it was.
    changed.cExtension = 0;
    const Bytes newBody = Encode(X509_CERT_TO_BE_SIGNED, &changed);
    ASSERT_FALSE(newBody.empty());
    // The old signature does not fit the new body. That does no harm here, as the openssl command
    // below only parses and prints the certificate and does not verify it.
    CERT_SIGNED_CONTENT_INFO replaced = *signedInfo;
    replaced.ToBeSigned = {static_cast<DWORD>(newBody.size()), const_cast<BYTE*>(newBody.data())};
    const Bytes cert = Encode(X509_CERT, &replaced);
    TestSupport::WriteFile(s_dir->Path() + "/changed.der", cert);
    ASSERT_EQ(TestSupport::RunOpenSsl(s_dir->Path(), {"x509", "-inform", "DER", "-in", "changed.der", "-noout",
                                                      "-serial", "-enddate", "-out", "changed.txt"}),
              0);
    const std::string text = ReadText("changed.txt");
    EXPECT_NE(text.find("serial=0201"), std::string::npos) << text;
    EXPECT_NE(text.find("notAfter=Jan  1 00:00:00 2080 GMT"), std::string::npos) << text;
}

// What decodes as a signed certificate is a valid encoding, and encodes back
// to the bytes it came from.
TEST_F(CryptoApiEncodeTest, SignedContentThatIsNoValidEncodingIsRefused) {
    const Bytes der = Read("user.der");
    const std::vector<Bytes> parts = Children(der); // body, algorithm, signature
    ASSERT_EQ(parts.size(), 3u);
    std::vector<Bytes> body = Children(parts[0]);
    // 0xA3 is the explicit tag [3] around the list of extensions. Hence Children is applied twice
    // below: once to get the list out of the tag, once to split the list.
    ASSERT_EQ(body.back()[0], 0xA3);

    // The first extension as an OID and a 22-byte BOOLEAN, without extnValue.
    std::vector<Bytes> extensions = Children(Children(body.back())[0]);
    Bytes oddExtension = Children(extensions[0])[0];
    // A DER BOOLEAN has exactly one byte of content, so both its length and the absence of a value
    // after it make this extension invalid.
    const Bytes boolean = Der(0x01, Bytes(22, 0x01));
    oddExtension.insert(oddExtension.end(), boolean.begin(), boolean.end());
    extensions[0] = Der(0x30, oddExtension);
    std::vector<Bytes> oddBody = body;
    oddBody.back() = Der(0xA3, Der(0x30, Join(extensions)));
    // Der works out every enclosing length anew. The odd extension is thus the only thing wrong,
    // and a refusal cannot come from a length that no longer fits.
    const Bytes badCritical = Der(0x30, Join({Der(0x30, Join(oddBody)), parts[1], parts[2]}));

    // The certificate's length in one byte more than it needs.
    Bytes longLength{0x30, 0x83, 0x00};
    longLength.insert(longLength.end(), der.begin() + 2, der.end());
    ASSERT_EQ(der[1], 0x82);

    // The signature algorithm's short length in the long form.
    Bytes algorithm = parts[1];
    ASSERT_LT(algorithm[1], 0x80);
    // For example, 30 0D becomes 30 81 0D: the same length, but in a form DER allows only from 128
    // on.
    algorithm.insert(algorithm.begin() + 1, 0x81);
    const Bytes longFormAlgorithm = Der(0x30, Join({parts[0], algorithm, parts[2]}));

    // An arc of the signature algorithm led by the padding octet 0x80.
    Bytes paddedArc = Children(parts[1])[0];
    // The added octets 80 01 form one more arc of value 1, whose first octet carries only seven
    // zero bits. The OID's own length byte is then set anew, so that the padding is its only
    // defect.
    paddedArc.insert(paddedArc.end(), {0x80, 0x01});
    paddedArc[1] = static_cast<uint8_t>(paddedArc.size() - 2);
    const Bytes paddedArcAlgorithm =
        Der(0x30, Join({parts[0], Der(0x30, Join({paddedArc, Der(0x05, {})})), parts[2]}));

    // OpenSSL reads lengths as BER allows; what is refused here is no DER,
    // or would be encoded back as other bytes.
    const struct {
        // `opensslRefuses` marks the cases where openssl must fail as well; for the others it is
        // not run.
        const char* name;
        Bytes der;
        bool opensslRefuses;
    } cases[] = {
        {"22-byte critical flag, no value", badCritical, true},
        {"length in more bytes than it needs", longLength, false},
        {"short length in the long form", longFormAlgorithm, false},
        {"arc with a padding octet", paddedArcAlgorithm, false},
    };
    for (const auto& c : cases) {
        DWORD size = 0;
        // The error is cleared first, so that the code checked below must come from this call.
        SetLastError(0);
        // No buffer is passed: a bad encoding has to be refused when only the size is asked for.
        EXPECT_FALSE(CryptDecodeObject(kSignerEncoding, X509_CERT, c.der.data(), static_cast<DWORD>(c.der.size()), 0,
                                       nullptr, &size))
            << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(CRYPT_E_ASN1_CORRUPT)) << c.name;
        if (c.opensslRefuses) {
            TestSupport::WriteFile(s_dir->Path() + "/refused.der", c.der);
            EXPECT_NE(TestSupport::RunOpenSsl(s_dir->Path(), {"x509", "-inform", "DER", "-in", "refused.der", "-noout"}),
                      0)
                << c.name;
        }
    }
    // The same steps on the certificate as it is give it back unchanged.
    EXPECT_EQ(Der(0x30, Join({Der(0x30, Join(body)), parts[1], parts[2]})), der);
    const auto decoded = CryptDecodeObjectToBuffer(X509_CERT, der.data(), static_cast<DWORD>(der.size()));
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(Encode(X509_CERT, decoded.data()), der);
}

TEST_F(CryptoApiEncodeTest, RequestBodyDecodes) {
    const Bytes der = Read("user.csr.der");
    // A request has the same outer form as a certificate, a body with an algorithm and a
    // signature, so X509_CERT decodes it too. Only the body needs a type of its own.
    const auto signedBuffer = CryptDecodeObjectToBuffer(X509_CERT, der.data(), static_cast<DWORD>(der.size()));
    ASSERT_FALSE(signedBuffer.empty());
    const auto* signedInfo = reinterpret_cast<const CERT_SIGNED_CONTENT_INFO*>(signedBuffer.data());
    // ecdsa-with-SHA256, since the request is signed with the user's P-256 key; the key's own
    // algorithm below is id-ecPublicKey.
    EXPECT_STREQ(signedInfo->SignatureAlgorithm.pszObjId, "1.2.840.10045.4.3.2");
    const auto buffer = CryptDecodeObjectToBuffer(X509_CERT_REQUEST_TO_BE_SIGNED, signedInfo->ToBeSigned.pbData,
                                                  signedInfo->ToBeSigned.cbData);
    ASSERT_FALSE(buffer.empty()) << std::hex << GetLastError();
    const auto* info = reinterpret_cast<const CERT_REQUEST_INFO*>(buffer.data());
    EXPECT_EQ(info->dwVersion, 0u);
    EXPECT_STREQ(info->SubjectPublicKeyInfo.Algorithm.pszObjId, "1.2.840.10045.2.1");
    // An uncompressed P-256 point is the byte 04 and two coordinates of 32 bytes: 1 + 2 * 32 = 65.
    EXPECT_EQ(info->SubjectPublicKeyInfo.PublicKey.cbData, 65u);
    // The one attribute is the request for extensions that holds the alternative name. It is
    // handed over still encoded, beginning with the tag of a SEQUENCE.
    ASSERT_EQ(info->cAttribute, 1u);
    EXPECT_EQ(info->rgAttribute[0].pbData[0], 0x30);

    // The certificate issued from it carries the same subject bytes.
    const Bytes cert = Read("user.der");
    const auto certSigned = CryptDecodeObjectToBuffer(X509_CERT, cert.data(), static_cast<DWORD>(cert.size()));
    const auto* certSignedInfo = reinterpret_cast<const CERT_SIGNED_CONTENT_INFO*>(certSigned.data());
    const auto certInfoBuffer = CryptDecodeObjectToBuffer(X509_CERT_TO_BE_SIGNED, certSignedInfo->ToBeSigned.pbData,
                                                          certSignedInfo->ToBeSigned.cbData);
    const auto* certInfo = reinterpret_cast<const CERT_INFO*>(certInfoBuffer.data());
    // The encoded names are compared, not their texts, so a different string type or order of the
    // parts would show as well.
    EXPECT_EQ(Bytes(info->Subject.pbData, info->Subject.pbData + info->Subject.cbData),
              Bytes(certInfo->Subject.pbData, certInfo->Subject.pbData + certInfo->Subject.cbData));
}

TEST_F(CryptoApiEncodeTest, EncoderFailures) {
    const Bytes der = Read("user.der");
    const auto buffer = CryptDecodeObjectToBuffer(X509_CERT, der.data(), static_cast<DWORD>(der.size()));
    ASSERT_FALSE(buffer.empty());
    CERT_SIGNED_CONTENT_INFO info = *reinterpret_cast<const CERT_SIGNED_CONTENT_INFO*>(buffer.data());

    // Ten bytes are too few for the certificate: the call fails, but sets `size` to the length it
    // needs, so that a caller can try again.
    DWORD size = 10;
    BYTE small[10];
    EXPECT_FALSE(CryptEncodeObject(kSignerEncoding, X509_CERT, &info, small, &size));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_MORE_DATA));
    EXPECT_EQ(size, der.size());

    struct Case {
        const char* what;
        LPCSTR type;
        const char* oid;
        DWORD unusedBits;
        uint32_t error;
    };
    char badOid[] = "1.2.x";
    char goodOid[] = "1.2.840.113549.1.1.11";
    // Each case spoils one thing and leaves the rest valid, so the error belongs to that one
    // thing. A bit string can leave at most 7 bits of its last byte unused, hence 8 as the first
    // wrong value.
    const Case cases[] = {
        {"unknown structure", X509_NAME, goodOid, 0, ERROR_FILE_NOT_FOUND},
        {"malformed OID", X509_CERT, badOid, 0, CRYPT_E_OID_FORMAT},
        {"unused bits over 7", X509_CERT, goodOid, 8, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        CERT_SIGNED_CONTENT_INFO bad = info;
        bad.SignatureAlgorithm.pszObjId = const_cast<char*>(c.oid);
        bad.Signature.cUnusedBits = c.unusedBits;
        // With no buffer given, the errors have to come up as early as the size query.
        size = 0;
        EXPECT_FALSE(CryptEncodeObject(kSignerEncoding, c.type, &bad, nullptr, &size)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_FALSE(CryptEncodeObject(kSignerEncoding, X509_CERT, nullptr, nullptr, &size));
    // The structure is valid here; it is the encoding type, for messages alone, that is refused.
    EXPECT_FALSE(CryptEncodeObject(PKCS_7_ASN_ENCODING, X509_CERT, &info, nullptr, &size));
}

TEST_F(CryptoApiEncodeTest, Base64TextsWithAndWithoutArmour) {
    const std::string pem = ReadText("user.pem");
    const Bytes der = Read("user.der");
    // The base64 lines between the armour lines, with their line breaks.
    const std::string body = pem.substr(pem.find('\n') + 1, pem.find("-----END") - pem.find('\n') - 1);
    struct Case {
        const char* what;
        std::string text;
        DWORD flags;
        bool ok;
    };
    // The bad texts are cut from the good one. The "*" takes the place of the ninth character, so
    // the length stays right and only the alphabet is broken. The unfinished group loses the last
    // newline and two characters, which leaves two of the four characters a group needs.
    const Case cases[] = {
        {"PEM", pem, CRYPT_STRING_BASE64HEADER, true},
        {"PEM after other text", "note\n" + pem, CRYPT_STRING_BASE64HEADER, true},
        {"bare base64 where armour is asked for", body, CRYPT_STRING_BASE64HEADER, false},
        {"bare base64", body, CRYPT_STRING_BASE64, true},
        {"character outside the alphabet", body.substr(0, 8) + "*" + body.substr(9), CRYPT_STRING_BASE64, false},
        {"unfinished group", body.substr(0, body.size() - 3) + "\n", CRYPT_STRING_BASE64, false},
        {"armour without its end", pem.substr(0, pem.find("-----END")), CRYPT_STRING_BASE64HEADER, false},
    };
    for (const Case& c : cases) {
        DWORD size = 0;
        // A length of 0 means that the text ends at its null. The second call below passes the
        // length itself, so both ways of giving it are covered.
        const BOOL sized = CryptStringToBinaryA(c.text.c_str(), 0, c.flags, nullptr, &size, nullptr, nullptr);
        EXPECT_EQ(sized != 0, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_INVALID_DATA)) << c.what;
            continue;
        }
        Bytes out(size);
        ASSERT_TRUE(CryptStringToBinaryA(c.text.c_str(), static_cast<DWORD>(c.text.size()), c.flags, out.data(),
                                         &size, nullptr, nullptr))
            << c.what;
        EXPECT_EQ(out, der) << c.what;
    }
    DWORD size = 4;
    BYTE small[4];
    // As with the encoder, a buffer that is too small fails with ERROR_MORE_DATA and `size` is set
    // to the length of the whole certificate.
    EXPECT_FALSE(CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, small, &size, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_MORE_DATA));
    EXPECT_EQ(size, der.size());
}

TEST_F(CryptoApiEncodeTest, MessageCertificatesFormAStore) {
    const Bytes bundle = Read("bundle.p7b");
    HCERTSTORE store = CryptGetMessageCertificates(kSignerEncoding, 0, 0, bundle.data(),
                                                   static_cast<DWORD>(bundle.size()));
    ASSERT_NE(store, nullptr) << std::hex << GetLastError();
    std::vector<Bytes> found;
    // Each call frees the context it is given and returns the next, so the loop that runs to its
    // end has nothing left to free. The bytes are copied out at once, because a context is good
    // only until the next call.
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(store, c))
        found.emplace_back(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
    CertCloseStore(store, 0);
    ASSERT_EQ(found.size(), 2u);
    // The certificates of a PKCS #7 message form a set, so the test does not count on their order.
    EXPECT_TRUE(found[0] == Read("user.der") || found[1] == Read("user.der"));

    const Bytes cert = Read("user.der");
    // A certificate on its own is valid DER but no PKCS #7 message, so there is no store to
    // return.
    EXPECT_EQ(CryptGetMessageCertificates(kSignerEncoding, 0, 0, cert.data(), static_cast<DWORD>(cert.size())),
              nullptr);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(CryptGetMessageCertificates(kSignerEncoding, 0, 0, nullptr, 0), nullptr);
}
