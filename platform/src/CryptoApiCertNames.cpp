/*
 * Turns certificate names into text for the CryptoAPI name functions. A name blob is decoded into
 * CERT_NAME_INFO, its attribute values are converted to UTF-8 by their string type, and the pieces
 * are joined or a single attribute is picked. The exported functions share this path and differ in
 * what they ask for and in the last step, which writes bytes or 16-bit units into the caller's
 * buffer. Input that cannot be decoded becomes an empty text, not an error return.
 */
#include "platform/CryptoApiCertNames.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/CryptoApiDecode.h"
#include "platform/CryptoApiOid.h"
#include "platform/LastError.h"
#include "platform/TextConv.h"

namespace qelwin {

namespace {

std::vector<uint64_t> Decoded(LPCSTR type, const BYTE* data, DWORD length) {
    return CryptDecodeObjectToBuffer(type, data, length);
}

// Joins byte pairs with the low byte first and drops an odd last byte. Text that cannot be
// converted from UTF-16 gives an empty string.
std::string Utf16LeText(const BYTE* data, size_t bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes; i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    auto wide = Utf16ToWide(text);
    return wide ? WideToUtf8Lossy(*wide) : std::string();
}

std::string HexText(const BYTE* data, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

// The type decides how the bytes are read, and the result is UTF-8. An empty value gives an empty
// text whatever its type.
std::string ValueText(DWORD type, const CERT_RDN_VALUE_BLOB& value) {
    const BYTE* data = value.pbData;
    const size_t size = value.cbData;
    if (size == 0 || data == nullptr)
        return {};
    switch (type) {
    case CERT_RDN_BMP_STRING:
    // Values of the UTF-8 type are also read as 16-bit units here, just like BMP strings.
    case CERT_RDN_UTF8_STRING: return Utf16LeText(data, size);
    case CERT_RDN_UNIVERSAL_STRING: {
        std::wstring wide;
        // Four bytes, lowest first, make one character; one to three bytes left over are dropped.
        for (size_t i = 0; i + 3 < size; i += 4)
            wide += static_cast<wchar_t>(data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) | (data[i + 3] << 24));
        return WideToUtf8Lossy(wide);
    }
    case CERT_RDN_NUMERIC_STRING:
    case CERT_RDN_PRINTABLE_STRING:
    case CERT_RDN_IA5_STRING:
    case CERT_RDN_VISIBLE_STRING:
    case CERT_RDN_TELETEX_STRING:
    case CERT_RDN_VIDEOTEX_STRING:
    case CERT_RDN_GRAPHIC_STRING:
    case CERT_RDN_GENERAL_STRING: {
        std::string text(reinterpret_cast<const char*>(data), size);
        // Eight-bit strings that are no UTF-8 are read as Latin-1.
        if (!Utf8ToWide(text))
            text = ConvertEncoding(text, "ISO-8859-1", "UTF-8").value_or(std::string());
        return text;
    }
    // Types that hold no known text, encoded blobs among them, are shown as hex digits.
    default: return HexText(data, size);
    }
}

// Unquoted, these values would be misread: an empty value or outer spaces would be lost, and the
// listed characters separate or introduce parts of a name.
bool NeedsQuotes(const std::string& value) {
    if (value.empty() || value.front() == ' ' || value.back() == ' ')
        return true;
    return value.find_first_of(",+=\"\n\r<>#;") != std::string::npos;
}

// Quotes inside are doubled: the value a"b becomes "a""b" with the outer quotes.
std::string Quoted(const std::string& value) {
    if (!NeedsQuotes(value))
        return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Gives the registered short name of an attribute type. A type with no such name falls back to its
// number with a prefix, for example OID.1.2.3.
std::string KeyOf(const char* oid, bool oidForm) {
    if (!oidForm)
        if (const CRYPT_OID_INFO* info = CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, oid, CRYPT_RDN_ATTR_OID_GROUP_ID)) {
            std::string key;
            for (const WCHAR* p = info->pwszName; *p != 0; ++p)
                key += static_cast<char>(*p);
            return key;
        }
    return std::string("OID.") + oid;
}

// The result points into the buffer, so the buffer must outlive it. An empty buffer, the sign of a
// failed decoding, gives null.
const CERT_NAME_INFO* NameInfo(const std::vector<uint64_t>& buffer) {
    return buffer.empty() ? nullptr : reinterpret_cast<const CERT_NAME_INFO*>(buffer.data());
}

std::string NameText(const CERT_NAME_BLOB* name, DWORD strType) {
    if (name == nullptr)
        return {};
    const std::vector<uint64_t> buffer = Decoded(X509_NAME, name->pbData, name->cbData);
    const CERT_NAME_INFO* info = NameInfo(buffer);
    if (info == nullptr)
        return {};
    // The low byte of strType selects the form and the bits above it are flags, of which only the
    // reversing one is read.
    const DWORD form = strType & 0xFF;
    const bool reverse = (strType & CERT_NAME_STR_REVERSE_FLAG) != 0;
    std::string out;
    for (DWORD k = 0; k < info->cRDN; ++k) {
        // With three RDNs and the flag set, k = 0, 1, 2 takes the entries 2, 1, 0. Attributes
        // within one RDN keep their order.
        const CERT_RDN& rdn = info->rgRDN[reverse ? info->cRDN - 1 - k : k];
        if (k != 0)
            out += ", ";
        for (DWORD a = 0; a < rdn.cRDNAttr; ++a) {
            const CERT_RDN_ATTR& attr = rdn.rgRDNAttr[a];
            if (a != 0)
                out += " + ";
            const std::string value = ValueText(attr.dwValueType, attr.Value);
            // The simple form has values only, without keys or quotes.
            if (form == CERT_SIMPLE_NAME_STR) {
                out += value;
                continue;
            }
            std::string key = KeyOf(attr.pszObjId, form == CERT_OID_NAME_STR);
            if (form == CERT_OID_NAME_STR)
                key = attr.pszObjId;
            // An encoded blob is written as # and hex digits without quotes. A text value that
            // contains # is quoted, so the two cannot be confused.
            out += key + "=" +
                   (attr.dwValueType == CERT_RDN_ENCODED_BLOB ? "#" + HexText(attr.Value.pbData, attr.Value.cbData)
                                                              : Quoted(value));
        }
    }
    return out;
}

// The first attribute of the OID in the name.
std::string AttributeOf(const CERT_NAME_BLOB& name, const char* oid) {
    const std::vector<uint64_t> buffer = Decoded(X509_NAME, name.pbData, name.cbData);
    const CERT_NAME_INFO* info = NameInfo(buffer);
    for (DWORD k = 0; info != nullptr && k < info->cRDN; ++k)
        for (DWORD a = 0; a < info->rgRDN[k].cRDNAttr; ++a) {
            const CERT_RDN_ATTR& attr = info->rgRDN[k].rgRDNAttr[a];
            // The search ends at the first match even when its text is empty; later attributes of
            // the same OID are not tried.
            if (std::strcmp(attr.pszObjId, oid) == 0)
                return ValueText(attr.dwValueType, attr.Value);
        }
    return {};
}

// Tries the current alternative-name extension before the older one. An extension that is absent,
// cannot be decoded or holds no mail address passes the search on to the next.
std::string FirstRfc822AltName(const CERT_INFO& info, bool issuer) {
    for (const char* oid : issuer ? std::vector<const char*>{"2.5.29.18", "2.5.29.8"}
                                  : std::vector<const char*>{szOID_SUBJECT_ALT_NAME2, szOID_SUBJECT_ALT_NAME}) {
        const CERT_EXTENSION* ext = CertFindExtension(oid, info.cExtension, info.rgExtension);
        if (ext == nullptr)
            continue;
        const std::vector<uint64_t> buffer = Decoded(X509_ALTERNATE_NAME, ext->Value.pbData, ext->Value.cbData);
        if (buffer.empty())
            continue;
        const auto* names = reinterpret_cast<const CERT_ALT_NAME_INFO*>(buffer.data());
        for (DWORD i = 0; i < names->cAltEntry; ++i)
            if (names->rgAltEntry[i].dwAltNameChoice == CERT_ALT_NAME_RFC822_NAME) {
                std::u16string text;
                for (const WCHAR* p = names->rgAltEntry[i].pwszRfc822Name; *p != 0; ++p)
                    text += *p;
                auto wide = Utf16ToWide(text);
                return wide ? WideToUtf8Lossy(*wide) : std::string();
            }
    }
    return {};
}

// The issuer flag switches the name and the alternative-name extension together. An unknown type
// gives an empty text.
std::string NameStringOf(PCCERT_CONTEXT context, DWORD type, DWORD flags, const void* typePara) {
    if (context == nullptr || context->pCertInfo == nullptr)
        return {};
    const CERT_INFO& info = *context->pCertInfo;
    const bool issuer = (flags & CERT_NAME_ISSUER_FLAG) != 0;
    const CERT_NAME_BLOB& name = issuer ? info.Issuer : info.Subject;
    switch (type) {
    // An address in the alternative name is preferred; the e-mail attribute of the name is the
    // fallback.
    case CERT_NAME_EMAIL_TYPE: {
        std::string mail = FirstRfc822AltName(info, issuer);
        return mail.empty() ? AttributeOf(name, "1.2.840.113549.1.9.1") : mail;
    }
    case CERT_NAME_RDN_TYPE:
        // What typePara points to depends on the type: a DWORD with the string form here, an OID
        // string for CERT_NAME_ATTR_TYPE.
        return NameText(&name, typePara ? *static_cast<const DWORD*>(typePara) : CERT_SIMPLE_NAME_STR);
    case CERT_NAME_ATTR_TYPE: return typePara ? AttributeOf(name, static_cast<const char*>(typePara)) : std::string();
    case CERT_NAME_SIMPLE_DISPLAY_TYPE:
    case CERT_NAME_FRIENDLY_DISPLAY_TYPE:
        // The order is the preference: common name, organizational unit, organization, e-mail. The
        // first that is not empty is taken, and a mail address from the alternative name is the
        // last resort.
        for (const char* oid : {"2.5.4.3", "2.5.4.11", "2.5.4.10", "1.2.840.113549.1.9.1"}) {
            std::string value = AttributeOf(name, oid);
            if (!value.empty())
                return value;
        }
        return FirstRfc822AltName(info, issuer);
    default: return {};
    }
}

// The count returned includes the terminator. Without a buffer it is the size needed; with one it
// is what was written, cut to fit and always terminated. "abc" needs 4, and with an outLength of 3
// the caller gets "ab" and the result 3.
DWORD Deliver(const std::string& text, char* out, DWORD outLength) {
    if (out == nullptr || outLength == 0)
        return static_cast<DWORD>(text.size() + 1);
    const size_t copy = std::min<size_t>(text.size(), outLength - 1);
    std::memcpy(out, text.data(), copy);
    out[copy] = '\0';
    return static_cast<DWORD>(copy + 1);
}

// Lengths count 16-bit units, not bytes, so a character outside the BMP takes two. The conversion
// comes first because the size needed is that of the UTF-16 text.
DWORD DeliverWide(const std::string& text, WCHAR* out, DWORD outLength) {
    const std::u16string wide = WideToUtf16(Utf8ToWideLossy(text)).value_or(std::u16string());
    if (out == nullptr || outLength == 0)
        return static_cast<DWORD>(wide.size() + 1);
    const size_t copy = std::min<size_t>(wide.size(), outLength - 1);
    std::memcpy(out, wide.data(), copy * sizeof(WCHAR));
    out[copy] = 0;
    return static_cast<DWORD>(copy + 1);
}

} // namespace

// A null value is treated as empty text, so the result is 1 for the terminator alone.
DWORD CertRDNValueToStrA(DWORD valueType, const CERT_RDN_VALUE_BLOB* value, char* text, DWORD textLength) {
    return Deliver(value ? ValueText(valueType, *value) : std::string(), text, textLength);
}

DWORD CertNameToStrA(DWORD, const CERT_NAME_BLOB* name, DWORD strType, char* text, DWORD textLength) {
    return Deliver(NameText(name, strType), text, textLength);
}

// Formatted in UTF-8 by the same code as the narrow variant and converted only on delivery, so
// both give the same text.
DWORD CertNameToStrW(DWORD, const CERT_NAME_BLOB* name, DWORD strType, WCHAR* text, DWORD textLength) {
    return DeliverWide(NameText(name, strType), text, textLength);
}

DWORD CertGetNameStringA(PCCERT_CONTEXT context, DWORD type, DWORD flags, const void* typePara, char* text,
                         DWORD textLength) {
    return Deliver(NameStringOf(context, type, flags, typePara), text, textLength);
}

// When no name is found the result is 1 and the text is empty, so callers have to compare with 1,
// not 0.
DWORD CertGetNameStringW(PCCERT_CONTEXT context, DWORD type, DWORD flags, const void* typePara, WCHAR* text,
                         DWORD textLength) {
    return DeliverWide(NameStringOf(context, type, flags, typePara), text, textLength);
}

} // namespace qelwin
