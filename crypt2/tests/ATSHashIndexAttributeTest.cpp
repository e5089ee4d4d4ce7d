/*
 * Checks the three forms of the hash index attribute against a message whose parts are known. The
 * openssl command line computes the digests and writes the index attributes, so the expected data
 * doesn't come from the classes under test. The first test covers verification, the second parse
 * errors and encoding, the third which objects receive a proof-of-existence time in a
 * ValidationDataStore. All start from IndexAttribute, and two of them share the contents of
 * Message.
 */
#include "TestPkiBuilder.h"
#include "TestSupport.h"
#include "TimeStampTokens.h"

#include "crypt2/ATSHashIndexAttribute.h"
#include "crypt2/CryptException.h"
#include "crypt2/ValidationDataStore.h"

#include <cms/TimeStampAttribute.h>

#include <gtest/gtest.h>

#include <memory>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

// The time handed to AddValidationDataToStore and expected back from the store's lookups.
constexpr CryptTime T = 1750000000;

// These are complete DER elements, tag and length included, so they can be joined directly into
// attributes and hash inputs.
const std::string kTimeStampType("\x06\x0B\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x02\x0E", 13);
const std::string kTwoValuedType("\x06\x04\x2A\x03\x04\x05", 6);
const std::string kOcspFormat("\x06\x08\x2B\x06\x01\x05\x05\x07\x10\x02", 10);
const std::string kValueOne("\x02\x01\x01", 3);
const std::string kValueTwo("\x02\x01\x02", 3);

// The hex digest of bytes, by `openssl dgst`.
std::string Digest(const std::string& algorithm, const std::string& bytes)
{
    TempDir dir;
    WriteFile(dir.File("in"), bytes);
    int status = 0;
    // The -v keeps od from folding repeated lines into an asterisk, and tr removes the spacing, so
    // a SHA-256 digest comes out as 64 unbroken hex digits.
    const std::string out = RunCommand("openssl dgst -" + algorithm + " -binary " + dir.File("in") + " | od -An -v -tx1 | tr -d ' \\n'", &status);
    return out;
}

// The message the index is checked against: two certificates, a CRL, an
// OCSP response in the crls field, a signature time stamp and an attribute
// with two values.
struct Message {
    // Members are initialised in the order they are declared, so token has to stand before
    // stampAttribute, which embeds it.
    std::string token = MakeTimeStampToken("signature value");
    std::string stampAttribute = Tlv(0x30, kTimeStampType + Tlv(0x31, token));
    std::string twoValued = Tlv(0x30, kTwoValuedType + Tlv(0x31, kValueOne + kValueTwo));
    std::vector<X509Certificate> certificates{ChainCert("good.pem"), ChainCert("inter.pem")};
    std::vector<X509Crl> crls{ChainCrl("inter.crl.der")};
    std::vector<QelOcsp2Lib::OcspResponse> ocsp{ChainOcsp("good.ocsp.der")};
    // The stack owns the attributes pushed by the constructor, and the destructor frees both.
    STACK_OF(X509_ATTRIBUTE)* unsignedAttributes = sk_X509_ATTRIBUTE_new_null();

    Message()
    {
        for (const std::string* der : {&stampAttribute, &twoValued}) {
            // The decoder advances its input pointer, so it works on a local one and not on the
            // string's own data.
            const unsigned char* in = reinterpret_cast<const unsigned char*>(der->data());
            sk_X509_ATTRIBUTE_push(unsignedAttributes, d2i_X509_ATTRIBUTE(nullptr, &in, static_cast<long>(der->size())));
        }
    }
    ~Message() { sk_X509_ATTRIBUTE_pop_free(unsignedAttributes, X509_ATTRIBUTE_free); }
    // Rebuilds the entry as it stands in the crls field: tag A1 around the format OID and the
    // response. The index hashes this whole entry, so a digest of the bare response would not
    // match.
    std::string OcspEntry() const
    {
        const auto& der = ocsp[0].GetEncoded();
        return Tlv(0xA1, kOcspFormat + std::string(der.begin(), der.end()));
    }
};

