/*
 * Sorts the entries of a subject alternative name extension into one list per kind, as text or,
 * for other names, as an OID with DER bytes. Load decodes the extension and passes each entry to
 * AddName on a copy, which is swapped in only when all have gone through. Parse is the strict way
 * in: it throws on a missing or undecodable extension, where Load returns quietly.
 */
#include "crypt2/X509SubjectAlternativeName.h"

#include "Bytes.h"
#include "OidText.h"
#include "crypt2/CryptException.h"

#include <common/QelLog.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

namespace QelCrypt2Lib {

namespace {

std::string IpText(const ASN1_OCTET_STRING* ip)
{
    // As inet_ntop writes them; other lengths give nothing.
    const int length = ASN1_STRING_length(ip);
    const int family = length == 4 ? AF_INET : length == 16 ? AF_INET6 : 0;
    char buffer[65];
    if (family == 0 || !inet_ntop(family, ASN1_STRING_get0_data(ip), buffer, sizeof buffer))
        return std::string();
    return buffer;
}

} // namespace

X509SubjectAlternativeName::X509SubjectAlternativeName() = default;
X509SubjectAlternativeName::X509SubjectAlternativeName(const X509SubjectAlternativeName& other) = default;

X509SubjectAlternativeName& X509SubjectAlternativeName::operator=(X509SubjectAlternativeName other)
{
    Swap(other);
    return *this;
}

X509SubjectAlternativeName::~X509SubjectAlternativeName() = default;

// Assignment, Clear and Load all rely on this, so a new member must be added here or they will
// drop it.
void X509SubjectAlternativeName::Swap(X509SubjectAlternativeName& other)
{
    std::swap(m_critical, other.m_critical);
    m_rfc822.swap(other.m_rfc822);
    m_dns.swap(other.m_dns);
    m_uris.swap(other.m_uris);
    m_ipAddresses.swap(other.m_ipAddresses);
    m_registeredIds.swap(other.m_registeredIds);
    m_otherNames.swap(other.m_otherNames);
    m_directoryNames.swap(other.m_directoryNames);
}

void X509SubjectAlternativeName::Clear()
{
    X509SubjectAlternativeName empty;
    Swap(empty);
}

// Reports failure through the log and an empty string, not an exception, so callers store an empty
// entry for a value that can't be converted. A null string counts as a failure.
std::string X509SubjectAlternativeName::GetASN1String(const ASN1_STRING* string)
{
    unsigned char* utf8 = nullptr;
    const int length = string ? ASN1_STRING_to_UTF8(&utf8, string) : -1;
    std::string text;
    if (length < 0 || (length > 0 && !utf8)) {
        ERR_clear_error();
        QelLog::LogError() << "X509SubjectAlternativeName::GetASN1String - Unknown error occured when assigning "
                              "qelstd::QelString.";
    } else {
        text.assign(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    }
    OPENSSL_free(utf8);
    return text;
}

// Adds one list of entries per directory name, even when the name has none. The ASN.1 type is kept
// beside each value because the conversion to UTF-8 hides it.
void X509SubjectAlternativeName::GetDirName(const X509_NAME* name)
{
    DirectoryName entries;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const std::string oid = OidText(X509_NAME_ENTRY_get_object(entry));
        if (oid.empty()) {
            QelLog::LogError() << "X509SubjectAlternativeName::GetDirName - OBJ_obj2txt returns " << 0;
            continue;
        }
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        entries.push_back({oid, GetASN1String(value), ASN1_STRING_type(value)});
    }
    m_directoryNames.push_back(entries);
}

// Adds to what the object already holds, since the copy starts with the present entries: loading
// the same extension twice doubles them. A null or undecodable extension changes nothing.
void X509SubjectAlternativeName::Load(const X509_EXTENSION* ext)
{
    GENERAL_NAMES* names = nullptr;
    if (ext) {
        const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(ext));
        // The decoder moves the pointer it is given, so it gets a local one.
        const unsigned char* p = ASN1_STRING_get0_data(data);
        names = d2i_GENERAL_NAMES(nullptr, &p, ASN1_STRING_length(data));
    }
    if (!names) {
        ERR_clear_error();
        return;
    }
    // The names go into a copy, which replaces this object when all are in.
    X509SubjectAlternativeName loaded(*this);
    loaded.m_critical = X509_EXTENSION_get_critical(ext) > 0;
    // AddName can throw, and names is a plain pointer, so it is freed on both ways out.
    try {
        for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i)
            loaded.AddName(sk_GENERAL_NAME_value(names, i));
    } catch (...) {
        GENERAL_NAMES_free(names);
        throw;
    }
    GENERAL_NAMES_free(names);
    Swap(loaded);
}

void X509SubjectAlternativeName::Parse(const X509_EXTENSION* ext)
{
    if (!ext)
        ThrowCryptException(102, L"pExt=NULL");
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(ext));
    const unsigned char* p = ASN1_STRING_get0_data(data);
    // This first decoding only tests the data, because Load would swallow the error. Load then
    // decodes again for the contents.
    GENERAL_NAMES* names = d2i_GENERAL_NAMES(nullptr, &p, ASN1_STRING_length(data));
    if (!names) {
        ERR_clear_error();
        ThrowCryptException(109, L"");
    }
    GENERAL_NAMES_free(names);
    Load(ext);
}

void X509SubjectAlternativeName::AddName(const GENERAL_NAME* name)
{
    switch (name->type) {
    case GEN_EMAIL:
        m_rfc822.push_back(GetASN1String(name->d.rfc822Name));
        break;
    case GEN_DNS:
        m_dns.push_back(GetASN1String(name->d.dNSName));
        break;
    case GEN_URI:
        m_uris.push_back(GetASN1String(name->d.uniformResourceIdentifier));
        break;
    case GEN_IPADD: {
        const std::string text = IpText(name->d.iPAddress);
        // An address of another length is left out without a log entry.
        if (!text.empty())
            m_ipAddresses.push_back(text);
        break;
    }
    case GEN_RID: {
        const std::string oid = OidText(name->d.registeredID);
        // This aborts the whole load and leaves the target as it was, while an other name that
        // can't be used is merely skipped with a warning.
        if (oid.empty())
            ThrowCryptException(109, L"");
        m_registeredIds.push_back(oid);
        break;
    }
    case GEN_OTHERNAME: {
        OtherName other;
        other.oid = OidText(name->d.otherName->type_id);
        // The type-id's text has room for 79 characters.
        if (other.oid.size() > 79) {
            QelLog::LogWarning() << "Too long OID encountered when parsing SAN OtherName.";
            break;
        }
        // The stored value is the complete DER with tag and length: a UTF8String "a" becomes 0C 01
        // 61.
        other.value = DerBytes(name->d.otherName->value, i2d_ASN1_TYPE);
        if (other.value.empty()) {
            QelLog::LogWarning() << "Failed while encoding OtherName data";
            break;
        }
        m_otherNames.push_back(other);
        break;
    }
    case GEN_DIRNAME:
        GetDirName(name->d.directoryName);
        break;
    // The remaining kinds of general name are ignored.
    default:
        break;
    }
}

} // namespace QelCrypt2Lib
