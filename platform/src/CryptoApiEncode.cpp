/*
 * Turns CryptoAPI structures into DER bytes, from single values such as times and object
 * identifiers up to whole certificates. CryptEncodeObject picks an encoder by the structure type,
 * and the larger encoders build their output by joining the results of the smaller ones and
 * wrapping them with DerElementOf. Invalid input is thrown as an EncodeError at any depth and
 * becomes the last error in one place, at the public call. The encoders keep no state between
 * calls. A caller can ask for the size with a null buffer first and then call again with the
 * buffer.
 */
#include "platform/CryptoApiEncode.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "DerWriter.h"
#include "platform/FileTime.h"
#include "platform/LastError.h"
#include "platform/OidText.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace qelwin {

namespace {

struct EncodeError {
    // Goes to SetLastError unchanged, so it must be a Windows error code.
    uint32_t code;
};

// Copies bytes that the caller has already encoded, without looking inside them. An empty blob
// gives no bytes and may have a null pointer; a null pointer with a length is refused.
DerBytes Raw(const CRYPTOAPI_BLOB& blob) {
    if (blob.cbData == 0)
        return {};
    if (blob.pbData == nullptr)
        throw EncodeError{static_cast<uint32_t>(ERROR_INVALID_PARAMETER)};
    return DerBytes(blob.pbData, blob.pbData + blob.cbData);
}

// The dotted text becomes the packed DER content under tag 0x06; "1.2.840", for example, gives 06
// 03 2A 86 48. Null and unparsable text fail with the same error.
DerBytes Oid(LPCSTR text) {
    std::vector<uint8_t> content;
    if (text == nullptr || !OidTextToContent(text, content))
        throw EncodeError{CRYPT_E_OID_FORMAT};
    return DerElementOf(0x06, content.data(), content.size());
}

// Parameters must already be DER. When they are empty nothing is written for them, so a caller who
// needs an explicit NULL has to pass 05 00.
DerBytes Algorithm(const CRYPT_ALGORITHM_IDENTIFIER& algorithm) {
    return DerElementOf(0x30, Oid(algorithm.pszObjId) + Raw(algorithm.Parameters));
}

// The tag is a parameter because the same content serves the plain BIT STRING (0x03) and the
// implicitly tagged unique identifiers of a certificate (0x81, 0x82).
DerBytes BitString(uint8_t tag, const CRYPT_BIT_STRING_BLOB& bits) {
    if (bits.cUnusedBits > 7)
        throw EncodeError{static_cast<uint32_t>(ERROR_INVALID_PARAMETER)};
    // DER puts the number of unused trailing bits, 0 to 7, in one byte ahead of the data.
    DerBytes content(1, static_cast<uint8_t>(bits.cUnusedBits));
    content += Raw(CRYPTOAPI_BLOB{bits.cbData, bits.pbData});
    return DerElementOf(tag, content);
}

// CryptoAPI keeps integers least significant byte first.
DerBytes Integer(const CRYPT_INTEGER_BLOB& value) {
    DerBytes content = Raw(value);
    if (content.empty())
        throw EncodeError{static_cast<uint32_t>(ERROR_INVALID_PARAMETER)};
    // DER wants the most significant byte first, so the bytes are copied backwards: 34 12 in the
    // blob becomes 02 02 12 34. None are added or dropped, so the blob's own top byte decides the
    // sign.
    return DerElementOf(0x02, DerBytes(content.rbegin(), content.rend()));
}

// Dates from 1950 to 2049 become a UTCTime with two year digits, others a GeneralizedTime with
// four, as X.509 asks for validity dates. The end of 2049 starts with "49" under tag 0x17, and the
// start of 2050 is "20500101000000Z" under tag 0x18.
DerBytes Time(const FILETIME& time) {
    const int64_t units = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                               time.dwLowDateTime);
    // The division drops fractions of a second, which neither text form here carries.
    const time_t seconds = static_cast<time_t>((units - kFileTimeOfUnixEpoch) / kFileTimeUnitsPerSecond);
    struct tm t {};
    if (gmtime_r(&seconds, &t) == nullptr)
        throw EncodeError{static_cast<uint32_t>(ERROR_INVALID_PARAMETER)};
    const int year = t.tm_year + 1900;
    char text[32];
    if (year >= 1950 && year < 2050) {
        std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", year % 100, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        return DerElementOf(0x17, text, std::strlen(text));
    }
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", year, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return DerElementOf(0x18, text, std::strlen(text));
}

