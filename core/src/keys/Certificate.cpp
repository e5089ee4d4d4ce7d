/*
 * Parses one DER certificate and keeps what later calls need: the OpenSSL object, the public key,
 * the subject common name and an identifier derived from the expiry date. Parse empties the
 * object, works on locals and fills these members in its last steps, so a parse that fails after
 * the reset leaves no certificate loaded. LoadFromCardRecord runs Parse and then adds the card
 * attributes. IsCA, HasQcSscdStatement and IsIssuedBy read the stored OpenSSL object and answer
 * false while there is none.
 */
#include "core/Certificate.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <openssl/asn1.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "keys/OpenSslPtr.h"
#include "common/CoreResult.h"
#include "core/EccPublicKey.h"
#include "core/RsaPublicKey.h"

namespace Tarnel {
namespace Core {

namespace {

// Limits in bytes: 512 is a 4096-bit modulus.
constexpr size_t kMaxModulus = 512;
constexpr size_t kMaxExponent = 16;
// The coordinate size of a 521-bit curve: (521 + 7) / 8 = 66.
constexpr uint32_t kMaxFieldSize = 66;
constexpr size_t kMaxCommonName = 255;
constexpr int kMaxKeyId = 64;

// Big-endian bytes, padded with zeros on the left: 0x0102 in width 4 gives 00 00 01 02. The width
// must be at least the number's own size, since BN_bn2binpad fails for a number that does not fit.
std::vector<uint8_t> BnBytes(const BIGNUM* bn, size_t width)
{
    std::vector<uint8_t> bytes(width, 0);
    BN_bn2binpad(bn, bytes.data(), static_cast<int>(width));
    return bytes;
}

Ossl::Bn GetBn(EVP_PKEY* key, const char* name)
{
    // Must start as null, which tells OpenSSL to allocate the number; the returned pointer then
    // owns it.
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        return nullptr;
    return Ossl::Bn(bn);
}

// Passes modulus and exponent on without leading zeros, as the widths come from BN_num_bytes;
// 65537 takes 3 bytes. The output is set only when SetKey succeeds.
int BuildRsaKey(EVP_PKEY* key, std::unique_ptr<AsymPublicKey>& out)
{
    Ossl::Bn n = GetBn(key, OSSL_PKEY_PARAM_RSA_N);
    Ossl::Bn e = GetBn(key, OSSL_PKEY_PARAM_RSA_E);
    if (!n || !e)
        return ERR_PARSE_CERTIFICATE;
    const size_t nLength = static_cast<size_t>(BN_num_bytes(n.get()));
    const size_t eLength = static_cast<size_t>(BN_num_bytes(e.get()));
    if (nLength > kMaxModulus || eLength > kMaxExponent)
        return ERR_NO_MEMORY;
    const std::vector<uint8_t> modulus = BnBytes(n.get(), nLength);
    const std::vector<uint8_t> exponent = BnBytes(e.get(), eLength);
    auto rsa = std::make_unique<RsaPublicKey>();
    const int result = rsa->SetKey(modulus.data(), static_cast<uint32_t>(modulus.size()), exponent.data(),
                                   static_cast<uint32_t>(exponent.size()));
    if (result == OK)
        out = std::move(rsa);
    return result;
}

// Turns the certificate's EC key into X || Y with both coordinates at full field width. For a
// 384-bit curve that is 48 + 48 = 96 bytes.
int BuildEcKey(EVP_PKEY* key, std::unique_ptr<AsymPublicKey>& out)
{
    char groupName[80] = {};
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, groupName, sizeof groupName, nullptr) != 1)
        return ERR_PARSE_CERTIFICATE;
    // The group comes as a name, while EccPublicKey stores the numeric identifier. An unknown
    // name, or one that is no built-in curve, ends as a parse error.
    const int nid = OBJ_txt2nid(groupName);
    EC_GROUP* group = nid != NID_undef ? EC_GROUP_new_by_curve_name(nid) : nullptr;
    if (group == nullptr)
        return ERR_PARSE_CERTIFICATE;
    // Rounds the degree up to whole bytes, which matters for 521 bits: 66 bytes, not 65.
    const uint32_t fieldSize = (static_cast<uint32_t>(EC_GROUP_get_degree(group)) + 7) / 8;
    EC_GROUP_free(group);
    if (fieldSize > kMaxFieldSize)
        return ERR_NO_MEMORY;
    Ossl::Bn x = GetBn(key, OSSL_PKEY_PARAM_EC_PUB_X);
    Ossl::Bn y = GetBn(key, OSSL_PKEY_PARAM_EC_PUB_Y);
    if (!x || !y)
        return ERR_PARSE_CERTIFICATE;
    // A coordinate with leading zero bytes is a shorter number, so without the padding X and Y
    // would no longer split in the middle.
    std::vector<uint8_t> point = BnBytes(x.get(), fieldSize);
    const std::vector<uint8_t> yBytes = BnBytes(y.get(), fieldSize);
    point.insert(point.end(), yBytes.begin(), yBytes.end());
    auto ecc = std::make_unique<EccPublicKey>();
    const int result = ecc->SetKey(nid, point.data(), static_cast<uint32_t>(point.size()));
    if (result == OK)
        out = std::move(ecc);
    return result;
}

// Does no bounds check, so the caller must know that count characters exist. The value is written
// only on success.
bool ParseDigits(const char* text, int count, int* value)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    *value = v;
    return true;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1601-01-01 to the given date (proleptic Gregorian).
int64_t DaysSince1601(int year, int month, int day)
{
    // Days before each month in a year without a leap day; the month must already be in 1 to 12.
    static const int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int64_t y = year - 1601;
    // 1601 opens a 400-year cycle, so these divisions count exactly the leap days of the finished
    // years: for 1605, y is 4 and 4 * 365 + 1 = 1461. The leap day of the current year is added
    // below, from March on.
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    days += kDaysBefore[month - 1] + day - 1;
    if (month > 2 && IsLeapYear(year))
        ++days;
    return days;
}

// notAfter as the hexadecimal FILETIME of its digits, no time zone applied.
std::string ExpiryId(const ASN1_TIME* notAfter)
{
    // Every input that cannot be converted gives an empty string, which Parse stores without
    // failing.
    if (notAfter == nullptr)
        return {};
    const char* text = reinterpret_cast<const char*>(ASN1_STRING_get0_data(notAfter));
    const int length = ASN1_STRING_length(notAfter);
    int year = 0;
    int pos = 0;
    // Thirteen characters are YYMMDDHHMMSSZ and fifteen are YYYYMMDDHHMMSSZ. The length fixes
    // where the month starts and makes the unchecked digit reads below stay inside the text.
    if (length == 13) {
        if (!ParseDigits(text, 2, &year))
            return {};
        // A year written as 31 becomes 2031.
        year += 2000;
        pos = 2;
    } else if (length == 15) {
        if (!ParseDigits(text, 4, &year))
            return {};
        pos = 4;
    } else {
        return {};
    }
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ParseDigits(text + pos, 2, &month) || !ParseDigits(text + pos + 2, 2, &day)
        || !ParseDigits(text + pos + 4, 2, &hour) || !ParseDigits(text + pos + 6, 2, &minute)
        || !ParseDigits(text + pos + 8, 2, &second))
        return {};
    // The dates that the Windows conversion accepts.
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1601 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return {};
    // Only February depends on the year: 29 days in 2024, 28 in 2023.
    const int monthDays = kMonthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    if (day > monthDays)
        return {};
    const uint64_t seconds = static_cast<uint64_t>(DaysSince1601(year, month, day)) * 86400u
                             + static_cast<uint64_t>(hour * 3600 + minute * 60 + second);
    // FILETIME counts steps of 100 nanoseconds, ten million to the second. 1970-01-01 00:00:00 is
    // 11644473600 seconds after 1601 and gives 019DB1DED53E8000.
    const uint64_t fileTime = seconds * 10000000u;
    char id[32];
    // Both halves are padded to eight digits, so the identifier always has 16 characters.
    std::snprintf(id, sizeof id, "%08X%08X", static_cast<unsigned>(fileTime >> 32),
                  static_cast<unsigned>(fileTime & 0xFFFFFFFFu));
    return id;
}

} // namespace