// The attribute DER of an index written with `openssl asn1parse -genconf`.
std::string IndexAttribute(const std::string& oid, const char* algorithm, const std::vector<std::string>& certs,
                           const std::vector<std::string>& crls, const std::vector<std::string>& attrs)
{
    // The configuration describes an attribute: a SEQUENCE of the type OID and a SET whose one
    // value is the index. The order of the lines under [index] becomes the order of the fields in
    // the DER.
    std::string conf = "asn1=SEQUENCE:attr\n[attr]\ntype=OID:" + oid + "\nvalues=SET:values\n[values]\nindex=SEQUENCE:index\n[index]\n";
    // A null algorithm leaves the field out altogether, which is how the tests reach the default.
    // The line naming the field must come under [index] and its own section after that, hence the
    // second check below.
    if (algorithm)
        conf += "alg=SEQUENCE:alg\n";
    conf += "certs=SEQUENCE:certs\ncrls=SEQUENCE:crls\nattrs=SEQUENCE:attrs\n";
    if (algorithm)
        conf += std::string("[alg]\nalgorithm=OID:") + algorithm + "\n";
    const auto section = [&](const char* name, const std::vector<std::string>& hashes) {
        // The heading is written even for an empty list, so that the field becomes an empty
        // SEQUENCE and is not missing.
        conf += std::string("[") + name + "]\n";
        for (size_t i = 0; i < hashes.size(); ++i)
            conf += "h" + std::to_string(i) + "=FORMAT:HEX,OCTETSTRING:" + hashes[i] + "\n";
    };
    section("certs", certs);
    section("crls", crls);
    section("attrs", attrs);
    TempDir dir;
    WriteFile(dir.File("index.cnf"), conf);
    int status = 0;
    const std::string said = RunCommand("openssl asn1parse -genconf " + dir.File("index.cnf") + " -out " +
                                            dir.File("index.der") + " 2>&1",
                                        &status);
    EXPECT_EQ(status, 0) << said;
    return ReadFile(dir.File("index.der"));
}

// Form numbers other than 1 and 2 give the third form. FormOid makes the same choice, and the two
// must agree or Import would be given another form's OID.
std::unique_ptr<ATSHashIndexAttributeBase> Make(int form)
{
    switch (form) {
    case 1:
        return std::make_unique<ATSHashIndexAttribute>();
    case 2:
        return std::make_unique<ATSHashIndexV2Attribute>();
    default:
        return std::make_unique<ATSHashIndexV3Attribute>();
    }
}

const char* FormOid(int form)
{
    return form == 1 ? "0.4.0.1733.2.5" : form == 2 ? "0.4.0.19122.1.4" : "0.4.0.19122.1.5";
}

