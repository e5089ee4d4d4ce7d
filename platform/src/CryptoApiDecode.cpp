/*
 * Turns DER-encoded X.509 structures into the C structures of the Windows CryptDecodeObject call.
 * Decode picks a decoder by structure number or OID; the decoder reads the elements in order,
 * places its structure in a DecodeArena and adds the arrays, text and blobs it points to.
 * Positions in the arena are offsets, so they stay usable while more is added. Malformed input
 * surfaces as a DecodeError, which CryptDecodeObject turns into the last error and a zero return;
 * otherwise the arena is delivered to the caller's buffer.
 */
#include "platform/CryptoApiDecode.h"

#include <cstring>
#include <iterator>
#include <ctime>
#include <optional>
#include <string>

#include "DecodeArena.h"
#include "DecodeParts.h"
#include "DerReader.h"
#include "platform/FileTime.h"
#include "platform/LastError.h"
#include "platform/OidText.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace qelwin {

namespace {

// Writes the low byte of each unit first, whatever the byte order of the machine: U+20AC becomes
// AC 20. No terminator is added.
std::string Utf16Le(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// The value of a name attribute: its type and its bytes as Windows gives them.
DWORD NameValue(const DerElement& value, std::string& bytes, size_t& zeros) {
    const char* data = reinterpret_cast<const char*>(value.content);
    const size_t length = value.contentLength;
    // The size of one character of the result, which DecodeNameValueAt hands to SetBlob: 1 for the
    // byte strings, 2 for UTF-16, 4 for UniversalString and 0 for a raw element.
    zeros = 1;
    switch (value.tag) {
    case 0x04: bytes.assign(data, length); return CERT_RDN_OCTET_STRING;
    case 0x12: bytes.assign(data, length); return CERT_RDN_NUMERIC_STRING;
    case 0x13: bytes.assign(data, length); return CERT_RDN_PRINTABLE_STRING;
    case 0x14: bytes.assign(data, length); return CERT_RDN_TELETEX_STRING;
    case 0x15: bytes.assign(data, length); return CERT_RDN_VIDEOTEX_STRING;
    case 0x16: bytes.assign(data, length); return CERT_RDN_IA5_STRING;
    case 0x19: bytes.assign(data, length); return CERT_RDN_GRAPHIC_STRING;
    case 0x1A: bytes.assign(data, length); return CERT_RDN_VISIBLE_STRING;
    case 0x1B: bytes.assign(data, length); return CERT_RDN_GENERAL_STRING;
    // A UTF8String is reported as UTF-16 text although its type stays CERT_RDN_UTF8_STRING: the
    // bytes C3 A9 become U+00E9 and are stored as E9 00. Text that does not convert fails the
    // decode.
    case 0x0C: {
        auto wide = Utf8ToWide(std::string(data, length));
        auto utf16 = wide ? WideToUtf16(*wide) : std::nullopt;
        if (!utf16)
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        bytes = Utf16Le(*utf16);
        zeros = 2;
        return CERT_RDN_UTF8_STRING;
    }
    // BMPString holds big-endian units, so each pair is swapped: 01 41 becomes 41 01. An odd
    // length would make data[i + 1] read past the end and is refused first.
    case 0x1E:
        if (length % 2 != 0)
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        bytes.clear();
        for (size_t i = 0; i < length; i += 2) {
            bytes += data[i + 1];
            bytes += data[i];
        }
        zeros = 2;
        return CERT_RDN_BMP_STRING;
    // The same for four-byte units: k runs 3, 2, 1, 0, so 00 00 01 41 becomes 41 01 00 00.
    case 0x1C:
        if (length % 4 != 0)
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        bytes.clear();
        for (size_t i = 0; i < length; i += 4)
            for (size_t k = 4; k-- > 0;)
                bytes += data[i + k];
        zeros = 4;
        return CERT_RDN_UNIVERSAL_STRING;
    // For a tag without a string type the whole element is kept, header included, since the tag
    // would otherwise be lost: 30 03 02 01 05 stays five bytes.
    default:
        bytes.assign(reinterpret_cast<const char*>(value.start), value.totalLength);
        zeros = 0;
        return CERT_RDN_ENCODED_BLOB;
    }
}

// Fills the CERT_NAME_VALUE at offset `at`, which the caller has already placed.
void DecodeNameValueAt(DecodeArena& arena, size_t at, const DerElement& value) {
    std::string bytes;
    size_t zeros = 0;
    const DWORD type = NameValue(value, bytes, zeros);
    arena.Set<DWORD>(at + offsetof(CERT_NAME_VALUE, dwValueType), type);
    SetBlob(arena, at + offsetof(CERT_NAME_VALUE, Value), bytes.data(), bytes.size(), zeros);
}

// Elements are collected before anything is written for them, because the count is needed to place
// an array in one piece. The same two steps are repeated for the attributes of each RDN.
void DecodeName(DecodeArena& arena, const uint8_t* data, size_t length) {
    const DerElement name = Whole(data, length, 0x30);
    const size_t info = arena.Place<CERT_NAME_INFO>();
    std::vector<DerElement> rdns;
    DerReader reader(name.content, name.contentLength);
    while (!reader.AtEnd())
        rdns.push_back(Take(reader, 0x31));
    arena.Set<DWORD>(info + offsetof(CERT_NAME_INFO, cRDN), static_cast<DWORD>(rdns.size()));
    // An empty name is valid and gives a count of zero with no array.
    if (rdns.empty())
        return;
    const size_t rdnArray = arena.Place<CERT_RDN>(rdns.size());
    arena.Point(info + offsetof(CERT_NAME_INFO, rgRDN), rdnArray);
    for (size_t r = 0; r < rdns.size(); ++r) {
        std::vector<DerElement> attrs;
        DerReader set(rdns[r].content, rdns[r].contentLength);
        while (!set.AtEnd())
            attrs.push_back(Take(set, 0x30));
        // An offset into the array placed above; it is computed afresh for each entry and survives
        // the Place and OidText calls that follow.
        const size_t rdn = rdnArray + r * sizeof(CERT_RDN);
        arena.Set<DWORD>(rdn + offsetof(CERT_RDN, cRDNAttr), static_cast<DWORD>(attrs.size()));
        if (attrs.empty())
            continue;
        const size_t attrArray = arena.Place<CERT_RDN_ATTR>(attrs.size());
        arena.Point(rdn + offsetof(CERT_RDN, rgRDNAttr), attrArray);
        for (size_t a = 0; a < attrs.size(); ++a) {
            DerReader fields(attrs[a].content, attrs[a].contentLength);
            const DerElement oid = Take(fields, 0x06);
            DerElement value;
            // Exactly one value must follow the OID. Its tag is left open, as NameValue has a
            // fallback for tags it does not know.
            if (!fields.Next(value) || !fields.AtEnd())
                FailDecode(CRYPT_E_ASN1_CORRUPT);
            const size_t attr = attrArray + a * sizeof(CERT_RDN_ATTR);
            arena.Point(attr + offsetof(CERT_RDN_ATTR, pszObjId), OidText(arena, oid));
            // Works because dwValueType and Value lie in CERT_RDN_ATTR just as they do in
            // CERT_NAME_VALUE, so the tail of the attribute can be filled as one.
            DecodeNameValueAt(arena, attr + offsetof(CERT_RDN_ATTR, dwValueType), value);
        }
    }
}

// Copies IA5 text into the arena as zero-terminated UTF-16 and returns its position. "ab" takes
// three units, six bytes. IA5 is a 7-bit set, so a byte of 0x80 or more is an error.
size_t WideText(DecodeArena& arena, const DerElement& ia5) {
    std::u16string text;
    for (size_t i = 0; i < ia5.contentLength; ++i) {
        if (ia5.content[i] >= 0x80)
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        text += static_cast<char16_t>(ia5.content[i]);
    }
    text += u'\0';
    return arena.Copy(text.data(), text.size() * sizeof(char16_t));
}

// One GeneralName into the entry at `entry`.
void DecodeAltEntry(DecodeArena& arena, size_t entry, const DerElement& name) {
    const size_t choiceField = entry + offsetof(CERT_ALT_NAME_ENTRY, dwAltNameChoice);
    // The alternatives share one union, so the offset of pOtherName serves for whichever of them
    // is written.
    const size_t unionField = entry + offsetof(CERT_ALT_NAME_ENTRY, pOtherName);
    // The low five bits carry the GeneralName number and the top two the class, which must be
    // context-specific. Tag 0x82 gives number 2, whereas 0x30 has the wrong class and fails.
    const uint8_t number = name.tag & 0x1F;
    if ((name.tag & 0xC0) != 0x80 || number > 8)
        FailDecode(CRYPT_E_ASN1_BADTAG);
    // The Windows constants are one above the ASN.1 numbers: a DNS name is [2] and
    // CERT_ALT_NAME_DNS_NAME is 3.
    arena.Set<DWORD>(choiceField, number + 1u);
    switch (number) {
    case 0: {
        if (name.tag != 0xA0)
            FailDecode(CRYPT_E_ASN1_BADTAG);
        DerReader fields(name.content, name.contentLength);
        const DerElement oid = Take(fields, 0x06);
        const DerElement wrapped = Take(fields, 0xA0);
        if (!fields.AtEnd())
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        DerElement value;
        // The value sits inside an explicit [0] wrapper. The wrapper is dropped and the element
        // within is kept with its header, so its type can still be read.
        if (!ReadWholeElement(wrapped.content, wrapped.contentLength, value))
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        const size_t other = arena.Place<CERT_OTHER_NAME>();
        arena.Point(unionField, other);
        arena.Point(other + offsetof(CERT_OTHER_NAME, pszObjId), OidText(arena, oid));
        SetBlob(arena, other + offsetof(CERT_OTHER_NAME, Value), value.start, value.totalLength);
        break;
    }
    // Mail address, DNS name and URI are all IA5 text under an implicit tag. Bit 0x20 marks a
    // constructed encoding, which is refused because the content would then be nested elements and
    // not characters.
    case 1:
    case 2:
    case 6:
        if (name.tag & 0x20)
            FailDecode(CRYPT_E_ASN1_BADTAG);
        arena.Point(unionField, WideText(arena, name));
        break;
    // A directory name is explicitly tagged, so the Name is a full SEQUENCE inside. It is stored
    // encoded, in the form that DecodeName takes.
    case 4: {
        if (name.tag != 0xA4)
            FailDecode(CRYPT_E_ASN1_BADTAG);
        const DerElement inner = Whole(name.content, name.contentLength, 0x30);
        SetBlob(arena, unionField, inner.start, inner.totalLength);
        break;
    }
    case 7:
        SetBlob(arena, unionField, name.content, name.contentLength);
        break;
    // The tag is implicit, so the content is the body of an OID without a header of its own and is
    // converted directly to dotted text.
    case 8: {
        std::string text;
        if (!OidContentToText(name.content, name.contentLength, ".", text))
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        arena.Point(unionField, arena.CopyText(text));
        break;
    }
    default: // X.400 addresses and EDI party names: the choice only
        break;
    }
}

// Writes to a CERT_ALT_NAME_INFO that is already placed, which may be the top structure or a
// member of another one. The outer tag of names is not examined: it is 0x30 for the extension and
// 0xA1 within an authority key identifier.
void DecodeAltNamesAt(DecodeArena& arena, size_t info, const DerElement& names) {
    std::vector<DerElement> entries;
    DerReader reader(names.content, names.contentLength);
    while (!reader.AtEnd()) {
        DerElement e;
        if (!reader.Next(e))
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        entries.push_back(e);
    }
    arena.Set<DWORD>(info + offsetof(CERT_ALT_NAME_INFO, cAltEntry), static_cast<DWORD>(entries.size()));
    if (entries.empty())
        return;
    const size_t array = arena.Place<CERT_ALT_NAME_ENTRY>(entries.size());
    arena.Point(info + offsetof(CERT_ALT_NAME_INFO, rgAltEntry), array);
    for (size_t i = 0; i < entries.size(); ++i)
        DecodeAltEntry(arena, array + i * sizeof(CERT_ALT_NAME_ENTRY), entries[i]);
}

void DecodeAuthorityKeyId(DecodeArena& arena, const uint8_t* data, size_t length) {
    const DerElement seq = Whole(data, length, 0x30);
    const size_t info = arena.Place<CERT_AUTHORITY_KEY_ID2_INFO>();
    DerReader fields(seq.content, seq.contentLength);
    DerElement e;
    // Each of the three fields is optional, but their order is fixed. With the serial number ahead
    // of the key identifier, the latter is still unread at the end and the AtEnd test fails the
    // decode.
    if (fields.NextIf(0x80, e))
        SetBlob(arena, info + offsetof(CERT_AUTHORITY_KEY_ID2_INFO, KeyId), e.content, e.contentLength);
    if (fields.NextIf(0xA1, e))
        DecodeAltNamesAt(arena, info + offsetof(CERT_AUTHORITY_KEY_ID2_INFO, AuthorityCertIssuer), e);
    if (fields.NextIf(0x82, e)) {
        // CryptoAPI keeps integers with the lowest byte first, so the DER bytes 01 02 03 are
        // stored as 03 02 01.
        const std::string serial = Reversed(e.content, e.contentLength);
        SetBlob(arena, info + offsetof(CERT_AUTHORITY_KEY_ID2_INFO, AuthorityCertSerialNumber), serial.data(),
                serial.size());
    }
    if (!fields.AtEnd())
        FailDecode(CRYPT_E_ASN1_CORRUPT);
}

// Reads exactly count bytes, so the caller must have checked that they exist. The callers ask for
// at most four digits, which cannot overflow an int.
int Digits(const uint8_t* p, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// UTCTime (YYMMDDHHMM[SS]Z) or GeneralizedTime (YYYYMMDDHHMMSS[.fff]Z) into
// the FILETIME at `out`.
void DecodeTimeAt(DecodeArena& arena, size_t out, const DerElement& t, bool choice) {
    // UTCTime is accepted in any case, GeneralizedTime only if choice is set. That is the
    // difference between structure types 17 and 30.
    if (t.tag != 0x17 && !(choice && t.tag == 0x18))
        FailDecode(CRYPT_E_ASN1_BADTAG);
    const uint8_t* p = t.content;
    size_t n = t.contentLength;
    // Only times in UTC are taken; one with an offset such as +0100 does not end in Z. The length
    // is tested first, so p[n - 1] is not read for empty content. From here on n no longer counts
    // the Z.
    if (n == 0 || p[n - 1] != 'Z')
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    --n;
    SystemTime st{};
    size_t pos;
    if (t.tag == 0x17) {
        // Ten digits are a time without seconds, twelve one with them.
        if (n != 10 && n != 12)
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        const int yy = Digits(p, 2);
        // Two-digit years cover 1950 to 2049: 49 becomes 2049 and 50 becomes 1950.
        st.year = static_cast<uint16_t>(yy < 50 ? 2000 + yy : 1900 + yy);
        pos = 2;
    } else {
        // Fourteen digits take in the seconds, so a GeneralizedTime cannot leave them out here.
        if (n < 14)
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        st.year = static_cast<uint16_t>(Digits(p, 4));
        pos = 4;
    }
    st.month = static_cast<uint16_t>(Digits(p + pos, 2));
    st.day = static_cast<uint16_t>(Digits(p + pos + 2, 2));
    st.hour = static_cast<uint16_t>(Digits(p + pos + 4, 2));
    st.minute = static_cast<uint16_t>(Digits(p + pos + 6, 2));
    pos += 8;
    // A ten-digit UTCTime has pos = 10 = n at this point, so the seconds stay zero.
    if (pos + 2 <= n) {
        st.second = static_cast<uint16_t>(Digits(p + pos, 2));
        pos += 2;
    }
    if (pos < n) {
        // What may remain is a dot with one to three digits, hence 2 to 4 characters. A lone dot
        // fails.
        if (t.tag != 0x18 || p[pos] != '.' || n - pos < 2 || n - pos > 4)
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        const int places = static_cast<int>(n - pos - 1);
        int fraction = Digits(p + pos + 1, places);
        // Scales the fraction to milliseconds: ".5" has one place, so 5 grows to 50 and then to
        // 500.
        for (int i = places; i < 3; ++i)
            fraction *= 10;
        st.milliseconds = static_cast<uint16_t>(fraction);
    }
    uint64_t fileTime = 0;
    // Digits has checked characters and not ranges, so a month of 13 gets as far as this; a false
    // result here fails the decode.
    if (!SystemTimeToFileTime(st, fileTime))
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    // FILETIME holds the low 32 bits first and then the high 32.
    arena.Set<FILETIME>(out, FILETIME{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)});
}

void DecodeTime(DecodeArena& arena, const uint8_t* data, size_t length, bool choice) {
    DerElement t;
    // Fewer than two bytes cannot hold even a tag and a length, which is reported as the end of
    // data instead of corruption.
    if (!ReadWholeElement(data, length, t))
        FailDecode(length < 2 ? CRYPT_E_ASN1_EOD : CRYPT_E_ASN1_CORRUPT);
    DecodeTimeAt(arena, arena.Place<FILETIME>(), t, choice);
}

void DecodeBitStringAt(DecodeArena& arena, size_t at, const DerElement& bits) {
    // The first content octet counts the unused bits of the last byte and must be 0 to 7. Content
    // 04 F0 gives the single data byte F0 with cUnusedBits 4; empty content lacks the count and is
    // refused before it is read.
    if (bits.contentLength == 0 || bits.content[0] > 7)
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    SetBlob(arena, at + offsetof(CRYPT_BIT_STRING_BLOB, cbData), bits.content + 1, bits.contentLength - 1);
    arena.Set<DWORD>(at + offsetof(CRYPT_BIT_STRING_BLOB, cUnusedBits), bits.content[0]);
}

// A TBSCertificate into CERT_INFO.
void DecodeCertInfo(DecodeArena& arena, const uint8_t* data, size_t length) {
    // The fields are read in the order of the standard, and the reader only moves forward, so the
    // statements below cannot be rearranged.
    const DerElement tbs = Whole(data, length, 0x30);
    const size_t info = arena.Place<CERT_INFO>();
    DerReader fields(tbs.content, tbs.contentLength);
    DerElement e;
    // The version is explicitly tagged and may be absent, which means version 1. The number stored
    // is one below the version, so a version 3 certificate carries 2, the highest accepted.
    if (fields.NextIf(0xA0, e)) {
        const DerElement version = Whole(e.content, e.contentLength, 0x02);
        if (version.contentLength != 1 || version.content[0] > 2)
            FailDecode(CRYPT_E_ASN1_CORRUPT);
        arena.Set<DWORD>(info + offsetof(CERT_INFO, dwVersion), version.content[0]);
    }
    e = Take(fields, 0x02);
    if (e.contentLength == 0)
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    // Stored lowest byte first, as in DecodeAuthorityKeyId, so the two serial numbers can be
    // compared byte by byte.
    const std::string serial = Reversed(e.content, e.contentLength);
    SetBlob(arena, info + offsetof(CERT_INFO, SerialNumber), serial.data(), serial.size());
    DecodeAlgorithmAt(arena, info + offsetof(CERT_INFO, SignatureAlgorithm), Take(fields, 0x30));
    e = Take(fields, 0x30);
    // Issuer, like the subject below, is stored as the complete encoded Name; a caller gets at its
    // parts by decoding the blob as structure type 7.
    SetBlob(arena, info + offsetof(CERT_INFO, Issuer), e.start, e.totalLength);
    const DerElement validity = Take(fields, 0x30);
    DerReader times(validity.content, validity.contentLength);
    DerElement t;
    if (!times.Next(t))
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    // Either time form is allowed for each of the two dates independently, hence choice is true.
    DecodeTimeAt(arena, info + offsetof(CERT_INFO, NotBefore), t, true);
    if (!times.Next(t) || !times.AtEnd())
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    DecodeTimeAt(arena, info + offsetof(CERT_INFO, NotAfter), t, true);
    e = Take(fields, 0x30);
    SetBlob(arena, info + offsetof(CERT_INFO, Subject), e.start, e.totalLength);
    const DerElement spki = Take(fields, 0x30);
    DerReader keyFields(spki.content, spki.contentLength);
    // The key information is embedded in CERT_INFO, not pointed to, so its members are reached by
    // adding offsets and nothing is placed for it.
    const size_t keyInfo = info + offsetof(CERT_INFO, SubjectPublicKeyInfo);
    DecodeAlgorithmAt(arena, keyInfo + offsetof(CERT_PUBLIC_KEY_INFO, Algorithm), Take(keyFields, 0x30));
    DecodeBitStringAt(arena, keyInfo + offsetof(CERT_PUBLIC_KEY_INFO, PublicKey), Take(keyFields, 0x03));
    if (!keyFields.AtEnd())
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    // The unique identifiers carry implicit tags: their content begins with the unused-bits octet
    // like that of an ordinary BIT STRING, so the same helper reads them.
    if (fields.NextIf(0x81, e))
        DecodeBitStringAt(arena, info + offsetof(CERT_INFO, IssuerUniqueId), e);
    if (fields.NextIf(0x82, e))
        DecodeBitStringAt(arena, info + offsetof(CERT_INFO, SubjectUniqueId), e);
    // The extensions have an explicit tag, so a SEQUENCE has to be unwrapped before the list
    // itself.
    if (fields.NextIf(0xA3, e)) {
        const DerElement list = Whole(e.content, e.contentLength, 0x30);
        std::vector<DerElement> extensions;
        DerReader items(list.content, list.contentLength);
        while (!items.AtEnd())
            extensions.push_back(Take(items, 0x30));
        arena.Set<DWORD>(info + offsetof(CERT_INFO, cExtension), static_cast<DWORD>(extensions.size()));
        if (!extensions.empty()) {
            const size_t array = arena.Place<CERT_EXTENSION>(extensions.size());
            arena.Point(info + offsetof(CERT_INFO, rgExtension), array);
            for (size_t i = 0; i < extensions.size(); ++i) {
                const size_t at = array + i * sizeof(CERT_EXTENSION);
                DerReader parts(extensions[i].content, extensions[i].contentLength);
                arena.Point(at + offsetof(CERT_EXTENSION, pszObjId), OidText(arena, Take(parts, 0x06)));
                DerElement critical;
                // The critical flag is left out when false, in which case the field is not
                // written. When present it has one byte, and any nonzero value counts as true.
                if (parts.NextIf(0x01, critical)) {
                    if (critical.contentLength != 1)
                        FailDecode(CRYPT_E_ASN1_CORRUPT);
                    arena.Set<BOOL>(at + offsetof(CERT_EXTENSION, fCritical), critical.content[0] != 0);
                }
                // Only the content of the OCTET STRING is stored, which is itself the DER of the
                // extension and can be passed on to a further decode.
                const DerElement value = Take(parts, 0x04);
                SetBlob(arena, at + offsetof(CERT_EXTENSION, Value), value.content, value.contentLength);
                if (!parts.AtEnd())
                    FailDecode(CRYPT_E_ASN1_CORRUPT);
            }
        }
    }
    if (!fields.AtEnd())
        FailDecode(CRYPT_E_ASN1_CORRUPT);
}

// A CertificationRequestInfo: version, subject, key and the attributes.
void DecodeRequestInfo(DecodeArena& arena, const uint8_t* data, size_t length) {
    const DerElement seq = Whole(data, length, 0x30);
    const size_t info = arena.Place<CERT_REQUEST_INFO>();
    DerReader fields(seq.content, seq.contentLength);
    const DerElement version = Take(fields, 0x02);
    // One octet with the top bit clear: values 0 to 127, so a negative or longer version fails.
    if (version.contentLength != 1 || version.content[0] > 0x7F)
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    arena.Set<DWORD>(info + offsetof(CERT_REQUEST_INFO, dwVersion), version.content[0]);
    const DerElement subject = Take(fields, 0x30);
    SetBlob(arena, info + offsetof(CERT_REQUEST_INFO, Subject), subject.start, subject.totalLength);
    const DerElement spki = Take(fields, 0x30);
    DerReader keyFields(spki.content, spki.contentLength);
    const size_t keyInfo = info + offsetof(CERT_REQUEST_INFO, SubjectPublicKeyInfo);
    DecodeAlgorithmAt(arena, keyInfo + offsetof(CERT_PUBLIC_KEY_INFO, Algorithm), Take(keyFields, 0x30));
    DecodeBitStringAt(arena, keyInfo + offsetof(CERT_PUBLIC_KEY_INFO, PublicKey), Take(keyFields, 0x03));
    if (!keyFields.AtEnd())
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    // The attribute set is implicitly tagged, so its content holds the attributes directly with no
    // SET header. A request without attributes still carries the tag, as A0 00, and gives a count
    // of zero.
    const DerElement set = Take(fields, 0xA0);
    if (!fields.AtEnd())
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    std::vector<DerElement> attributes;
    DerReader items(set.content, set.contentLength);
    while (!items.AtEnd())
        attributes.push_back(Take(items, 0x30));
    arena.Set<DWORD>(info + offsetof(CERT_REQUEST_INFO, cAttribute), static_cast<DWORD>(attributes.size()));
    if (attributes.empty())
        return;
    const size_t array = arena.Place<CRYPT_DER_BLOB>(attributes.size());
    arena.Point(info + offsetof(CERT_REQUEST_INFO, rgAttribute), array);
    // The attributes are not taken apart; each blob is one encoded attribute with its header.
    for (size_t i = 0; i < attributes.size(); ++i)
        SetBlob(arena, array + i * sizeof(CRYPT_DER_BLOB), attributes[i].start, attributes[i].totalLength);
}

// Certificate or request as signed: the to-be-signed part stays DER, and
// must be the body of one or the other.
void DecodeSignedContent(DecodeArena& arena, const uint8_t* data, size_t length) {
    const DerElement seq = Whole(data, length, 0x30);
    const size_t info = arena.Place<CERT_SIGNED_CONTENT_INFO>();
    DerReader fields(seq.content, seq.contentLength);
    DerElement body;
    if (!fields.Next(body) || body.tag != 0x30)
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    // These two decodes serve only as a check, so they write to scratch arenas that are thrown
    // away. A certificate body is tried first and a request body only if that fails.
    try {
        DecodeArena certificateBody;
        DecodeCertInfo(certificateBody, body.start, body.totalLength);
    } catch (const DecodeError& asCertificate) {
        try {
            DecodeArena requestBody;
            DecodeRequestInfo(requestBody, body.start, body.totalLength);
        } catch (const DecodeError&) {
            // When neither form fits, the error of the certificate attempt is the one reported.
            throw asCertificate;
        }
    }
    // The header belongs to the signed bytes, so the body is stored from its first tag byte and
    // unchanged; a signature can then be verified over the blob.
    SetBlob(arena, info + offsetof(CERT_SIGNED_CONTENT_INFO, ToBeSigned), body.start, body.totalLength);
    DecodeAlgorithmAt(arena, info + offsetof(CERT_SIGNED_CONTENT_INFO, SignatureAlgorithm), Take(fields, 0x30));
    DecodeBitStringAt(arena, info + offsetof(CERT_SIGNED_CONTENT_INFO, Signature), Take(fields, 0x03));
    if (!fields.AtEnd())
        FailDecode(CRYPT_E_ASN1_CORRUPT);
}

// INTEGER content as an unsigned magnitude (leading sign zeros dropped).
std::string Magnitude(const DerElement& integer) {
    // A set top bit means a negative INTEGER, which makes no sense for a modulus or exponent.
    if (integer.contentLength == 0 || (integer.content[0] & 0x80) != 0)
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    size_t skip = 0;
    // The last byte is kept even if it is zero, so the result is not empty: 00 80 becomes 80, and
    // a plain 00 stays 00.
    while (skip + 1 < integer.contentLength && integer.content[skip] == 0)
        ++skip;
    return std::string(reinterpret_cast<const char*>(integer.content) + skip, integer.contentLength - skip);
}

// Produces a CryptoAPI public key blob, a flat run of bytes without pointers: BLOBHEADER,
// RSAPUBKEY, then the modulus. A 256-byte modulus gives 8 + 12 + 256 = 276 bytes.
void DecodeRsaPublicKey(DecodeArena& arena, const uint8_t* data, size_t length) {
    const DerElement seq = Whole(data, length, 0x30);
    DerReader fields(seq.content, seq.contentLength);
    const std::string modulus = Magnitude(Take(fields, 0x02));
    const std::string exponent = Magnitude(Take(fields, 0x02));
    // The exponent has to fit the 32-bit field of RSAPUBKEY, hence at most four bytes.
    if (!fields.AtEnd() || exponent.size() > 4 || modulus.size() > 0x10000 / 8 * 8)
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    uint32_t e = 0;
    // Folds the big-endian bytes into a number: 01 00 01 goes through 1 and 256 to 65537. The cast
    // keeps bytes above 0x7F from being sign-extended.
    for (char c : exponent)
        e = (e << 8) | static_cast<uint8_t>(c);
    BLOBHEADER header{PUBLICKEYBLOB, CUR_BLOB_VERSION, 0, CALG_RSA_KEYX};
    // The bit length is taken from whole bytes, after Magnitude has dropped the leading zeros: 256
    // bytes give 2048.
    RSAPUBKEY rsa{kRsaPublicMagic, static_cast<DWORD>(modulus.size() * 8), e};
    std::string blob(reinterpret_cast<const char*>(&header), sizeof header);
    blob.append(reinterpret_cast<const char*>(&rsa), sizeof rsa);
    // The blob format wants the modulus with its lowest byte first, the opposite of DER.
    blob += Reversed(reinterpret_cast<const uint8_t*>(modulus.data()), modulus.size());
    arena.Copy(blob.data(), blob.size());
}

void Decode(DecodeArena& arena, uintptr_t type, const char* oidType, const uint8_t* data, size_t length) {
    // A type named by OID is translated to the matching number and then goes through the same
    // switch. Both alternative-name OIDs lead to one decoder.
    if (oidType != nullptr) {
        const std::string oid = oidType;
        if (oid == szOID_SUBJECT_ALT_NAME || oid == szOID_SUBJECT_ALT_NAME2)
            type = 12;
        else if (oid == szOID_AUTHORITY_KEY_IDENTIFIER2)
            type = 31;
        else
            FailDecode(ERROR_FILE_NOT_FOUND);
    }
    switch (type) {
    case 1: DecodeSignedContent(arena, data, length); return;
    case 2: DecodeCertInfo(arena, data, length); return;
    case 4: DecodeRequestInfo(arena, data, length); return;
    // A single name value may have any tag, so the element is read without expecting a particular
    // one.
    case 6: {
        DerElement value;
        if (!ReadWholeElement(data, length, value))
            FailDecode(length < 2 ? CRYPT_E_ASN1_EOD : CRYPT_E_ASN1_CORRUPT);
        DecodeNameValueAt(arena, arena.Place<CERT_NAME_VALUE>(), value);
        return;
    }
    case 7: DecodeName(arena, data, length); return;
    case 12: DecodeAltNamesAt(arena, arena.Place<CERT_ALT_NAME_INFO>(), Whole(data, length, 0x30)); return;
    case 17: DecodeTime(arena, data, length, false); return;
    case 19: DecodeRsaPublicKey(arena, data, length); return;
    // Unwraps the OCTET STRING: 04 02 AA BB yields a blob of AA BB.
    case 25: {
        const DerElement octets = Whole(data, length, 0x04);
        SetBlob(arena, arena.Place<CRYPT_DATA_BLOB>(), octets.content, octets.contentLength);
        return;
    }
    case 30: DecodeTime(arena, data, length, true); return;
    case 31: DecodeAuthorityKeyId(arena, data, length); return;
    // Splits a SEQUENCE into its members without interpreting them. Each blob keeps its header, so
    // the caller can decode it by its own tag.
    case 34: {
        const DerElement seq = Whole(data, length, 0x30);
        std::vector<DerElement> items;
        DerReader reader(seq.content, seq.contentLength);
        while (!reader.AtEnd()) {
            DerElement e;
            if (!reader.Next(e))
                FailDecode(CRYPT_E_ASN1_CORRUPT);
            items.push_back(e);
        }
        const size_t info = arena.Place<CRYPT_SEQUENCE_OF_ANY>();
        arena.Set<DWORD>(info + offsetof(CRYPT_SEQUENCE_OF_ANY, cValue), static_cast<DWORD>(items.size()));
        if (items.empty())
            return;
        const size_t array = arena.Place<CRYPT_DER_BLOB>(items.size());
        arena.Point(info + offsetof(CRYPT_SEQUENCE_OF_ANY, rgValue), array);
        for (size_t i = 0; i < items.size(); ++i)
            SetBlob(arena, array + i * sizeof(CRYPT_DER_BLOB), items[i].start, items[i].totalLength);
        return;
    }
    case 74:
        DecodeAlgorithmAt(arena, arena.Place<CRYPT_ALGORITHM_IDENTIFIER>(), Whole(data, length, 0x30));
        return;
    // An unsupported structure type gets the same error as an unknown OID, "file not found",
    // meaning that there is no decoder for it.
    default: FailDecode(ERROR_FILE_NOT_FOUND);
    }
}

} // namespace

BOOL CryptDecodeObject(DWORD encoding, LPCSTR structType, const BYTE* encoded, DWORD encodedLength, DWORD,
                       void* out, DWORD* outLength) {
    // Other bits in encoding are ignored as long as the X.509 one is set.
    if ((encoding & X509_ASN_ENCODING) == 0 || structType == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (encoded == nullptr && encodedLength != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // structType is either a small number cast to a pointer or the address of an OID string.
    // Values up to 0xFFFF are taken as numbers and must not be dereferenced, so the pointer is
    // passed on as text only above that.
    const auto number = reinterpret_cast<uintptr_t>(structType);
    DecodeArena arena;
    try {
        Decode(arena, number, number > 0xFFFF ? structType : nullptr, encoded, encodedLength);
    } catch (const DecodeError& error) {
        SetLastError(error.code);
        return 0;
    }
    // Decoding is complete before the caller's buffer is touched, so malformed input leaves it
    // unwritten.
    return arena.Deliver(out, outLength) ? 1 : 0;
}

// Decodes twice: once with no buffer to learn the size, then into a buffer of that size. An empty
// result means failure, with the reason in the last error. The structure at the front points into
// this same buffer, so the vector must outlive its use, and a copy would still point into the
// original.
std::vector<uint64_t> CryptDecodeObjectToBuffer(LPCSTR structType, const BYTE* encoded, DWORD encodedLength) {
    DWORD size = 0;
    if (!CryptDecodeObject(X509_ASN_ENCODING, structType, encoded, encodedLength, 0, nullptr, &size))
        return {};
    // Elements of 64 bits give the structures the alignment they need for pointers. The byte count
    // is rounded up: 13 bytes take (13 + 7) / 8 = 2 elements.
    std::vector<uint64_t> out((size + 7) / 8);
    if (!CryptDecodeObject(X509_ASN_ENCODING, structType, encoded, encodedLength, 0, out.data(), &size))
        return {};
    return out;
}

} // namespace qelwin
