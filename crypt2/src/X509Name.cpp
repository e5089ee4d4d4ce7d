/*
 * Pairs an owned OpenSSL X509_NAME with wide strings read out of it. The constructor duplicates
 * the name, then Parse copies known attributes into their own fields and lists each entry in
 * m_items. Copying duplicates the OpenSSL name, while moving, assigning and clearing all go
 * through Swap, so a member left out of Swap would be lost in all three. Print works on a name
 * passed in, without touching the members, and has UnescapeNameText turn OpenSSL's escapes back
 * into characters.
 */
#include "crypt2/X509Name.h"

#include "Bytes.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptText.h"
#include "crypt2/X509Helpers.h"

#include <common/QelHelpers.h>

#include <openssl/bio.h>
#include <openssl/err.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace QelCrypt2Lib {

namespace {

const char kUserIdPrefix[] = "QEL - ";

// The cast matters because isxdigit is undefined for negative values, which UTF-8 bytes become
// where char is signed.
bool IsHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

X509Name::X509Name() = default;

X509Name::X509Name(const X509_NAME* name)
{
    if (!name)
        ThrowCryptException(102, L"pName=NULL");
    m_name = X509_NAME_dup(name);
    if (!m_name)
        ThrowCryptException(104, L"");
    Parse(name);
}

// A source without an X509_NAME is copied as such. A null duplicate is an error only when the
// source had a name.
X509Name::X509Name(const X509Name& other)
    : m_name(other.m_name ? X509_NAME_dup(other.m_name) : nullptr), m_country(other.m_country),
      m_state(other.m_state), m_locality(other.m_locality), m_organization(other.m_organization),
      m_organizationalUnit(other.m_organizationalUnit), m_commonName(other.m_commonName),
      m_givenName(other.m_givenName), m_surname(other.m_surname), m_userId(other.m_userId), m_email(other.m_email),
      m_pseudonym(other.m_pseudonym), m_items(other.m_items)
{
    if (other.m_name && !m_name)
        ThrowCryptException(104, L"");
}

X509Name::X509Name(X509Name&& other) noexcept
{
    Swap(other);
}

// The parameter is taken by value, so a copy that throws does so before this object is touched.
// The old contents are released with the parameter.
X509Name& X509Name::operator=(X509Name other) noexcept
{
    Swap(other);
    return *this;
}

X509Name::~X509Name()
{
    X509_NAME_free(m_name);
}

void X509Name::Swap(X509Name& other) noexcept
{
    std::swap(m_name, other.m_name);
    m_country.swap(other.m_country);
    m_state.swap(other.m_state);
    m_locality.swap(other.m_locality);
    m_organization.swap(other.m_organization);
    m_organizationalUnit.swap(other.m_organizationalUnit);
    m_commonName.swap(other.m_commonName);
    m_givenName.swap(other.m_givenName);
    m_surname.swap(other.m_surname);
    m_userId.swap(other.m_userId);
    m_email.swap(other.m_email);
    m_pseudonym.swap(other.m_pseudonym);
    m_items.swap(other.m_items);
}

void X509Name::Clear()
{
    X509Name empty;
    Swap(empty);
}

// Two names without an X509_NAME are not equal, not even an object to itself. OpenSSL compares
// canonical forms, so differences in letter case or repeated spaces don't count.
bool X509Name::operator==(const X509Name& other) const
{
    return m_name && other.m_name && X509_NAME_cmp(m_name, other.m_name) == 0;
}

ByteArray X509Name::GetRawData() const
{
    if (!m_name)
        return ByteArray();
    ByteArray raw = DerBytes(m_name, i2d_X509_NAME);
    // Even a name with no entries encodes to two bytes, 30 00, so an empty result can only mean
    // failure.
    if (BytesSize(raw) == 0)
        ThrowCryptException(108, L"i2d_X509_NAME() failed");
    return raw;
}

void X509Name::Parse(const X509_NAME* name)
{
    if (!name)
        ThrowCryptException(102, L"pName=NULL");
    QEL_X509NAME_ITEM** items = QEL_X509Name_GetItems(name, "UTF-8", ' ');
    if (!items)
        ThrowCryptException(109, L"pNameValues=NULL");
    struct Target {
        const char* oid;
        std::wstring* text;
    };
    const Target targets[] = {
        {"2.5.4.6", &m_country},      {"2.5.4.8", &m_state},       {"2.5.4.7", &m_locality},
        {"2.5.4.10", &m_organization}, {"2.5.4.11", &m_organizationalUnit}, {"2.5.4.3", &m_commonName},
        {"2.5.4.42", &m_givenName},   {"2.5.4.4", &m_surname},     {"1.2.840.113549.1.9.1", &m_email},
        {"2.5.4.65", &m_pseudonym},
    };
    for (QEL_X509NAME_ITEM** p = items; *p; ++p) {
        const std::string oid = (*p)->oid;
        std::wstring value = ConvertToWide((*p)->value, "UTF-8");
        if (oid == "2.5.4.5") {
            // The sizeof counts the closing NUL, so 7 - 1 = 6 characters are compared and skipped.
            // "QEL - 123" puts "123" into both m_userId and m_items; a value without the prefix
            // reaches m_items alone.
            const size_t prefixLength = sizeof kUserIdPrefix - 1;
            if (std::strncmp((*p)->value, kUserIdPrefix, prefixLength) == 0) {
                value = ConvertToWide((*p)->value + prefixLength, "UTF-8");
                m_userId = value;
            }
        } else {
            for (const auto& target : targets)
                if (oid == target.oid)
                    *target.text = value;
        }
        m_items.emplace_back(oid, value);
    }
    QEL_X509Name_FreeItems(items);
}

std::wstring X509Name::Print(const X509_NAME* name, unsigned long flags)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        ThrowCryptException(104, L"");
    // Zero selects the default set; other values get the 0x317 bits added, so 0x10000 becomes
    // 0x10317.
    const unsigned long used = flags == 0 ? 0x1010317UL : (flags | 0x317UL);
    if (!name || X509_NAME_print_ex(bio, name, 0, used) < 0) {
        BIO_free(bio);
        ERR_clear_error();
        ThrowCryptException(109, L"X509_NAME_print_ex() failed");
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The BIO's data has no closing NUL and belongs to the BIO, so it is copied by length before
    // the BIO is freed.
    const std::string printed(data ? data : "", length > 0 ? static_cast<size_t>(length) : 0);
    BIO_free(bio);
    return UnescapeNameText(printed.c_str());
}

// Gathers raw bytes first and converts them once at the end, because one character may be spread
// over several escapes: \C3\A9 gives the bytes C3 A9, which are a single letter in UTF-8 and
// invalid when converted separately.
std::wstring X509Name::UnescapeNameText(const char* text)
{
    if (!text || *text == '\0')
        return {};
    std::string bytes;
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != '\\' || i + 1 >= length) {
            bytes += c;
            continue;
        }
        const char next = text[i + 1];
        // Hex pairs are tried before single characters. For \41 the index moves by 2 here and by 1
        // in the loop, past all three characters, and adds one byte, 0x41.
        if (i + 2 < length && IsHexDigit(next) && IsHexDigit(text[i + 2])) {
            const char pair[3] = {next, text[i + 2], '\0'};
            size_t decodedLength = 0;
            unsigned char* decoded = QEL_hex2str(pair, &decodedLength);
            if (!decoded || decodedLength != 1) {
                std::free(decoded);
                ThrowCryptException(109, L"QEL_hex2str() failed");
            }
            bytes += static_cast<char>(decoded[0]);
            std::free(decoded);
            i += 2;
        } else if (next == '"') {
            // An escaped quote keeps its backslash, unlike other escaped characters: \, becomes a
            // plain comma.
            bytes += "\\\"";
            ++i;
        } else {
            bytes += next;
            ++i;
        }
    }
    return ConvertToWide(bytes, "UTF-8");
}

} // namespace QelCrypt2Lib