Certificate::Certificate() : CoreObject(KindCertificate), x509_(nullptr) {}

Certificate::~Certificate()
{
    X509_free(x509_);
}

// Leaves der_ and the attributes alone; Parse replaces those itself.
void Certificate::Reset()
{
    X509_free(x509_);
    x509_ = nullptr;
    publicKey_.reset();
    subjectCN_.clear();
    expiryId_.clear();
}

// Null or empty input returns before anything changes. From the reset onwards the previous
// certificate is gone, even if the new one turns out to be unusable.
int Certificate::Parse(const uint8_t* der, uint32_t length)
{
    if (der == nullptr || length == 0)
        return ERR_INVALID_PARAMETER;
    Reset();
    der_.clear();
    try {
        der_.assign(der, der + length);
    } catch (const std::bad_alloc&) {
        return ERR_NO_MEMORY;
    }
    ClearAttributes();
    SetAttributeFlag(2, true);
    SetCardObjectId(0);

    const unsigned char* cursor = der_.data();
    // Decodes from the object's own copy, so the caller's buffer is not needed after the call. The
    // decoder moves the cursor to the end of what it read.
    Ossl::X509Ptr parsed(d2i_X509(nullptr, &cursor, static_cast<long>(der_.size())));
    if (!parsed) {
        ERR_clear_error();
        return ERR_NO_MEMORY;
    }
    // Bytes left over after the certificate make the input invalid.
    if (cursor != der_.data() + der_.size())
        return ERR_PARSE_CERTIFICATE;

    // Both pointers are borrowed from the parsed certificate and must not be freed here.
    EVP_PKEY* key = X509_get0_pubkey(parsed.get());
    X509_NAME* subject = X509_get_subject_name(parsed.get());
    ERR_clear_error();
    if (key == nullptr || subject == nullptr)
        return ERR_PARSE_CERTIFICATE;

    std::unique_ptr<AsymPublicKey> publicKey;
    int result = ERR_PARSE_CERTIFICATE;
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA)
        result = BuildRsaKey(key, publicKey);
    else if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC)
        result = BuildEcKey(key, publicKey);
    // The error queue belongs to the thread, so entries left here could mislead a later, unrelated
    // OpenSSL check.
    ERR_clear_error();
    if (result != OK)
        return result;

    // Starting at -1 finds the first common name; a subject without one is rejected.
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return ERR_PARSE_CERTIFICATE;
    // OpenSSL allocates this buffer, so it is copied into a string and then released with
    // OPENSSL_free.
    unsigned char* utf8 = nullptr;
    const int utf8Length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (utf8Length < 0) {
        ERR_clear_error();
        return ERR_OPERATION_FAILED;
    }
    const std::string commonName(reinterpret_cast<char*>(utf8), static_cast<size_t>(utf8Length));
    OPENSSL_free(utf8);
    if (commonName.size() > kMaxCommonName)
        return ERR_BUFFER_TOO_SMALL;

    // Nothing below this point returns an error, so the members change together.
    subjectCN_ = commonName;
    expiryId_ = ExpiryId(X509_get0_notAfter(parsed.get()));
    publicKey_ = std::move(publicKey);
    // Ownership moves to x509_, which Reset and the destructor free.
    x509_ = parsed.release();
    return OK;
}

