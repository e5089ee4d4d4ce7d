// The names of a certificate's subjectAltName extension.
#pragma once

#include "crypt2/CryptTypes.h"

#include <openssl/x509v3.h>

#include <string>
#include <vector>

namespace QelCrypt2Lib {

class X509SubjectAlternativeName {
public:
    struct OtherName {
        std::string oid;
        ByteArray value; // DER of the value
    };
    struct DirectoryEntry {
        std::string oid;
        std::string value; // UTF-8
        int stringType;
    };
    using DirectoryName = std::vector<DirectoryEntry>;

    X509SubjectAlternativeName();
    X509SubjectAlternativeName(const X509SubjectAlternativeName& other);
    X509SubjectAlternativeName& operator=(X509SubjectAlternativeName other);
    ~X509SubjectAlternativeName();

    // Adds the extension's general names to the lists, each to the list of
    // its kind. A null extension or one that does not decode changes
    // nothing; a registered ID without text fails with 109, and then too the
    // object stays as it was. Other-name types longer than 79 characters,
    // IP addresses neither 4 nor 16 octets long, x400 and EDI-party names
    // are left out.
    void Load(const X509_EXTENSION* ext);
    // Load, refusing a null extension (102) and one that does not decode
    // (109).
    void Parse(const X509_EXTENSION* ext);
    // The UTF-8 text of an ASN.1 string; empty (and logged) when it does
    // not convert.
    static std::string GetASN1String(const ASN1_STRING* string);
    // Appends one directory name's entries as one more directory-name list.
    void GetDirName(const X509_NAME* name);
    void Swap(X509SubjectAlternativeName& other);
    void Clear();

    bool IsCritical() const { return m_critical; }
    const std::vector<std::string>& GetEmails() const { return m_rfc822; }
    const std::vector<std::string>& GetDnsNames() const { return m_dns; }
    const std::vector<std::string>& GetUris() const { return m_uris; }
    const std::vector<std::string>& GetIpAddresses() const { return m_ipAddresses; }
    const std::vector<std::string>& GetRegisteredIds() const { return m_registeredIds; }
    const std::vector<OtherName>& GetOtherNames() const { return m_otherNames; }
    const std::vector<DirectoryName>& GetDirNames() const { return m_directoryNames; }

private:
    void AddName(const GENERAL_NAME* name);

    bool m_critical = false;
    std::vector<std::string> m_rfc822;
    std::vector<std::string> m_dns;
    std::vector<std::string> m_uris;
    std::vector<std::string> m_ipAddresses;
    std::vector<std::string> m_registeredIds;
    std::vector<OtherName> m_otherNames;
    std::vector<DirectoryName> m_directoryNames;
};

} // namespace QelCrypt2Lib
