#include "crypt2/X509SubjectAlternativeName.h"

#include "Bytes.h"
#include "OidText.h"
#include "crypt2/CryptException.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace QelCrypt2Lib {

namespace {

std::string StringText(const ASN1_STRING* s)
{
    if (!s)
        return {};
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<size_t>(ASN1_STRING_length(s)));
}

std::string Utf8Text(const ASN1_STRING* s)
{
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, s);
    if (length < 0) {
        ERR_clear_error();
        return StringText(s);
    }
    std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

std::string IpText(const ASN1_OCTET_STRING* ip)
{
    const unsigned char* p = ASN1_STRING_get0_data(ip);
    const int length = ASN1_STRING_length(ip);
    char buffer[64];
    std::string text;
    if (length == 4) {
        snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
        text = buffer;
    } else if (length == 16) {
        for (int i = 0; i < 16; i += 2) {
            snprintf(buffer, sizeof buffer, "%s%X", i ? ":" : "", p[i] << 8 | p[i + 1]);
            text += buffer;
        }
    }
    return text;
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

void X509SubjectAlternativeName::Parse(const X509_EXTENSION* ext)
{
    if (!ext)
        ThrowCryptException(102, L"pExt=NULL");
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(ext));
    const unsigned char* p = ASN1_STRING_get0_data(data);
    GENERAL_NAMES* names = d2i_GENERAL_NAMES(nullptr, &p, ASN1_STRING_length(data));
    if (!names) {
        ERR_clear_error();
        ThrowCryptException(109, L"");
    }
    m_critical = X509_EXTENSION_get_critical(ext) > 0;
    try {
        for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i)
            AddName(sk_GENERAL_NAME_value(names, i));
    } catch (...) {
        GENERAL_NAMES_free(names);
        throw;
    }
    GENERAL_NAMES_free(names);
}

void X509SubjectAlternativeName::AddName(const GENERAL_NAME* name)
{
    switch (name->type) {
    case GEN_EMAIL:
        m_rfc822.push_back(StringText(name->d.rfc822Name));
        break;
    case GEN_DNS:
        m_dns.push_back(StringText(name->d.dNSName));
        break;
    case GEN_URI:
        m_uris.push_back(StringText(name->d.uniformResourceIdentifier));
        break;
    case GEN_IPADD:
        m_ipAddresses.push_back(IpText(name->d.iPAddress));
        break;
    case GEN_RID:
        m_registeredIds.push_back(OidText(name->d.registeredID));
        break;
    case GEN_OTHERNAME: {
        OtherName other;
        other.oid = OidText(name->d.otherName->type_id);
        other.value = DerBytes(name->d.otherName->value, i2d_ASN1_TYPE);
        m_otherNames.push_back(other);
        break;
    }
    case GEN_DIRNAME: {
        DirectoryName entries;
        const X509_NAME* dn = name->d.directoryName;
        for (int i = 0; i < X509_NAME_entry_count(dn); ++i) {
            const X509_NAME_ENTRY* entry = X509_NAME_get_entry(dn, i);
            const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
            entries.push_back({OidText(X509_NAME_ENTRY_get_object(entry)), Utf8Text(value), ASN1_STRING_type(value)});
        }
        m_directoryNames.push_back(entries);
        break;
    }
    default:
        break;
    }
}

} // namespace QelCrypt2Lib
