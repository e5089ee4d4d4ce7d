/*
 * Turns PKCS#11 attributes into log lines and answers questions about templates without changing
 * them. LogAttribute picks the line's form from the attribute type: truth value, named number,
 * plain number, date, length only, or dump. LogTemplate first finds the object class, because that
 * decides whether CKA_VALUE may be dumped, and then sends the attributes through LogAttribute one
 * by one. The queries read values with the same GetULong as the log. They differ on duplicates:
 * the certificate and key type come from the first match, the object kind from the last.
 */
#include "logging/Pkcs11Template.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "logging/CkNames.h"
#include "logging/Pkcs11Log.h"
#include "pkcs11/TarnelPkcs11.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

// A value of 4096 bytes is still dumped, as 256 rows; one of 4097 gets a line with its length
// instead. The limit also stays within the 16 bits of length that LogPkcs11Dump shows.
constexpr CK_ULONG kMaxDumpLength = 4096;

bool IsBoolType(CK_ATTRIBUTE_TYPE type)
{
    switch (type) {
    case CKA_TOKEN:
    case CKA_PRIVATE:
    case CKA_TRUSTED:
    case CKA_EXTRACTABLE:
    case CKA_LOCAL:
    case CKA_NEVER_EXTRACTABLE:
    case CKA_ALWAYS_SENSITIVE:
    case CKA_MODIFIABLE:
    case CKA_ALWAYS_AUTHENTICATE:
    case CKA_WRAP_WITH_TRUSTED:
    case CKA_RESET_ON_INIT:
    case CKA_HAS_RESET:
    case CKA_COLOR:
    case CKA_DUORA:
    case CKA_ESIGN:
    case CKA_QELAPP:
        return true;
    default:
        // PKCS#11 numbers these flags without a gap from 0x103 to 0x10C: sensitive, then the usage
        // rights from encrypt to derive. The range therefore takes in no attribute of another
        // kind.
        return type >= CKA_SENSITIVE && type <= CKA_DERIVE;
    }
}

bool IsPrivateKeyPart(CK_ATTRIBUTE_TYPE type)
{
    // The modulus and the public exponent are left out on purpose of this list's use: they are
    // public and go to the log as a dump.
    return type == CKA_PRIVATE_EXPONENT || type == CKA_PRIME_1 || type == CKA_PRIME_2 || type == CKA_EXPONENT_1 ||
           type == CKA_EXPONENT_2 || type == CKA_COEFFICIENT;
}

bool IsDisplayNumber(CK_ATTRIBUTE_TYPE type)
{
    return type == CKA_PIXEL_X || type == CKA_PIXEL_Y || type == CKA_RESOLUTION || type == CKA_CHAR_ROWS ||
           type == CKA_CHAR_COLUMNS || type == CKA_BITS_PER_PIXEL;
}

// The value's name for the attributes that have a value table; null for
// the others.
const char* ValueName(CK_ATTRIBUTE_TYPE type, CK_ULONG value)
{
    // The position in a table is the PKCS#11 value itself, so the entries must keep their order,
    // and the bound tested below must grow with the table. The value is unsigned, so one
    // comparison covers the whole range.
    static const char* const classes[] = {"CKO_DATA", "CKO_CERTIFICATE", "CKO_PUBLIC_KEY", "CKO_PRIVATE_KEY",
                                          "CKO_SECRET_KEY"};
    static const char* const certificateTypes[] = {"CKC_X_509", "CKC_X_509_ATTR_CERT", "CKC_WTLS"};
    static const char* const categories[] = {"unspecified", "token user", "authority", "other entity"};
    static const char* const domains[] = {"unspecified", "manufacturer", "operator", "third party"};
    switch (type) {
    case CKA_CLASS:
        return value < 5 ? classes[value] : "UNKNOWN";
    case CKA_CERTIFICATE_TYPE:
        return value < 3 ? certificateTypes[value] : "UNKNOWN";
    case CKA_CERTIFICATE_CATEGORY:
        return value < 4 ? categories[value] : "UNKNOWN";
    case CKA_JAVA_MIDP_SECURITY_DOMAIN:
        return value < 4 ? domains[value] : "UNKNOWN";
    case CKA_KEY_TYPE:
        switch (value) {
        case 0:
            return "CKK_RSA";
        case 0x11:
            return "CKK_RC2";
        case 0x12:
            return "CKK_RC4";
        case 0x13:
            return "CKK_DES";
        case 0x15:
            return "CKK_DES3";
        default:
            return "UNKNOWN";
        }
    case CKA_HW_FEATURE_TYPE:
        switch (value) {
        case 1:
            return "CKH_MONOTONIC_COUNTER";
        case 2:
            return "CKH_CLOCK";
        case 3:
            return "CKH_USER_INTERFACE";
        case 0x80000000UL:
            return "CKH_VENDOR_DEFINED";
        default:
            return "UNKNOWN";
        }
    case CKA_KEY_GEN_MECHANISM:
        // A text that is not null keeps the attribute on the named-number line, where the
        // hexadecimal number still tells the mechanism.
        return "UNKNOWN";
    default:
        return nullptr;
    }
}

