// A distinguished name: an owned copy of the OpenSSL name, the texts of the
// attributes the library asks for by kind, and every entry in order.
#pragma once

#include "crypt2/CryptTypes.h"

#include <openssl/x509.h>

#include <string>
#include <utility>
#include <vector>

namespace QelCrypt2Lib {

class X509Name {
public:
    // (dotted OID, value) of one attribute value, in the name's order.
    using Item = std::pair<std::string, std::wstring>;

    X509Name();
    explicit X509Name(const X509_NAME* name);
    X509Name(const X509Name& other);
    X509Name(X509Name&& other) noexcept;
    X509Name& operator=(X509Name other) noexcept;
    virtual ~X509Name();

    void Swap(X509Name& other) noexcept;
    void Clear();
    // Both names hold an OpenSSL name and X509_NAME_cmp finds them equal.
    bool operator==(const X509Name& other) const;
    bool operator!=(const X509Name& other) const { return !(*this == other); }
    ByteArray GetRawData() const;

    const X509_NAME* GetX509Name() const { return m_name; }
    bool IsEmpty() const { return m_name == nullptr; }
    const std::wstring& GetCountry() const { return m_country; }
    const std::wstring& GetStateOrProvince() const { return m_state; }
    const std::wstring& GetLocality() const { return m_locality; }
    const std::wstring& GetOrganization() const { return m_organization; }
    const std::wstring& GetOrganizationalUnit() const { return m_organizationalUnit; }
    const std::wstring& GetCommonName() const { return m_commonName; }
    const std::wstring& GetGivenName() const { return m_givenName; }
    const std::wstring& GetSurname() const { return m_surname; }
    const std::wstring& GetUserId() const { return m_userId; }
    const std::wstring& GetEmail() const { return m_email; }
    const std::wstring& GetPseudonym() const { return m_pseudonym; }
    const std::vector<Item>& GetItems() const { return m_items; }

    // One line of text; flags 0 mean 0x1010317, other flags get 0x317 added.
    static std::wstring Print(const X509_NAME* name, unsigned long flags);
    // Undoes the backslash escapes of a printed name and reads it as UTF-8.
    static std::wstring UnescapeNameText(const char* text);

private:
    void Parse(const X509_NAME* name);

    X509_NAME* m_name = nullptr;
    std::wstring m_country;
    std::wstring m_state;
    std::wstring m_locality;
    std::wstring m_organization;
    std::wstring m_organizationalUnit;
    std::wstring m_commonName;
    std::wstring m_givenName;
    std::wstring m_surname;
    std::wstring m_userId;
    std::wstring m_email;
    std::wstring m_pseudonym;
    std::vector<Item> m_items;
};

} // namespace QelCrypt2Lib
