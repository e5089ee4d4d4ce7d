/*
 * Converts between OpenSSL keys and raw byte arrays, and answers questions about curves, hashes
 * and signature algorithms. The EC makers turn their input into a group and a point, and MakeEc
 * and FromData build the key from named parameters; the RSA pair goes to FromData directly. Those
 * keys must pass Valid before they are released to the caller, who then owns them. Bad input
 * mostly ends in a QelPKI2Exception, while several lookups answer with an empty result instead, so
 * callers must handle both.
 */
#include "pki2/OpenSSL_Utils.h"

#include "framework/OpenSSL_EcKey.h"

#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <platform/RsaPublicKeyFromParts.h>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>
#include <vector>

namespace QelPKI2Lib {

namespace {

// One overload for each OpenSSL type lets Owned<T> pick the matching free function at compile
// time; a type without an overload here does not compile in Owned.
struct Free {
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
    void operator()(EC_POINT* p) const { EC_POINT_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
    void operator()(RSA_PSS_PARAMS* p) const { RSA_PSS_PARAMS_free(p); }
    void operator()(X509_PUBKEY* p) const { X509_PUBKEY_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// The table behind HashID::GetByNid, keyed by OpenSSL NID. SHA-224 has no entry, so GetByNid
// throws for NID_sha224.
const HashID kHashes[] = {{257, "md4"}, {4, "md5"}, {64, "Sha1"}, {672, "Sha256"}, {673, "Sha384"}, {674, "Sha512"}};

// Gives the dotted form of an object identifier, or an empty string when there is none. The first
// call only measures, and its result leaves out the terminator: SHA-256 is
// "2.16.840.1.101.3.4.2.1", 22 characters, so the buffer has 23. The last argument 1 asks for
// numbers even when OpenSSL knows a name.
std::string ObjectText(const ASN1_OBJECT* object)
{
    const int length = OBJ_obj2txt(nullptr, 0, object, 1);
    if (length <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    OBJ_obj2txt(buffer.data(), length + 1, object, 1);
    return std::string(buffer.data());
}

// Reads the bytes as an unsigned big-endian number. Empty input would give zero rather than null,
// which is why the makers refuse empty arrays first.
Owned<BIGNUM> Number(const Bytes& bytes)
{
    return Owned<BIGNUM>(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

Bytes Component(const EVP_PKEY* key, const char* name)
{
    // With a null pointer passed in, OpenSSL allocates the number and the caller must free it,
    // hence the Owned below. A component the key lacks, such as the private exponent of a public
    // key, throws.
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1)
        QelPKI2Exception::Throw(101, L"Error occured while parsing key!");
    Owned<BIGNUM> number(raw);
    return BigNumToByteArray(number.get());
}

// A key made from the parameters; null when OpenSSL refuses them.
EVP_PKEY* FromData(const char* type, OSSL_PARAM_BLD* builder, int selection)
{
    // The builder keeps references to the numbers and strings pushed into it, so they must stay
    // alive until this call has copied them.
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder));
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) != 1)
        return nullptr;
    return key;
}

// The full check also tests that the private and public parts belong together, so it needs a key
// that has both; for a public key only the public check can succeed.
bool Valid(EVP_PKEY* key, bool withPrivate)
{
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    return ctx && (withPrivate ? EVP_PKEY_check(ctx.get()) : EVP_PKEY_public_check(ctx.get())) == 1;
}

// The content of a DER OCTET STRING that fills the whole attribute; false
// when it is not one.
bool OctetStringContent(const Bytes& der, size_t& offset, size_t& length)
{
    if (der.size() < 2 || der[0] != 0x04)
        return false;
    // Up to 127 bytes the length is the second byte itself: 04 41 announces 65 bytes after a
    // header of 2. Above that, the low seven bits count the length bytes that follow: 04 81 85
    // announces 133 bytes after a header of 3.
    size_t header = 2;
    size_t value = der[1];
    if (value & 0x80) {
        const size_t count = value & 0x7F;
        // A count of zero is the indefinite form, which DER does not allow. Two length bytes reach
        // 65535, and the size test keeps the loop below inside the array.
        if (count == 0 || count > 2 || der.size() < 2 + count)
            return false;
        value = 0;
        for (size_t i = 0; i < count; ++i)
            value = (value << 8) | der[2 + i];
        header += count;
    }
    // The header is known to fit, so the subtraction cannot wrap. Equality refuses both truncated
    // content and trailing bytes. A bare uncompressed point also begins with 04, but its second
    // byte is then taken for a length and rarely matches.
    if (der.size() - header != value)
        return false;
    offset = header;
    length = value;
    return true;
}

} // namespace

EVP_PKEY* MakeEc(const EC_GROUP* group, const EC_POINT* point, const BIGNUM* privateValue)
{
    // The key is made from the name of the curve, so the group must be one that OpenSSL has a name
    // for.
    const char* groupName = OBJ_nid2sn(EC_GROUP_get_curve_name(group));
    // Called without a buffer, the encoder returns the size it needs, or 0 on failure, which
    // leaves the vector empty and is caught below.
    std::vector<unsigned char> encoded(EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, nullptr, 0,
                                                          nullptr));
    if (encoded.empty() || groupName == nullptr ||
        EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, encoded.data(), encoded.size(), nullptr) !=
            encoded.size())
        return nullptr;
    Owned<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    if (!builder ||
        OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded.data(), encoded.size()) !=
            1 ||
        (privateValue != nullptr &&
         OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, privateValue) != 1))
        return nullptr;
    // The selection must match what was pushed: a key pair when there is a private value,
    // otherwise the public key alone.
    return FromData("EC", builder.get(), privateValue != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY);
}