std::string DateText(const CK_ATTRIBUTE& attribute)
{
    if (attribute.pValue == nullptr || attribute.ulValueLen < sizeof(CK_DATE))
        return std::string();
    // The fields of CK_DATE are characters without a terminating zero, so they are copied by
    // width: YYYYMMDD becomes DD.MM.YYYY.
    const CK_DATE* date = static_cast<const CK_DATE*>(attribute.pValue);
    return std::string(reinterpret_cast<const char*>(date->day), 2) + "." +
           std::string(reinterpret_cast<const char*>(date->month), 2) + "." +
           std::string(reinterpret_cast<const char*>(date->year), 4);
}

const CK_ATTRIBUTE* FindFirst(const CK_ATTRIBUTE* attributes, CK_ULONG count, CK_ATTRIBUTE_TYPE type)
{
    if (attributes == nullptr)
        return nullptr;
    for (CK_ULONG i = 0; i < count; ++i) {
        if (attributes[i].type == type)
            return &attributes[i];
    }
    return nullptr;
}

} // namespace

CK_ULONG Pkcs11Template::GetULong(const CK_ATTRIBUTE& attribute)
{
    // Callers may pass a number as a full CK_ULONG or as 32 bits. Where CK_ULONG has 8 bytes, a
    // length of 8 reads all of them, 4 to 7 read the first four, and 3 gives 0. The bytes are
    // copied because pValue need not be aligned. A missing value looks like a real 0, which for
    // CKA_CLASS means CKO_DATA.
    if (attribute.pValue == nullptr)
        return 0;
    if (attribute.ulValueLen >= sizeof(CK_ULONG)) {
        CK_ULONG value = 0;
        std::memcpy(&value, attribute.pValue, sizeof(value));
        return value;
    }
    if (attribute.ulValueLen >= sizeof(uint32_t)) {
        uint32_t value = 0;
        std::memcpy(&value, attribute.pValue, sizeof(value));
        return value;
    }
    return 0;
}

bool Pkcs11Template::GetBool(const CK_ATTRIBUTE& attribute)
{
    // Stricter than the C notion of true: a first byte of 0xFF counts as false. Bytes after the
    // first are ignored.
    return attribute.pValue != nullptr && attribute.ulValueLen >= 1 &&
           *static_cast<const CK_BYTE*>(attribute.pValue) == 1;
}

void Pkcs11Template::LogAttribute(const CK_ATTRIBUTE& attribute, const char* prefix, int level, bool secretValue)
{
    const CK_ATTRIBUTE_TYPE type = attribute.type;
    const char* name = CkaName(type);
    const unsigned typeNumber = static_cast<unsigned>(type);
    // A null pointer must not reach the %s of the formats below.
    if (prefix == nullptr)
        prefix = "";
    if (IsBoolType(type)) {
        const bool value = GetBool(attribute);
        LogPkcs11(level, "%s%s (0x%x) = %s (0x%x)", prefix, name, typeNumber, value ? "true" : "false", value ? 1 : 0);
        return;
    }
    const bool numeric = type == CKA_CLASS || type == CKA_CERTIFICATE_TYPE || type == CKA_CERTIFICATE_CATEGORY ||
                         type == CKA_JAVA_MIDP_SECURITY_DOMAIN || type == CKA_KEY_TYPE || type == CKA_HW_FEATURE_TYPE ||
                         type == CKA_KEY_GEN_MECHANISM || type == CKA_MODULUS_BITS || IsDisplayNumber(type);
    // For types that are not numeric the 0 is only a filler: ValueName answers null for them
    // whatever the number is.
    const CK_ULONG number = numeric ? GetULong(attribute) : 0;
    if (const char* valueName = ValueName(type, number)) {
        LogPkcs11(level, "%s%s (0x%x) = %s (0x%x)", prefix, name, typeNumber, valueName, static_cast<unsigned>(number));
        return;
    }
    if (type == CKA_MODULUS_BITS) {
        LogPkcs11(level, "%s%s (0x%x) = %d (0x%x)", prefix, name, typeNumber, static_cast<int>(number),
                  static_cast<unsigned>(number));
        return;
    }
    if (type == CKA_START_DATE || type == CKA_END_DATE) {
        LogPkcs11(level, "%s%s (0x%x) = %s (0x%x)", prefix, name, typeNumber, DateText(attribute).c_str(), 0);
        return;
    }
    if (IsDisplayNumber(type)) {
        // Display sizes have no name table, so a dash stands in the text's place and the value
        // appears in hexadecimal only.
        LogPkcs11(level, "%s%s (0x%x) = %s (0x%x)", prefix, name, typeNumber, "-", static_cast<unsigned>(number));
        return;
    }
    // Has to stay ahead of the branches below, which would dump the bytes. The length is still
    // logged.
    if (IsPrivateKeyPart(type) || (secretValue && type == CKA_VALUE)) {
        LogPkcs11(level, "%s%s (0x%x) = (%d bytes, not shown)", prefix, name, typeNumber,
                  static_cast<int>(attribute.ulValueLen));
        return;
    }
    if (attribute.pValue == nullptr || attribute.ulValueLen == 0) {
        LogPkcs11(level, "%s%s (0x%x) = null", prefix, name, typeNumber);
    } else if (attribute.ulValueLen > kMaxDumpLength) {
        LogPkcs11(level, "%s%s (0x%x) = hodnota prilis dlouha (attr.ulValueLen=%d)", prefix, name, typeNumber,
                  static_cast<int>(attribute.ulValueLen));
    } else {
        LogPkcs11Dump(level, attribute.pValue, attribute.ulValueLen, "%s%s (0x%x) = ", prefix, name, typeNumber);
    }
}

