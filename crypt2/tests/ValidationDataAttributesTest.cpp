// The CAdES validation-data attributes over the chain folder of the test
// PKI: complete certificate and revocation references, certificate and
// revocation values, made and read back.
#include "TestPkiBuilder.h"
#include "TestSupport.h"

#include "cms/CertificateRefsAttribute.h"
#include "cms/CertificateValuesAttribute.h"
#include "cms/RevocationRefsAttribute.h"
#include "cms/RevocationValuesAttribute.h"
#include "crypt2/CryptException.h"

#include <common/QelTsResp.h>

#include <gtest/gtest.h>

#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <string>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

using Attribute = std::unique_ptr<X509_ATTRIBUTE, decltype(&X509_ATTRIBUTE_free)>;

// Gives a raw attribute an owner, so that it is freed even when an ASSERT leaves the test early.
Attribute Hold(X509_ATTRIBUTE* attribute)
{
    return Attribute(attribute, X509_ATTRIBUTE_free);
}

// The expected hash of a reference, computed by OpenSSL over the certificate's whole DER encoding.
// `n` receives the real length, for instance 20 for SHA-1 and 32 for SHA-256, so the unused end of
// the buffer is not compared.
ByteArray Digest(X509* cert, const EVP_MD* md)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    X509_digest(cert, md, out, &n);
    return ByteArray(out, out + n);
}

// Joins code and text into one string, such as "102 CreateCertificateRefs - certs is empty", so
// that one comparison covers both. Gives "none" when the call returns normally; exceptions of
// other types pass through and fail the test. The text is converted character by character, which
// is enough for the ASCII messages expected here.
std::string MessageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CryptException& e) {
        return std::to_string(e.GetCode()) + " " + std::string(e.GetErrorMessage().begin(), e.GetErrorMessage().end());
    }
    return "none";
}

// Builds the attribute from a path, parses it again from its X509_ATTRIBUTE and compares each
// identifier with values taken straight from the certificate at the same index, so a change of
// order would show as a wrong hash.
TEST(CertificateRefsAttribute, ReferencesInListOrder)
{
    const qelstd::QelVector<X509Certificate> path = [] {
        qelstd::QelVector<X509Certificate> v;
        v.push_back(ChainCert("good.pem"));
        v.push_back(ChainCert("inter.pem"));
        v.push_back(ChainCert("root.pem"));
        return v;
    }();
    // Each row ties a hash type number to the name the parser has to report. The comparison is
    // case-sensitive: type 1 reads back as "SHA1", the other two in lower case.
    const struct {
        int hashType;
        const char* name;
        const EVP_MD* md;
    } rows[] = {{3, "sha256", EVP_sha256()}, {1, "SHA1", EVP_sha1()}, {5, "sha512", EVP_sha512()}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CertificateRefsAttribute made(path, row.hashType);
        ASSERT_NE(made.GetAttribute(), nullptr);
        // The constructor that takes certificates only encodes; the identifier list is filled by
        // the constructor that takes an attribute.
        EXPECT_TRUE(made.GetCertificateIdentifiers().empty()) << "empty until parsed";
        const CertificateRefsAttribute parsed(made.GetAttribute());
        const std::vector<CertificateIdentifier>& ids = parsed.GetCertificateIdentifiers();
        ASSERT_EQ(ids.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(ids[i].hashAlgorithm, row.name);
            EXPECT_EQ(ids[i].hashValue, Digest(path[i].GetX509(), row.md));
            // Asserted before the dereference below. It also requires the chain's serial numbers
            // to be nonzero and to fit 32 bits, since others are reported as absent.
            ASSERT_TRUE(ids[i].GetSerialNumber().has_value());
            EXPECT_EQ(*ids[i].GetSerialNumber(), ASN1_INTEGER_get(X509_get0_serialNumber(path[i].GetX509())));
        }
    }
    // Hash type 0 is refused even though the path is valid; the next check has a valid hash type
    // but no certificates. Both use code 102, so only the text tells them apart.
    EXPECT_EQ(MessageOf([&] { CertificateRefsAttribute(path, 0); }),
              "102 CertificateRefsAttribute - eHashAlg == CryptHash::cptHashNone");
    EXPECT_EQ(MessageOf([] { CertificateRefsAttribute::CreateCertificateRefs({}, 3); }),
              "102 CreateCertificateRefs - certs is empty");
}

// The two input lists of one table row; either may be empty, but not both.
struct Revocation {
    qelstd::QelVector<X509Crl> crls;
    std::vector<QelOcsp2Lib::OcspResponse> responses;
};