// The fields are appended in the order X.509 fixes for the signed part of a certificate;
// reordering them makes another, unreadable structure. Issuer and Subject are copied in as
// finished DER names.
DerBytes CertInfo(const CERT_INFO& info) {
    DerBytes body;
    if (info.dwVersion > 2)
        throw EncodeError{static_cast<uint32_t>(ERROR_INVALID_PARAMETER)};
    // Version 0 is the default, and DER leaves defaults out. Version 2 is written as A0 03 02 01
    // 02.
    if (info.dwVersion != 0) {
        const uint8_t version = static_cast<uint8_t>(info.dwVersion);
        body += DerElementOf(0xA0, DerElementOf(0x02, &version, 1));
    }
    body += Integer(info.SerialNumber);
    body += Algorithm(info.SignatureAlgorithm);
    body += Raw(info.Issuer);
    body += DerElementOf(0x30, Time(info.NotBefore) + Time(info.NotAfter));
    body += Raw(info.Subject);
    body += DerElementOf(0x30, Algorithm(info.SubjectPublicKeyInfo.Algorithm) +
                                   BitString(0x03, info.SubjectPublicKeyInfo.PublicKey));
    // The unique identifiers and the extensions are optional, so an absent one leaves no element
    // at all, not an empty one.
    if (info.IssuerUniqueId.cbData != 0)
        body += BitString(0x81, info.IssuerUniqueId);
    if (info.SubjectUniqueId.cbData != 0)
        body += BitString(0x82, info.SubjectUniqueId);
    if (info.cExtension != 0) {
        if (info.rgExtension == nullptr)
            throw EncodeError{static_cast<uint32_t>(ERROR_INVALID_PARAMETER)};
        DerBytes list;
        for (DWORD i = 0; i < info.cExtension; ++i) {
            const CERT_EXTENSION& extension = info.rgExtension[i];
            DerBytes item = Oid(extension.pszObjId);
            // Criticality defaults to false and is written only when true; DER allows just 0xFF
            // for true.
            if (extension.fCritical) {
                const uint8_t yes = 0xFF;
                item += DerElementOf(0x01, &yes, 1);
            }
            item += DerElementOf(0x04, Raw(extension.Value));
            list += DerElementOf(0x30, item);
        }
        // The extension tag is explicit: 0xA3 wraps a complete SEQUENCE instead of replacing its
        // tag.
        body += DerElementOf(0xA3, DerElementOf(0x30, list));
    }
    return DerElementOf(0x30, body);
}

// ToBeSigned goes in byte for byte, because the signature was made over exactly those bytes. It
// has to be encoded beforehand, for instance with X509_CERT_TO_BE_SIGNED.
DerBytes SignedContent(const CERT_SIGNED_CONTENT_INFO& info) {
    const DerBytes body = Raw(info.ToBeSigned);
    if (body.empty())
        throw EncodeError{static_cast<uint32_t>(ERROR_INVALID_PARAMETER)};
    return DerElementOf(0x30, body + Algorithm(info.SignatureAlgorithm) + BitString(0x03, info.Signature));
}

// Each value must be a complete DER element. No values at all is valid and gives 30 00.
DerBytes SequenceOfAny(const CRYPT_SEQUENCE_OF_ANY& sequence) {
    if (sequence.cValue != 0 && sequence.rgValue == nullptr)
        throw EncodeError{static_cast<uint32_t>(ERROR_INVALID_PARAMETER)};
    DerBytes content;
    for (DWORD i = 0; i < sequence.cValue; ++i)
        content += Raw(sequence.rgValue[i]);
    return DerElementOf(0x30, content);
}

DerBytes SmallInteger(int value) {
    DerBytes content;
    uint32_t bits = static_cast<uint32_t>(value);
    // Inserting each low byte at the front leaves the four bytes most significant first.
    for (int i = 0; i < 4; ++i, bits >>= 8)
        content.insert(content.begin(), static_cast<uint8_t>(bits));
    // The shortest two's-complement form.
    while (content.size() > 1 && ((content[0] == 0x00 && (content[1] & 0x80) == 0) ||
                                  (content[0] == 0xFF && (content[1] & 0x80) != 0)))
        content.erase(content.begin());
    return DerElementOf(0x02, content);
}