// Each row lists what the index claims to cover and the code expected from importing and then
// verifying it. An index may cover less than the message holds, but each hash in it must match
// something in the message.
TEST(ATSHashIndex, IndexChecksAgainstTheMessage)
{
    const Message m;
    const std::string good = ReadFile(PkiFile("chain/good.der"));
    const std::string inter = ReadFile(PkiFile("chain/inter.der"));
    const std::string root = ReadFile(PkiFile("chain/root.der"));
    const std::string interCrl = ReadFile(PkiFile("chain/inter.crl.der"));
    const std::string rootCrl = ReadFile(PkiFile("chain/root.crl.der"));
    // Hash inputs of the unsigned attributes: whole attributes for the first
    // form, type and value for the others.
    const std::string stampValue = kTimeStampType + m.token;
    const std::string valueOne = kTwoValuedType + kValueOne;
    const std::string valueTwo = kTwoValuedType + kValueTwo;
    // Whole2 is the complete two-valued attribute, One and Two are its type joined with a single
    // value, and Stranger is an input the message doesn't contain.
    enum Attr { Stamp, Whole2, One, Two, Stranger };
    enum Cert { Good, Inter, Root };
    enum Rev { InterCrl, RootCrl, Ocsp };
    // In these rows 159 stands for a certificate hash without a match, 160 for a revocation hash
    // and 161 for an attribute hash. The hash type is 3 for SHA-256, also when the index names no
    // algorithm, 4 for SHA-384 and 5 for SHA-512.
    const struct {
        int form;
        const char* algorithm; // null: none in the index
        std::vector<Cert> certs;
        std::vector<Rev> revs;
        std::vector<Attr> attrs;
        int code;
        int hashType;
    } rows[] = {
        {1, nullptr, {Good, Inter}, {InterCrl, Ocsp}, {Stamp, Whole2}, 0, 3},
        {2, "sha512", {Inter}, {InterCrl}, {Stamp, One, Two}, 0, 5},
        {3, nullptr, {Good}, {Ocsp}, {Stamp, Two}, 0, 3},
        {3, "sha384", {}, {}, {}, 0, 4},
        {3, nullptr, {}, {Ocsp}, {}, 0, 3}, // no certificate hashes: step 1 passes
        {3, nullptr, {Root}, {}, {}, 159, 3},
        {3, nullptr, {Good, Inter, Root}, {}, {}, 159, 3}, // more hashes than certificates
        {3, nullptr, {Good}, {RootCrl}, {}, 160, 3},
        {3, nullptr, {Good}, {InterCrl, RootCrl, Ocsp}, {}, 160, 3},
        {3, nullptr, {}, {}, {Stranger}, 161, 3},
        {3, nullptr, {}, {}, {Stamp, One, Two, Stranger}, 161, 3}, // more hashes than values
        {1, nullptr, {}, {}, {One}, 161, 3},                        // the first form hashes whole attributes
        {3, nullptr, {}, {}, {Whole2}, 161, 3},
        {2, "md5", {}, {}, {}, 113, 0},
    };
    for (const auto& row : rows) {
        // Hashes must be made with the algorithm the index will be read with, so a row that names
        // none uses SHA-256.
        const std::string algorithm = row.algorithm ? row.algorithm : "sha256";
        const auto hash = [&](const std::string& input) {
            return Digest(algorithm == "md5" ? "sha256" : algorithm, input);
        };
        std::vector<std::string> certs, revs, attrs;
        for (Cert c : row.certs)
            certs.push_back(hash(c == Good ? good : c == Inter ? inter : root));
        for (Rev r : row.revs)
            revs.push_back(hash(r == InterCrl ? interCrl : r == RootCrl ? rootCrl : m.OcspEntry()));
        for (Attr a : row.attrs) {
            // Only Stamp adapts its input to the form. The others are fixed, so a row can pair an
            // input with the wrong form: One under form 1 is a type and value where a whole
            // attribute is expected, and gives 161.
            const std::string input = a == Stamp ? (row.form == 1 ? m.stampAttribute : stampValue)
                                      : a == Whole2 ? m.twoValued
                                      : a == One    ? valueOne
                                      : a == Two    ? valueTwo
                                                    : std::string("stranger");
            attrs.push_back(hash(input));
        }
        const std::string der = IndexAttribute(FormOid(row.form), row.algorithm, certs, revs, attrs);
        auto index = Make(row.form);
        // Verification runs only if the import raised nothing, so the code compared is that of the
        // first step to fail.
        int code = CodeOf([&] { index->Import(ToBytes(der)); });
        if (code == 0)
            code = CodeOf([&] { index->VerifyCertificatesAndRevocations(m.certificates, m.crls, m.ocsp, m.unsignedAttributes); });
        EXPECT_EQ(code, row.code) << "form " << row.form << " row " << (&row - rows);
        // The row with the refused algorithm has no hash type worth comparing.
        if (row.code != 113) {
            EXPECT_EQ(index->GetHashAlgorithm(), row.hashType) << "form " << row.form;
            EXPECT_EQ(index->GetCertificateHashes().size(), certs.size());
        }
    }
}