// Checks that each CRL and each response yields one identifier at its own index, also when the
// lists differ in length or one is empty. Expected values are recomputed from the inputs with
// OpenSSL.
TEST(RevocationRefsAttribute, EntriesPairCrlsAndResponsesByIndex)
{
    const X509Crl inter = ChainCrl("inter.crl.der");
    const X509Crl root = ChainCrl("root.crl.der");
    const QelOcsp2Lib::OcspResponse good = ChainOcsp("good.ocsp.der");
    const QelOcsp2Lib::OcspResponse revoked = ChainOcsp("revoked.ocsp.der");
    // A CRL without cRLNumber.
    X509* interCert = LoadCert(PkiFile("chain/inter.pem"));
    // The certificate and key serve only to sign the CRL and are freed right after it is made. The
    // CRL itself passes to `unnumbered` through X509TakeOver, so it is not freed here.
    EVP_PKEY* interKey = LoadKey(PkiFile("chain/inter.key"));
    CrlSpec spec;
    spec.thisUpdate = 1700000000;
    // One day (86400 seconds) after thisUpdate.
    spec.nextUpdate = 1700086400;
    const X509Crl unnumbered(MakeCrl(interCert, interKey, spec), X509TakeOver);
    X509_free(interCert);
    EVP_PKEY_free(interKey);

    const struct {
        const char* what;
        Revocation in;
        size_t crlIds;
        size_t ocspIds;
    } rows[] = {
        {"two and two", {{inter, root}, {good, revoked}}, 2, 2},
        {"two CRLs, one response", {{inter, root}, {good}}, 2, 1},
        {"one response", {{}, {revoked}}, 0, 1},
        {"CRL without number", {{unnumbered}, {}}, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Hash type 3 is SHA-256, which is why the identifiers below must name "sha256" and hold
        // 32 bytes.
        const RevocationRefsAttribute made(row.in.crls, row.in.responses, 3);
        const RevocationRefsAttribute parsed(made.GetAttribute());
        ASSERT_EQ(parsed.GetCrlIdentifiers().size(), row.crlIds);
        ASSERT_EQ(parsed.GetOcspIdentifiers().size(), row.ocspIds);
        for (size_t i = 0; i < row.crlIds; ++i) {
            const CrlIdentifier& id = parsed.GetCrlIdentifiers()[i];
            X509_CRL* crl = row.in.crls[i].GetX509Crl();
            EXPECT_EQ(id.hashAlgorithm, "sha256");
            unsigned char* der = nullptr;
            // The reference hash covers the CRL's complete DER encoding, signature included. i2d
            // allocates the buffer because `der` starts as null.
            const int size = i2d_X509_CRL(crl, &der);
            unsigned char hash[32];
            EVP_Digest(der, static_cast<size_t>(size), hash, nullptr, EVP_sha256(), nullptr);
            OPENSSL_free(der);
            EXPECT_EQ(id.hashValue, ByteArray(hash, hash + 32));
            ASSERT_TRUE(id.GetIssuedTime().has_value());
            // OpenSSL's "lastUpdate" is the CRL's thisUpdate field, and this is what the
            // identifier gives as its issue time.
            EXPECT_EQ(*id.GetIssuedTime(), Asn1TimeToTime(X509_CRL_get0_lastUpdate(crl)));
            ASSERT_TRUE(id.GetIssuer().has_value());
            // Returns a new integer, or null for a CRL without the extension. The identifier must
            // then have no number either, rather than 0.
            ASN1_INTEGER* number = static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(crl, NID_crl_number, nullptr, nullptr));
            EXPECT_EQ(id.GetCrlNumber().has_value(), number != nullptr);
            // The EXPECT above does not end the test on a mismatch, so both sides are checked
            // again before they are read.
            if (number && id.GetCrlNumber()) {
                EXPECT_EQ(*id.GetCrlNumber(), ASN1_INTEGER_get(number));
            }
            ASN1_INTEGER_free(number);
        }
        for (size_t i = 0; i < row.ocspIds; ++i) {
            const OcspIdentifier& id = parsed.GetOcspIdentifiers()[i];
            EXPECT_EQ(id.hashAlgorithm, "sha256");
            EXPECT_EQ(id.hashValue.size(), 32u);
            ASSERT_TRUE(id.GetProducedAt().has_value());
            EXPECT_EQ(*id.GetProducedAt(), row.in.responses[i].GetProducedAt());
            ASSERT_TRUE(id.GetResponderId().has_value());
            // Both sample responses come from the same responder, so the name holds for every row.
            EXPECT_EQ(id.GetResponderId()->name, L"CN=Qel Chain Intermediate");
        }
    }
    QelOcsp2Lib::OcspResponse tryLater;
    const unsigned char later[] = {0x30, 0x03, 0x0A, 0x01, 0x03};
    // Decoding must succeed here; it is the building of references that refuses a response without
    // a good status.
    tryLater.Decode(later, sizeof later);
    EXPECT_EQ(MessageOf([&] { RevocationRefsAttribute::CreateRevocationRefs({}, {tryLater}, 3); }),
              "102 CreateRevocationRefs - ocspResponse has bad status");
    // One empty list is accepted, as the rows above show; two empty lists are an error.
    EXPECT_EQ(MessageOf([&] { RevocationRefsAttribute::CreateRevocationRefs({}, {}, 3); }),
              "102 CreateRevocationRefs - crls and ocspResponses are empty");
    EXPECT_EQ(MessageOf([&] { RevocationRefsAttribute({inter}, {}, 0); }),
              "102 RevocationRefsAttribute - eHashAlg == CryptHash::cptHashNone");
}