void Pkcs11Template::LogTemplate(const CK_ATTRIBUTE* attributes, CK_ULONG count, const char* title, int level)
{
    LogPkcs11(level, "%s: %d atributu%s", title, static_cast<int>(count), count != 0 ? ":" : "");
    if (attributes == nullptr) {
        LogPkcs11(level, "  sablona je NULL_PTR");
        return;
    }
    // The key bytes of a secret or private key never reach the log, also
    // when the template is refused afterwards.
    CK_ULONG objectClass = CKO_DATA;
    // The whole template is searched before the first attribute line, because CKA_CLASS may stand
    // after CKA_VALUE. With CKA_VALUE first and a CKA_CLASS of CKO_SECRET_KEY second, the value's
    // line already shows its length only.
    bool hasClass = false;
    for (CK_ULONG i = 0; i < count; ++i) {
        if (attributes[i].type == CKA_CLASS) {
            objectClass = GetULong(attributes[i]);
            hasClass = true;
        }
    }
    const bool secretValue = hasClass && (objectClass == CKO_SECRET_KEY || objectClass == CKO_PRIVATE_KEY);
    for (CK_ULONG i = 0; i < count; ++i)
        LogAttribute(attributes[i], "    atribut sablony: ", level, secretValue);
}

long Pkcs11Template::GetCertificateType(const CK_ATTRIBUTE* attributes, CK_ULONG count)
{
    const CK_ATTRIBUTE* found = FindFirst(attributes, count, CKA_CERTIFICATE_TYPE);
    // The -1 keeps an absent attribute apart from the value 0, which is CKC_X_509 here and CKK_RSA
    // for the key type.
    return found ? static_cast<long>(GetULong(*found)) : -1;
}

long Pkcs11Template::GetKeyType(const CK_ATTRIBUTE* attributes, CK_ULONG count)
{
    const CK_ATTRIBUTE* found = FindFirst(attributes, count, CKA_KEY_TYPE);
    return found ? static_cast<long>(GetULong(*found)) : -1;
}

unsigned Pkcs11Template::GetObjectKinds(const CK_ATTRIBUTE* attributes, CK_ULONG count)
{
    unsigned kinds = 0;
    if (attributes == nullptr)
        return kinds;
    for (CK_ULONG i = 0; i < count; ++i) {
        if (attributes[i].type != CKA_CLASS)
            continue;
        // The kind is assigned, not added to the earlier ones, so the result has one bit at most:
        // a certificate class followed by a private key class gives 2, not 3. A secret key falls
        // under the default and gives 4096.
        switch (GetULong(attributes[i])) {
        case CKO_CERTIFICATE:
            kinds = kKindCertificate;
            break;
        case CKO_PRIVATE_KEY:
            kinds = kKindPrivateKey;
            break;
        case CKO_PUBLIC_KEY:
            kinds = kKindPublicKey;
            break;
        case CKO_DATA:
            kinds = kKindData;
            break;
        default:
            kinds = kKindOther;
        }
    }
    return kinds;
}

bool Pkcs11Template::ContainsAll(const CK_ATTRIBUTE* attributes, CK_ULONG count,
                                 std::initializer_list<CK_ATTRIBUTE_TYPE> types)
{
    // Only presence counts, the values are not looked at. An empty list of types gives true even
    // for a null template; with any type listed, a null template gives false.
    for (CK_ATTRIBUTE_TYPE type : types) {
        if (FindFirst(attributes, count, type) == nullptr)
            return false;
    }
    return true;
}

} // namespace Pkcs11
} // namespace Tarnel
