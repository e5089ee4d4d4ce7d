// The key is built as OpenSSL's RSA and EC_KEY objects from numbers of our
// own: keys made from parameters (EVP_PKEY_fromdata) hold numbers without
// the clear-on-free mark, and the export each later use makes of them gives
// their bytes back unwiped.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "platform/PrivateKeyDecoding.h"

#include "platform/Base64Codec.h"
#include "platform/SecureWipe.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qelwin {
namespace {

struct BnFree {
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct RsaFree {
    void operator()(RSA* rsa) const { RSA_free(rsa); }
};
struct EcKeyFree {
    void operator()(EC_KEY* key) const { EC_KEY_free(key); }
};
struct EcPointFree {
    void operator()(EC_POINT* point) const { EC_POINT_clear_free(point); }
};
struct ObjectFree {
    void operator()(ASN1_OBJECT* object) const { ASN1_OBJECT_free(object); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// One DER element: where it starts, its content, where it ends.
struct Element {
    const unsigned char* start = nullptr;
    const unsigned char* content = nullptr;
    long length = 0;
    int tag = -1;
    int tagClass = -1;
    bool constructed = false;
};

// Reads the elements of a content one after another, in place.
class DerReader {
public:
    DerReader(const unsigned char* data, long length) : m_cursor(data), m_left(length) {}

    bool AtEnd() const { return m_left == 0; }

    // The next element when it has that tag and class (definite lengths only).
    bool Next(int tag, int tagClass, Element& out)
    {
        Element element;
        if (!Peek(element) || element.tag != tag || element.tagClass != tagClass)
            return false;
        out = element;
        const long consumed = static_cast<long>(element.content - m_cursor) + element.length;
        m_cursor += consumed;
        m_left -= consumed;
        return true;
    }
    bool Peek(Element& out) const
    {
        if (m_left <= 0)
            return false;
        const unsigned char* p = m_cursor;
        long length = 0;
        int tag = 0;
        int tagClass = 0;
        const int flags = ASN1_get_object(&p, &length, &tag, &tagClass, m_left);
        // 0x80: a bad header or a length past the end; 0x21: indefinite.
        if ((flags & 0x80) != 0 || flags == 0x21)
            return false;
        out.start = m_cursor;
        out.content = p;
        out.length = length;
        out.tag = tag;
        out.tagClass = tagClass;
        out.constructed = (flags & V_ASN1_CONSTRUCTED) != 0;
        return true;
    }

private:
    const unsigned char* m_cursor;
    long m_left;
};

DerReader Inside(const Element& element) { return DerReader(element.content, element.length); }

// The fields of the SEQUENCE that is the whole input.
bool WholeSequence(const unsigned char* der, long length, DerReader& fields)
{
    DerReader outer(der, length);
    Element sequence;
    if (!outer.Next(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, sequence) || !outer.AtEnd())
        return false;
    fields = Inside(sequence);
    return true;
}

// A non-negative INTEGER as a number that is cleared when freed.
Bn Integer(DerReader& reader)
{
    Element element;
    if (!reader.Next(V_ASN1_INTEGER, V_ASN1_UNIVERSAL, element) || element.constructed || element.length == 0 ||
        (element.content[0] & 0x80) != 0)
        return nullptr;
    Bn number(BN_secure_new());
    if (!number || !BN_bin2bn(element.content, static_cast<int>(element.length), number.get()))
        return nullptr;
    return number;
}

bool Version(DerReader& reader, unsigned long expected)
{
    Bn version = Integer(reader);
    return version && BN_is_word(version.get(), expected);
}

// The NID of an OBJECT IDENTIFIER element.
int ObjectNid(const Element& element)
{
    const unsigned char* p = element.start;
    const long length = static_cast<long>(element.content - element.start) + element.length;
    std::unique_ptr<ASN1_OBJECT, ObjectFree> object(d2i_ASN1_OBJECT(nullptr, &p, length));
    return object ? OBJ_obj2nid(object.get()) : NID_undef;
}

// An OpenSSL key that owns the RSA or EC_KEY object from here on.
template <typename Key, typename Free, int (*Assign)(EVP_PKEY*, Key*)>
EVP_PKEY* Wrapped(Key* object)
{
    std::unique_ptr<Key, Free> owned(object);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new());
    if (!owned || !key || Assign(key.get(), owned.get()) != 1)
        return nullptr;
    owned.release();
    return key.release();
}

int AssignRsa(EVP_PKEY* key, RSA* rsa) { return EVP_PKEY_assign_RSA(key, rsa); }
int AssignEc(EVP_PKEY* key, EC_KEY* ec) { return EVP_PKEY_assign_EC_KEY(key, ec); }
EVP_PKEY* Wrap(RSA* rsa) { return Wrapped<RSA, RsaFree, AssignRsa>(rsa); }
EVP_PKEY* Wrap(EC_KEY* ec) { return Wrapped<EC_KEY, EcKeyFree, AssignEc>(ec); }

// RSAPrivateKey: version 0, n, e, d, p, q, d mod (p-1), d mod (q-1), q^-1 mod p.
EVP_PKEY* RsaPrivateKey(const unsigned char* der, long length)
{
    DerReader fields(nullptr, 0);
    if (!WholeSequence(der, length, fields))
        return nullptr;
    if (!Version(fields, 0))
        return nullptr;
    Bn numbers[8];
    for (Bn& number : numbers)
        if (!(number = Integer(fields)))
            return nullptr;
    if (!fields.AtEnd())
        return nullptr;
    std::unique_ptr<RSA, RsaFree> rsa(RSA_new());
    if (!rsa || RSA_set0_key(rsa.get(), numbers[0].get(), numbers[1].get(), numbers[2].get()) != 1)
        return nullptr;
    numbers[0].release(), numbers[1].release(), numbers[2].release();
    if (RSA_set0_factors(rsa.get(), numbers[3].get(), numbers[4].get()) != 1)
        return nullptr;
    numbers[3].release(), numbers[4].release();
    if (RSA_set0_crt_params(rsa.get(), numbers[5].get(), numbers[6].get(), numbers[7].get()) != 1)
        return nullptr;
    numbers[5].release(), numbers[6].release(), numbers[7].release();
    return Wrap(rsa.release());
}

// ECPrivateKey: version 1, the scalar, [0] the named curve, [1] the public
// point; the curve may come from around it (PKCS#8) instead.
EVP_PKEY* EcPrivateKey(const unsigned char* der, long length, int curve)
{
    DerReader fields(nullptr, 0);
    if (!WholeSequence(der, length, fields))
        return nullptr;
    Element scalar;
    if (!Version(fields, 1) || !fields.Next(V_ASN1_OCTET_STRING, V_ASN1_UNIVERSAL, scalar) || scalar.constructed ||
        scalar.length == 0)
        return nullptr;
    Element parameters;
    if (fields.Next(0, V_ASN1_CONTEXT_SPECIFIC, parameters)) {
        DerReader inner = Inside(parameters);
        Element oid;
        if (!inner.Next(V_ASN1_OBJECT, V_ASN1_UNIVERSAL, oid) || !inner.AtEnd())
            return nullptr;
        const int named = ObjectNid(oid);
        if (named == NID_undef || (curve != NID_undef && curve != named))
            return nullptr;
        curve = named;
    }
    Element publicPoint;
    const bool hasPoint = fields.Next(1, V_ASN1_CONTEXT_SPECIFIC, publicPoint);
    if (!fields.AtEnd() || curve == NID_undef)
        return nullptr;

    std::unique_ptr<EC_KEY, EcKeyFree> ec(EC_KEY_new_by_curve_name(curve));
    Bn secret(BN_secure_new());
    if (!ec || !secret || !BN_bin2bn(scalar.content, static_cast<int>(scalar.length), secret.get()) ||
        EC_KEY_set_private_key(ec.get(), secret.get()) != 1)
        return nullptr;
    const EC_GROUP* group = EC_KEY_get0_group(ec.get());
    std::unique_ptr<EC_POINT, EcPointFree> point(EC_POINT_new(group));
    if (!point)
        return nullptr;
    Element bits;
    if (hasPoint) {
        DerReader inner = Inside(publicPoint);
        // A BIT STRING without unused bits: 0, then the encoded point.
        if (!inner.Next(V_ASN1_BIT_STRING, V_ASN1_UNIVERSAL, bits) || !inner.AtEnd() || bits.length < 2 ||
            bits.content[0] != 0 ||
            EC_POINT_oct2point(group, point.get(), bits.content + 1, static_cast<size_t>(bits.length - 1),
                               nullptr) != 1)
            return nullptr;
    } else if (EC_POINT_mul(group, point.get(), secret.get(), nullptr, nullptr, nullptr) != 1) {
        return nullptr;
    }
    if (EC_KEY_set_public_key(ec.get(), point.get()) != 1)
        return nullptr;
    return Wrap(ec.release());
}

// PrivateKeyInfo: version 0 or 1, the algorithm, the key as an OCTET
// STRING, then attributes and (version 1) the public key, both unused.
EVP_PKEY* Pkcs8(const unsigned char* der, long length)
{
    DerReader fields(nullptr, 0);
    if (!WholeSequence(der, length, fields))
        return nullptr;
    Bn version = Integer(fields);
    Element algorithm;
    Element privateKey;
    if (!version || BN_num_bits(version.get()) > 1 || !fields.Next(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, algorithm) ||
        !fields.Next(V_ASN1_OCTET_STRING, V_ASN1_UNIVERSAL, privateKey) || privateKey.constructed)
        return nullptr;
    Element extra;
    if (fields.Peek(extra) && extra.tagClass == V_ASN1_CONTEXT_SPECIFIC && extra.tag == 0)
        fields.Next(0, V_ASN1_CONTEXT_SPECIFIC, extra);
    if (fields.Peek(extra) && extra.tagClass == V_ASN1_CONTEXT_SPECIFIC && extra.tag == 1)
        fields.Next(1, V_ASN1_CONTEXT_SPECIFIC, extra);
    if (!fields.AtEnd())
        return nullptr;

    DerReader identifier = Inside(algorithm);
    Element oid;
    if (!identifier.Next(V_ASN1_OBJECT, V_ASN1_UNIVERSAL, oid))
        return nullptr;
    switch (ObjectNid(oid)) {
    case NID_rsaEncryption: {
        Element none;
        if (!identifier.AtEnd() && (!identifier.Next(V_ASN1_NULL, V_ASN1_UNIVERSAL, none) || !identifier.AtEnd()))
            return nullptr;
        return RsaPrivateKey(privateKey.content, privateKey.length);
    }
    case NID_X9_62_id_ecPublicKey: {
        Element curve;
        if (!identifier.Next(V_ASN1_OBJECT, V_ASN1_UNIVERSAL, curve) || !identifier.AtEnd())
            return nullptr;
        const int nid = ObjectNid(curve);
        return nid == NID_undef ? nullptr : EcPrivateKey(privateKey.content, privateKey.length, nid);
    }
    default:
        return nullptr;
    }
}

// The label of a "-----BEGIN <label>-----" line that starts at `line`.
bool BeginLabel(std::string_view pem, size_t line, std::string& label)
{
    static const char kBegin[] = "-----BEGIN ";
    if (pem.compare(line, sizeof kBegin - 1, kBegin) != 0)
        return false;
    const size_t start = line + sizeof kBegin - 1;
    const size_t end = pem.find("-----", start);
    const size_t lineEnd = pem.find('\n', start);
    if (end == std::string::npos || (lineEnd != std::string::npos && end > lineEnd))
        return false;
    label = std::string(pem.substr(start, end - start));
    return true;
}

// The DER of the block whose body starts at `body` and ends at its END
// line; false for a header line (an encrypted key), a stray character or
// wrong padding. `der` is wiped by its owner.
bool BlockDer(std::string_view pem, size_t body, const std::string& label, std::vector<unsigned char>& der)
{
    const std::string endLine = "-----END " + label + "-----";
    const size_t end = pem.find(endLine, body);
    if (end == std::string::npos)
        return false;
    Base64DecodeRules rules; // strict, whole groups
    rules.blanks = " \t\r\n";
    der.assign(Base64DecodedBound(end - body), 0);
    bool ok = false;
    const size_t length = Base64Decode(pem.data() + body, end - body, rules, der.data(), der.size(), ok);
    if (!ok || length == 0 || length > der.size())
        return false;
    der.resize(length);
    return true;
}

} // namespace

EVP_PKEY* DecodePrivateKeyDer(const unsigned char* der, size_t length)
{
    if (der == nullptr || length == 0 || length > 1u << 20)
        return nullptr;
    const long size = static_cast<long>(length);
    if (EVP_PKEY* key = Pkcs8(der, size))
        return key;
    if (EVP_PKEY* key = RsaPrivateKey(der, size))
        return key;
    return EcPrivateKey(der, size, NID_undef);
}

EVP_PKEY* DecodePrivateKeyPem(const char* text, size_t length)
{
    if (text == nullptr)
        return nullptr;
    const std::string_view pem(text, length);
    for (size_t line = 0; line < pem.size();) {
        std::string label;
        const size_t next = pem.find('\n', line);
        if (BeginLabel(pem, line, label) && next != std::string::npos) {
            if (label == "PRIVATE KEY" || label == "RSA PRIVATE KEY" || label == "EC PRIVATE KEY") {
                std::vector<unsigned char> der;
                const bool read = BlockDer(pem, next + 1, label, der);
                EVP_PKEY* key = nullptr;
                if (read && label == "PRIVATE KEY")
                    key = Pkcs8(der.data(), static_cast<long>(der.size()));
                else if (read && label == "RSA PRIVATE KEY")
                    key = RsaPrivateKey(der.data(), static_cast<long>(der.size()));
                else if (read)
                    key = EcPrivateKey(der.data(), static_cast<long>(der.size()), NID_undef);
                SecureWipe(der.data(), der.size());
                return key;
            }
        }
        if (next == std::string::npos)
            break;
        line = next + 1;
    }
    return nullptr;
}

} // namespace qelwin