// Unlike the reference attributes, these carry the CRLs, responses and certificates themselves.
// The test makes each attribute, parses it back and checks the contents, the outer encoding and
// the refused inputs.
TEST(ValidationValues, ReadBackAsMade)
{
    const X509Crl inter = ChainCrl("inter.crl.der");
    const QelOcsp2Lib::OcspResponse good = ChainOcsp("good.ocsp.der");
    const QelOcsp2Lib::OcspResponse two = ChainOcsp("two.ocsp.der");
    {
        const RevocationValuesAttribute crlsOnly({inter}, {});
        const RevocationValuesAttribute parsed(crlsOnly.GetAttribute());
        ASSERT_EQ(parsed.GetCrls().size(), 1u);
        EXPECT_EQ(X509_CRL_cmp(parsed.GetCrls()[0].GetX509Crl(), inter.GetX509Crl()), 0);
        EXPECT_TRUE(parsed.GetOcspResponses().empty());
        // SEQUENCE { [0] ... } only.
        const ByteArray value = parsed.GetValue();
        ASSERT_GT(value.size(), 4u);
        EXPECT_EQ(value[0], 0x30);
        // Finds the first tag inside the SEQUENCE. If the high bit of the length byte is set, its
        // low bits give the number of length bytes that follow: with 0x82 the content starts at 2
        // + 2 = 4, with a short length such as 0x20 at 2. 0xA0 is the constructed tag [0], which
        // holds the CRLs.
        EXPECT_EQ(value[value[1] & 0x80 ? 2 + (value[1] & 0x7F) : 2], 0xA0);
    }
    {
        const RevocationValuesAttribute responsesOnly({}, {good, two});
        const RevocationValuesAttribute parsed(responsesOnly.GetAttribute());
        EXPECT_TRUE(parsed.GetCrls().empty());
        ASSERT_EQ(parsed.GetOcspResponses().size(), 2u);
        EXPECT_EQ(parsed.GetOcspResponses()[0].GetStatus(), 0);
        // The embedded basic response has to come back byte for byte, since its signature covers
        // that encoding.
        EXPECT_EQ(parsed.GetOcspResponses()[0].GetBasicResponse(), good.GetBasicResponse());
        EXPECT_EQ(parsed.GetOcspResponses()[1].GetSingleResponses().size(), 2u);
        const ByteArray value = parsed.GetValue();
        // With no CRLs the [0] element is left out altogether, so the first tag is already [1],
        // which holds the responses.
        EXPECT_EQ(value[value[1] & 0x80 ? 2 + (value[1] & 0x7F) : 2], 0xA1);
    }
    qelstd::QelVector<X509Certificate> path;
    path.push_back(ChainCert("good.pem"));
    path.push_back(ChainCert("inter.pem"));
    const CertificateValuesAttribute certificates(path);
    const CertificateValuesAttribute parsed(certificates.GetAttribute());
    ASSERT_EQ(parsed.GetCertificates().size(), 2u);
    // Comparing the second entry shows that the order of the path is kept.
    EXPECT_TRUE(parsed.GetCertificates()[1].Equals(path[1]));
    EXPECT_EQ(MessageOf([] { CertificateValuesAttribute::CreateCertificateValues({}); }),
              "102 CreateCertificateValues - certs is empty");
    QelOcsp2Lib::OcspResponse tryLater;
    const unsigned char later[] = {0x30, 0x03, 0x0A, 0x01, 0x03};
    tryLater.Decode(later, sizeof later);
    // The values attribute applies the same rule as the references: a response without a good
    // status is refused.
    EXPECT_EQ(MessageOf([&] { RevocationValuesAttribute::CreateRevocationValues({}, {tryLater}); }),
              "102 CreateRevocationValues - ocspResponse has bad status");

    // A value that is no SEQUENCE leaves the lists empty.
    ASN1_OBJECT* type = OBJ_txt2obj("1.2.840.113549.1.9.16.2.24", 1);
    Attribute odd = Hold(X509_ATTRIBUTE_create_by_OBJ(nullptr, type, V_ASN1_OCTET_STRING,
                                                      reinterpret_cast<const unsigned char*>("x"), 1));
    // The attribute holds its own copy of the type, so this one can go at once.
    ASN1_OBJECT_free(type);
    // Parsing does not throw on the wrong value type, so a caller cannot tell this case from an
    // attribute with no entries by the lists alone.
    const RevocationValuesAttribute empty(odd.get());
    EXPECT_TRUE(empty.GetCrls().empty());
    EXPECT_TRUE(empty.GetOcspResponses().empty());
}

} // namespace