// Separates missing input, code 102, from input that is present but malformed, code 109, and also
// compares message texts, since several different faults share 109.
TEST(ATSHashIndex, ParseErrorsAndTheFirstFormEncoding)
{
    ATSHashIndexV2Attribute v2;
    EXPECT_EQ(CodeOf([&] { v2.Import(ByteArray()); }), 102);
    EXPECT_EQ(CodeOf([&] { v2.Import(ToBytes("garbage")); }), 109);
    EXPECT_EQ(CodeOf([&] { v2.Parse(nullptr); }), 102);
    try {
        // A well-formed attribute of another form has to be refused by its OID, even though the
        // layout of its value would fit.
        v2.Import(ToBytes(IndexAttribute(FormOid(3), nullptr, {}, {}, {})));
        ADD_FAILURE() << "a third-form attribute is no second-form attribute";
    } catch (const CryptException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 109);
        EXPECT_EQ(e.GetErrorMessage(), L"ATSHashIndexV2Attribute - oid.compare(OID_ATS_HASH_INDEX_V2) != 0");
    }
    // Each value fails one step further in: an OCTET STRING is no SEQUENCE at all, a SEQUENCE
    // holding an INTEGER has the wrong content, and two empty lists are one short of the three
    // that the index needs.
    const struct {
        std::string value;
        const wchar_t* text;
    } bad[] = {
        {Tlv(0x04, "x"), L"ATSHashIndexV3Attribute - strSeq == NULL"},
        {Tlv(0x30, Tlv(0x02, "\x01")), L"ATSHashIndexV3Attribute - hashIndex == NULL"},
        {Tlv(0x30, Tlv(0x30, "") + Tlv(0x30, "")), L"ATSHashIndexV3Attribute - hashIndex == NULL"},
    };
    for (const auto& row : bad) {
        // The length 9 is given because the OID contains a zero byte, at which a plain literal
        // would be cut to three bytes.
        const std::string attribute = Tlv(0x30, std::string("\x06\x07\x04\x00\x81\x95\x32\x01\x05", 9) + Tlv(0x31, row.value));
        ATSHashIndexV3Attribute v3;
        try {
            v3.Import(ToBytes(attribute));
            ADD_FAILURE() << "accepted";
        } catch (const CryptException& e) {
            EXPECT_EQ(e.GetErrorNumber(), 109);
            EXPECT_EQ(e.GetErrorMessage(), row.text);
        }
    }
    // The first form encodes its index as read.
    const std::string der = IndexAttribute(FormOid(1), nullptr, {"0102", "0304"}, {"05"}, {});
    ATSHashIndexAttribute v1;
    v1.Import(ToBytes(der));
    EXPECT_EQ(v1.GetValue(), v1.Encode());
    // After Clear the algorithm reads 3 again, the same default as for an index that names none.
    v1.Clear();
    EXPECT_EQ(v1.GetHashAlgorithm(), 3);
    EXPECT_TRUE(v1.GetCertificateHashes().empty());
}