const HashID* HashID::GetByNid(int nid)
{
    // The result points into the static table, so it stays valid and must not be freed.
    for (const HashID& entry : kHashes)
        if (entry.nid == nid)
            return &entry;
    const char* name = OBJ_nid2sn(nid);
    Log::Error() << "HashID::GetByNid: Unsupported hash algorithm. NID = " << nid << " ("
                 << (name != nullptr ? name : "") << ").";
    QelPKI2Exception::Throw(102, L"hash alg nid");
}

// A null key or one that is not EC throws, but an EC key whose group has no name known to OpenSSL
// gives an empty string. The name is turned into a NID and then into dotted text: "prime256v1"
// becomes "1.2.840.10045.3.1.7".
std::string GetCurveOid(const EVP_PKEY* key)
{
    if (key == nullptr)
        QelPKI2Exception::Throw(101, L"Failed to get PublicKey from Certificate!");
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC)
        QelPKI2Exception::Throw(102, L"Public key is not ECC type can not get curve OID!");
    char name[80] = {};
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof(name), nullptr) != 1)
        return std::string();
    const int nid = OBJ_sn2nid(name);
    if (nid == NID_undef)
        return std::string();
    return ObjectText(OBJ_nid2obj(nid));
}

std::string GetCurveOid(const X509* certificate)
{
    // The certificate keeps ownership of the key returned here. A null certificate is passed on as
    // a null key, so the other overload throws for both.
    return GetCurveOid(certificate != nullptr ? X509_get0_pubkey(certificate) : nullptr);
}

Bytes GetPublicKeyHash(const X509_PUBKEY* key)
{
    if (key == nullptr) {
        Log::Warning() << "x509PubKey is not set!";
        return Bytes();
    }
    const unsigned char* bits = nullptr;
    int length = 0;
    // Takes only the content of the key's bit string, without the algorithm identifier stored
    // beside it. The pointer belongs to the key, so the bytes are copied before hashing.
    if (X509_PUBKEY_get0_param(nullptr, &bits, &length, nullptr, key) != 1 || length < 0)
        return Bytes();
    return Utils::GetHash(Bytes(bits, bits + length), 1);
}

Bytes GetPublicKeyHash(const EVP_PKEY* key)
{
    if (key == nullptr) {
        Log::Warning() << "evpPubKey is not set!";
        return Bytes();
    }
    // Encoding the key as a certificate would carry it lets the other overload do the hashing, so
    // the same key gives the same hash by either route. The temporary encoding is freed on return.
    X509_PUBKEY* raw = nullptr;
    if (X509_PUBKEY_set(&raw, const_cast<EVP_PKEY*>(key)) != 1)
        return Bytes();
    Owned<X509_PUBKEY> encoded(raw);
    return GetPublicKeyHash(encoded.get());
}