// The text is read up to its first zero unit and cbData isn't consulted, so the caller must
// terminate it. A null pointer counts as empty text.
DerBytes UnicodeNameValue(const CERT_NAME_VALUE& value) {
    const auto* text = reinterpret_cast<const char16_t*>(value.Value.pbData);
    std::u16string wide;
    if (text != nullptr)
        for (; *text != 0; ++text)
            wide.push_back(*text);
    if (value.dwValueType == CERT_RDN_IA5_STRING) {
        std::string ascii;
        for (char16_t c : wide) {
            // IA5 is 7-bit, so the first character above 0x7F fails the whole value; nothing is
            // replaced.
            if (c > 0x7F)
                throw EncodeError{0x80092020 /* CRYPT_E_INVALID_IA5_STRING */};
            ascii.push_back(static_cast<char>(c));
        }
        return DerElementOf(0x16, ascii.data(), ascii.size());
    }
    if (value.dwValueType != CERT_RDN_UTF8_STRING)
        throw EncodeError{static_cast<uint32_t>(ERROR_INVALID_PARAMETER)};
    // Text that either conversion step can't handle is an error, with no partial output.
    const auto converted = Utf16ToWide(wide);
    const auto utf8 = converted ? WideToUtf8(*converted) : std::nullopt;
    if (!utf8)
        throw EncodeError{static_cast<uint32_t>(ERROR_INVALID_PARAMETER)};
    return DerElementOf(0x0C, utf8->data(), utf8->size());
}

// The values are finished DER elements, placed in the SET in the caller's order.
DerBytes Attribute(const CRYPT_ATTRIBUTE& attribute) {
    if (attribute.cValue != 0 && attribute.rgValue == nullptr)
        throw EncodeError{static_cast<uint32_t>(ERROR_INVALID_PARAMETER)};
    DerBytes values;
    for (DWORD i = 0; i < attribute.cValue; ++i)
        values += Raw(attribute.rgValue[i]);
    return DerElementOf(0x30, Oid(attribute.pszObjId) + DerElementOf(0x31, values));
}

bool IsNamedType(LPCSTR structType, const char* name) {
    // A structure type is either a small number cast to a pointer or a real string. Values up to
    // 0xFFFF are numbers, and strcmp would read an invalid address for them.
    return reinterpret_cast<uintptr_t>(structType) > 0xFFFF && std::strcmp(structType, name) == 0;
}

} // namespace

// structType alone decides how structInfo is cast, so the two must match; nothing here can check
// that.
BOOL CryptEncodeObject(DWORD encoding, LPCSTR structType, const void* structInfo, BYTE* encoded,
                       DWORD* encodedLength) {
    if ((encoding & X509_ASN_ENCODING) == 0 || structType == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (structInfo == nullptr || encodedLength == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DerBytes der;
    try {
        if (structType == X509_CERT)
            der = SignedContent(*static_cast<const CERT_SIGNED_CONTENT_INFO*>(structInfo));
        else if (structType == X509_CERT_TO_BE_SIGNED)
            der = CertInfo(*static_cast<const CERT_INFO*>(structInfo));
        else if (structType == X509_SEQUENCE_OF_ANY)
            der = SequenceOfAny(*static_cast<const CRYPT_SEQUENCE_OF_ANY*>(structInfo));
        else if (structType == X509_OCTET_STRING)
            der = DerElementOf(0x04, Raw(*static_cast<const CRYPT_DATA_BLOB*>(structInfo)));
        else if (structType == X509_INTEGER)
            der = SmallInteger(*static_cast<const int*>(structInfo));
        else if (structType == X509_OBJECT_IDENTIFIER)
            der = Oid(*static_cast<const LPSTR*>(structInfo));
        else if (structType == X509_UNICODE_NAME_VALUE)
            der = UnicodeNameValue(*static_cast<const CERT_NAME_VALUE*>(structInfo));
        else if (structType == PKCS_UTC_TIME || IsNamedType(structType, "1.2.840.113549.1.9.5"))
            der = Time(*static_cast<const FILETIME*>(structInfo));
        else if (structType == PKCS_ATTRIBUTE)
            der = Attribute(*static_cast<const CRYPT_ATTRIBUTE*>(structInfo));
        else
            throw EncodeError{static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)};
    } catch (const EncodeError& error) {
        SetLastError(error.code);
        return 0;
    }
    // The capacity has to be read before the same variable receives the needed size. That size is
    // stored even when the buffer is too small, so the caller can allocate it and retry.
    const DWORD available = *encodedLength;
    *encodedLength = static_cast<DWORD>(der.size());
    if (encoded == nullptr)
        return 1;
    if (available < der.size()) {
        SetLastError(ERROR_MORE_DATA);
        return 0;
    }
    std::memcpy(encoded, der.data(), der.size());
    return 1;
}

} // namespace qelwin