int Certificate::LoadFromCardRecord(uint32_t recordObjectId, const uint8_t* der, uint32_t length)
{
    if (der == nullptr)
        return ERR_INVALID_PARAMETER;
    const int result = Parse(der, length);
    if (result == OK) {
        // Has to follow Parse, which clears the attributes and sets the object id to 0.
        SetCardObjectId(recordObjectId);
        SetAttributeFlag(0, true);
        SetAttributeFlag(2, true);
    }
    return result;
}

// A missing or undecodable extension counts as not being a CA. The decoded structure belongs to
// this method, and freeing null is allowed.
bool Certificate::IsCA() const
{
    if (x509_ == nullptr)
        return false;
    auto* constraints = static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(x509_, NID_basic_constraints, nullptr, nullptr));
    const bool ca = constraints != nullptr && constraints->ca != 0;
    BASIC_CONSTRAINTS_free(constraints);
    ERR_clear_error();
    return ca;
}

// The extension is decoded generically (SEQUENCE OF SEQUENCE { OID, ... }),
// so no handler registration is needed for it.
bool Certificate::HasQcSscdStatement() const
{
    if (x509_ == nullptr)
        return false;
    bool found = false;
    const int count = X509_get_ext_count(x509_);
    for (int i = 0; i < count && !found; ++i) {
        X509_EXTENSION* extension = X509_get_ext(x509_, i);
        if (OBJ_obj2nid(X509_EXTENSION_get_object(extension)) != NID_qcStatements)
            continue;
        const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(extension);
        // The decoder advances the pointer it is given, so it gets a copy rather than the
        // extension's own.
        const unsigned char* cursor = ASN1_STRING_get0_data(data);
        ASN1_SEQUENCE_ANY* statements = d2i_ASN1_SEQUENCE_ANY(nullptr, &cursor, ASN1_STRING_length(data));
        for (int j = 0; statements != nullptr && j < sk_ASN1_TYPE_num(statements) && !found; ++j) {
            const ASN1_TYPE* statement = sk_ASN1_TYPE_value(statements, j);
            if (statement->type != V_ASN1_SEQUENCE)
                continue;
            // For a SEQUENCE, OpenSSL keeps the whole encoding with tag and length, so the same
            // decoder can be applied again one level down.
            const unsigned char* inner = statement->value.sequence->data;
            ASN1_SEQUENCE_ANY* fields = d2i_ASN1_SEQUENCE_ANY(nullptr, &inner, statement->value.sequence->length);
            if (fields != nullptr && sk_ASN1_TYPE_num(fields) > 0) {
                const ASN1_TYPE* id = sk_ASN1_TYPE_value(fields, 0);
                char dotted[128] = {};
                // The last argument asks for the dotted number even where OpenSSL knows a name,
                // which keeps the comparison independent of its name table.
                if (id->type == V_ASN1_OBJECT && OBJ_obj2txt(dotted, sizeof dotted, id->value.object, 1) > 0)
                    found = std::strcmp(dotted, "0.4.0.1862.1.4") == 0;
            }
            sk_ASN1_TYPE_pop_free(fields, ASN1_TYPE_free);
        }
        sk_ASN1_TYPE_pop_free(statements, ASN1_TYPE_free);
    }
    ERR_clear_error();
    return found;
}

// Needs two matches: this issuer name with the other's subject name, and this authority key
// identifier with the other's subject key identifier. It computes no signature.
bool Certificate::IsIssuedBy(const Certificate& other) const
{
    if (x509_ == nullptr || other.x509_ == nullptr)
        return false;
    if (X509_NAME_cmp(X509_get_issuer_name(x509_), X509_get_subject_name(other.x509_)) != 0)
        return false;
    const ASN1_OCTET_STRING* authorityKeyId = X509_get0_authority_key_id(x509_);
    const ASN1_OCTET_STRING* subjectKeyId = X509_get0_subject_key_id(other.x509_);
    ERR_clear_error();
    // Both identifiers are optional extensions; when either is absent, matching names alone do not
    // suffice.
    if (authorityKeyId == nullptr || subjectKeyId == nullptr)
        return false;
    const int length = ASN1_STRING_length(authorityKeyId);
    if (length > kMaxKeyId || length != ASN1_STRING_length(subjectKeyId))
        return false;
    return std::memcmp(ASN1_STRING_get0_data(authorityKeyId), ASN1_STRING_get0_data(subjectKeyId),
                       static_cast<size_t>(length)) == 0;
}

} // namespace Core
} // namespace Tarnel