// Needs an EC key with its private value; a public key alone throws. curveOid is set first, while
// x, y and d change only after every read has succeeded.
void ExtractEcKey(const EVP_PKEY* key, Bytes& x, Bytes& y, Bytes& d, std::string& curveOid)
{
    curveOid = GetCurveOid(key);
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1)
        QelPKI2Exception::Throw(101, L"Error occured while parsing EC key!");
    Owned<BIGNUM> privateValue(raw);
    char field[40] = {};
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_EC_FIELD_TYPE, field, sizeof(field), nullptr) != 1)
        QelPKI2Exception::Throw(101, L"Error occured while parsing EC key!");
    // Both names are compared as OpenSSL's short names for prime and binary fields.
    if (std::string(field) != SN_X9_62_prime_field && std::string(field) != SN_X9_62_characteristic_two_field)
        QelPKI2Exception::Throw(102, L"Wrong EC curve format! Should be GFp or GF2m!");
    BIGNUM* rawX = nullptr;
    BIGNUM* rawY = nullptr;
    const bool haveX = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &rawX) == 1;
    const bool haveY = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &rawY) == 1;
    // Both numbers get an owner before the test, so that when only one could be read it is still
    // freed by the throw.
    Owned<BIGNUM> pointX(rawX), pointY(rawY);
    if (!haveX || !haveY)
        QelPKI2Exception::Throw(101, L"Can not get public affine coordinates from EC key!");
    d = BigNumToByteArray(privateValue.get());
    x = BigNumToByteArray(pointX.get());
    y = BigNumToByteArray(pointY.get());
}