// An object gets the time T only if the index holds its hash. The message offers more objects than
// the index covers, so both outcomes are seen in one store.
TEST(ATSHashIndex, CoveredObjectsGetTheirProofOfExistence)
{
    const Message m;
    const std::string archiveToken = MakeTimeStampToken("archive");
    const std::string archive = Tlv(0x30, std::string("\x06\x0B\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x02\x30", 13) +
                                              Tlv(0x31, archiveToken));
    const std::string otherToken = MakeTimeStampToken("other");
    // This has the same type as the covered stamp but a different token, so only its hash tells
    // them apart.
    const std::string other = Tlv(0x30, kTimeStampType + Tlv(0x31, otherToken));
    TimeStampAttribute stamp, notCovered, archiveStamp;
    stamp.Import(ToBytes(m.stampAttribute));
    notCovered.Import(ToBytes(other));
    archiveStamp.Import(ToBytes(archive));
    EXPECT_EQ(stamp.GetTokenDer(), ToBytes(m.token));
    const TimeStampAttribute copy(stamp);
    EXPECT_EQ(copy.GetTokenDer(), stamp.GetTokenDer());
    // Equal tokens but different attribute pointers show that the copy has an attribute of its
    // own.
    EXPECT_NE(copy.GetAttribute(), stamp.GetAttribute());
    TimeStampAttribute broken;
    EXPECT_EQ(CodeOf([&] { broken.Import(ByteArray()); }), 102);
    // A valid attribute of another type is refused, and the object is still empty afterwards.
    EXPECT_EQ(CodeOf([&] { broken.Import(ToBytes(Tlv(0x30, kTwoValuedType + Tlv(0x31, kValueOne)))); }), 109);
    EXPECT_EQ(broken.GetAttribute(), nullptr);

    // Covers one certificate, the OCSP response, the signature stamp and the archive stamp. The
    // second certificate, the CRL and the other stamp are left out on purpose, for the negative
    // checks below.
    const std::string der = IndexAttribute(
        FormOid(3), nullptr, {Digest("sha256", ReadFile(PkiFile("chain/good.der")))},
        {Digest("sha256", m.OcspEntry())},
        {Digest("sha256", kTimeStampType + m.token), Digest("sha256", std::string("\x06\x0B\x2A\x86\x48\x86\xF7\x0D\x01\x09\x10\x02\x30", 13) + archiveToken)});
    ATSHashIndexV3Attribute index;
    index.Import(ToBytes(der));
    EXPECT_EQ(CodeOf([&] { index.AddValidationDataToStore(m.certificates, m.crls, m.ocsp, {}, {}, T, nullptr); }), 102);

    ValidationDataStore store;
    // The 1 returned is not the number of items added: the checks below find a certificate, an
    // OCSP response and two tokens.
    EXPECT_EQ(index.AddValidationDataToStore(m.certificates, m.crls, m.ocsp, {&stamp, &notCovered}, {&archiveStamp}, T,
                                             &store),
              1);
    CryptTime poe = 0;
    EXPECT_TRUE(store.FindCertificate(ChainCert("good.pem"), poe));
    EXPECT_EQ(poe, T);
    EXPECT_FALSE(store.FindCertificate(ChainCert("inter.pem"), poe));
    EXPECT_TRUE(store.GetItems(ValidationDataPOEItem::Crl).empty());
    EXPECT_EQ(store.GetItems(ValidationDataPOEItem::Ocsp).size(), 1u);
    // Time stamps are looked up by token, not by the attribute around it. The signature token is
    // found as kind 3 and the archive token as kind 4.
    EXPECT_TRUE(store.FindKind3(ToBytes(m.token), poe));
    EXPECT_EQ(poe, T);
    EXPECT_FALSE(store.FindKind3(ToBytes(otherToken), poe));
    EXPECT_TRUE(store.FindKind4(ToBytes(archiveToken), poe));

    // Without unsigned-attribute hashes no time stamp is added.
    ATSHashIndexV3Attribute noAttrs;
    // The certificate hash still takes effect on its own: one certificate is added, while both
    // stamps are passed over and 0 is returned.
    noAttrs.Import(ToBytes(IndexAttribute(FormOid(3), nullptr, {Digest("sha256", ReadFile(PkiFile("chain/good.der")))}, {}, {})));
    ValidationDataStore second;
    EXPECT_EQ(noAttrs.AddValidationDataToStore(m.certificates, m.crls, m.ocsp, {&stamp}, {&archiveStamp}, T, &second), 0);
    EXPECT_TRUE(second.GetItems(ValidationDataPOEItem::SignatureTimeStamp).empty());
    EXPECT_EQ(second.GetItems(ValidationDataPOEItem::Certificate).size(), 1u);
}

} // namespace