void ExtractRsaKey(const EVP_PKEY* key, Bytes& n, Bytes& e, Bytes& d, Bytes& p, Bytes& q, Bytes& dmp1, Bytes& dmq1,
                   Bytes& iqmp)
{
    // The outputs are filled one after another, so a throw leaves the earlier ones changed: a
    // public key sets n and e, then fails at d. The factors and CRT values are required as well.
    n = Component(key, OSSL_PKEY_PARAM_RSA_N);
    e = Component(key, OSSL_PKEY_PARAM_RSA_E);
    d = Component(key, OSSL_PKEY_PARAM_RSA_D);
    p = Component(key, OSSL_PKEY_PARAM_RSA_FACTOR1);
    q = Component(key, OSSL_PKEY_PARAM_RSA_FACTOR2);
    dmp1 = Component(key, OSSL_PKEY_PARAM_RSA_EXPONENT1);
    dmq1 = Component(key, OSSL_PKEY_PARAM_RSA_EXPONENT2);
    iqmp = Component(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
}

namespace {

// Shared by the two public makers below; a null d means a public key. The function name is used
// only in the message for a key that fails the final check.
EVP_PKEY* MakeEccKey(const Bytes& x, const Bytes& y, const Bytes* d, int curveNid, const wchar_t* function)
{
    const std::wstring prefix = function;
    if (x.empty() || y.empty())
        QelPKI2Exception::Throw(102, L"MakeECCPublicKey() x or y parametr is empty!");
    Owned<EC_GROUP> group(EC_GROUP_new_by_curve_name(curveNid));
    if (!group)
        QelPKI2Exception::Throw(101, L"MakeECCPublicKey() Can not create EC_GROUP by curve name!");
    EC_GROUP_set_asn1_flag(group.get(), OPENSSL_EC_NAMED_CURVE);
    Owned<EC_POINT> point(EC_POINT_new(group.get()));
    Owned<BIGNUM> bx = Number(x), by = Number(y);
    // OpenSSL refuses coordinates that do not lie on the curve, so a y from another point normally
    // fails here.
    if (!point || !bx || !by || EC_POINT_set_affine_coordinates(group.get(), point.get(), bx.get(), by.get(), nullptr) != 1)
        QelPKI2Exception::Throw(101, L"MakeECCPublicKey() Can not set public key from coordinates to EC_KEY!");
    Owned<BIGNUM> privateValue = d != nullptr ? Number(*d) : nullptr;
    if (d != nullptr && !privateValue)
        QelPKI2Exception::Throw(101, L"MakeECCPublicPrivateKeyPair() Can not set private key to EC_KEY!");
    // Without d the private value is null, which makes MakeEc build a public key.
    Owned<EVP_PKEY> key(MakeEc(group.get(), point.get(), privateValue.get()));
    if (!key)
        QelPKI2Exception::Throw(101, d != nullptr ? L"MakeECCPublicPrivateKeyPair() Can not set private key to EC_KEY!"
                                                  : L"MakeECCPublicKey() Can not set EC_GROUP to key!");
    // For a pair this is where a d that does not belong to the point is found; the earlier steps
    // accept it, since they never compare the two.
    if (!Valid(key.get(), d != nullptr))
        QelPKI2Exception::Throw(101, prefix + L" Created ECC key is not VALID!");
    return key.release();
}

} // namespace

EVP_PKEY* MakeECCPublicKey(const Bytes& x, const Bytes& y, int curveNid)
{
    return MakeEccKey(x, y, nullptr, curveNid, L"MakeECCPublicKey()");
}

EVP_PKEY* MakeECCPublicPrivateKeyPair(const Bytes& x, const Bytes& y, const Bytes& d, int curveNid)
{
    // An empty array would otherwise become the number zero in MakeEccKey.
    if (d.empty())
        QelPKI2Exception::Throw(102, L"MakeECCPublicPrivateKeyPair() d parametr is empty!");
    return MakeEccKey(x, y, &d, curveNid, L"MakeECCPublicPrivateKeyPair()");
}

// Takes the two attributes as DER: the curve parameters and the point wrapped in an OCTET STRING.
// The curve is reduced to its name and a fresh group is made from it, so parameters that yield no
// known name are refused.
EVP_PKEY* MakeECCPublicKeyFromPKCS11(const Bytes& parameters, const Bytes& point)
{
    // The decoder moves the pointer it is given, so it gets a copy.
    const unsigned char* cursor = parameters.data();
    Owned<EVP_PKEY> params(parameters.empty() ? nullptr
                                              : d2i_KeyParams(EVP_PKEY_EC, nullptr, &cursor,
                                                              static_cast<long>(parameters.size())));
    char name[80] = {};
    const int nid = params && EVP_PKEY_get_utf8_string_param(params.get(), OSSL_PKEY_PARAM_GROUP_NAME, name,
                                                             sizeof(name), nullptr) == 1
                        ? OBJ_sn2nid(name)
                        : NID_undef;
    Owned<EC_GROUP> group(nid != NID_undef ? EC_GROUP_new_by_curve_name(nid) : nullptr);
    if (!group)
        QelPKI2Exception::ThrowAndLog(101, L"Failed to convert EC parameters from DER");
    size_t offset = 0, length = 0;
    Owned<EC_POINT> ecPoint(EC_POINT_new(group.get()));
    // The point inside the wrapper may have any encoding OpenSSL accepts for the curve, compressed
    // included, because MakeEc encodes it again in uncompressed form.
    if (!ecPoint || !OctetStringContent(point, offset, length) || length == 0 ||
        EC_POINT_oct2point(group.get(), ecPoint.get(), point.data() + offset, length, nullptr) != 1)
        QelPKI2Exception::ThrowAndLog(101, L"Failed to get point parameters from DER.");
    Owned<EVP_PKEY> key(MakeEc(group.get(), ecPoint.get(), nullptr));
    if (!key)
        QelPKI2Exception::ThrowAndLog(101, L"Failed to set public key to EC_KEY.");
    if (!Valid(key.get(), false))
        QelPKI2Exception::Throw(101, L"MakeECCPublicKeyFromPKCS11() Created ECC key is not VALID!");
    return key.release();
}

EVP_PKEY* MakeRSAPublicKey(const Bytes& n, const Bytes& e)
{
    // Only emptiness is tested here; building the key is left to RsaPublicKeyFromParts, and its
    // result is passed on unchanged.
    if (n.empty() || e.empty())
        QelPKI2Exception::Throw(102, L"MakeRSAPublicKey() one from input parametrs is empty!");
    return qelwin::RsaPublicKeyFromParts(n.data(), n.size(), e.data(), e.size());
}

EVP_PKEY* MakeRSAPublicPrivateKeyPair(const Bytes& n, const Bytes& e, const Bytes& d, const Bytes& p, const Bytes& q,
                                      const Bytes& dmp1, const Bytes& dmq1, const Bytes& iqmp)
{
    // The two arrays run in parallel: a part and its parameter name must share an index, and the
    // loop below counts on eight of each.
    const Bytes* parts[] = {&n, &e, &d, &p, &q, &dmp1, &dmq1, &iqmp};
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,         OSSL_PKEY_PARAM_RSA_D,
                           OSSL_PKEY_PARAM_RSA_FACTOR1,   OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    for (const Bytes* part : parts)
        if (part->empty())
            QelPKI2Exception::Throw(102, L"MakeRSAPublicPrivateKeyPair() one from input parametrs is empty!");
    Owned<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    // Holds every number until FromData has read the builder, which keeps only references to them.
    std::vector<Owned<BIGNUM>> numbers;
    for (size_t i = 0; i < 8; ++i) {
        numbers.push_back(Number(*parts[i]));
        if (!builder || !numbers.back() || OSSL_PARAM_BLD_push_BN(builder.get(), names[i], numbers.back().get()) != 1)
            QelPKI2Exception::Throw(101, L"MakeRSAPublicPrivateKeyPair() Created RSA key is not VALID!");
    }
    // The full check compares the parts with each other, so a factor or CRT value from another key
    // is refused here.
    Owned<EVP_PKEY> key(FromData("RSA", builder.get(), EVP_PKEY_KEYPAIR));
    if (!key || !Valid(key.get(), true))
        QelPKI2Exception::Throw(101, L"MakeRSAPublicPrivateKeyPair() Created RSA key is not VALID!");
    return key.release();
}

// Returns the dotted identifier of the hash named in the RSA-PSS parameters of the certificate's
// signature. Every case that cannot be answered is logged and gives an empty string, without an
// exception from this code.
std::string GetRSA_PSS_HashAlg(const X509* certificate)
{
    QELPKI2_FUNC_SCOPE();
    const X509_ALGOR* algorithm = nullptr;
    // A null certificate leaves the algorithm null and so the identifier too, which lets the one
    // test below cover all these cases. What the getters return still belongs to the certificate.
    if (certificate != nullptr)
        X509_get0_signature(nullptr, &algorithm, certificate);
    const ASN1_OBJECT* oid = nullptr;
    int parameterType = 0;
    const void* parameter = nullptr;
    if (algorithm != nullptr)
        X509_ALGOR_get0(&oid, &parameterType, &parameter, algorithm);
    if (oid == nullptr) {
        Log::Debug() << "Input paremeter 'cert' is NULL or 'cert->sig_alg' is NULL or 'cert->sig_alg->algorithm' is "
                        "NULL!";
        return std::string();
    }
    if (OBJ_obj2nid(oid) != NID_rsassaPss) {
        Log::Warning() << "Signature algorithm is not RSA-PSS!";
        return std::string();
    }
    // The cast below holds only for this type: OpenSSL stores a SEQUENCE parameter as an
    // ASN1_STRING with the undecoded DER inside.
    if (parameter == nullptr || parameterType != V_ASN1_SEQUENCE) {
        Log::Warning() << "Signature algorithm parameter is NULL or has wrong type!";
        return std::string();
    }
    const ASN1_STRING* sequence = static_cast<const ASN1_STRING*>(parameter);
    if (ASN1_STRING_length(sequence) <= 0) {
        Log::Warning() << "Signature algorithm 'cert->sig_alg->parameter->value.sequence' is NULL!";
        return std::string();
    }
    const unsigned char* cursor = ASN1_STRING_get0_data(sequence);
    Owned<RSA_PSS_PARAMS> params(d2i_RSA_PSS_PARAMS(nullptr, &cursor, ASN1_STRING_length(sequence)));
    if (!params) {
        Log::Warning() << "d2i_RSA_PSS_PARAMS failed!";
        return std::string();
    }
    // The hash field is optional and its default is SHA-1, whose identifier is returned when the
    // field is absent.
    if (params->hashAlgorithm == nullptr || params->hashAlgorithm->algorithm == nullptr)
        return "1.3.14.3.2.26";
    const std::string text = ObjectText(params->hashAlgorithm->algorithm);
    if (text.empty())
        Log::Warning() << "RSA-PSS failed to get hash algorithm OID.";
    return text;
}

// Covers RSA with PKCS #1 v1.5 padding and ECDSA; anything else gives 0. NID_rsassaPss is among
// the rest because it names no hash itself; GetRSA_PSS_HashAlg reads that from the certificate.
int SignatureNidToHashNid(int signatureNid)
{
    switch (signatureNid) {
    case NID_sha1WithRSAEncryption:
    case NID_ecdsa_with_SHA1: return NID_sha1;
    case NID_sha224WithRSAEncryption:
    case NID_ecdsa_with_SHA224: return NID_sha224;
    case NID_sha256WithRSAEncryption:
    case NID_ecdsa_with_SHA256: return NID_sha256;
    case NID_sha384WithRSAEncryption:
    case NID_ecdsa_with_SHA384: return NID_sha384;
    case NID_sha512WithRSAEncryption:
    case NID_ecdsa_with_SHA512: return NID_sha512;
    default: return 0;
    }
}

// Accepts the results of SignatureNidToHashNid: NID_ecdsa_with_SHA256 gives NID_sha256 there and 3
// here, and its 0 for an unknown signature stays 0. MD4 and MD5 also give 0, although
// HashID::GetByNid knows them.
int HashNidToHashAlgorithm(int hashNid)
{
    switch (hashNid) {
    case NID_sha1: return 1;
    case NID_sha224: return 2;
    case NID_sha256: return 3;
    case NID_sha384: return 4;
    case NID_sha512: return 5;
    default: return 0;
    }
}

} // namespace QelPKI2Lib
