// An X.509 name with the attributes the time-stamp library shows.
#pragma once

#include <common/DupPtr.h>

#include <openssl/x509.h>

#include <string>

namespace QelTsp2Lib {

class TspName {
public:
    TspName();
    // 102 "pName=NULL" for null; 114 when the name does not split.
    explicit TspName(const X509_NAME* name);
    TspName(const TspName& other);
    TspName& operator=(const TspName& other);
    virtual ~TspName();

    void Reset();

    const X509_NAME* GetName() const { return m_pName.get(); }
    const std::wstring& GetCountry() const { return m_wszCountry; }
    const std::wstring& GetState() const { return m_wszState; }
    const std::wstring& GetLocality() const { return m_wszLocality; }
    const std::wstring& GetOrganization() const { return m_wszOrganization; }
    const std::wstring& GetOrganizationalUnit() const { return m_wszOrganizationalUnit; }
    const std::wstring& GetCommonName() const { return m_wszCommonName; }
    // The serialNumber that begins with "Qel - ", without those characters.
    const std::wstring& GetRegistrationNumber() const { return m_wszRegistrationNumber; }
    const std::wstring& GetEmail() const { return m_wszEmail; }

private:
    void Fill();

    qelstd::DupPtr<X509_NAME, X509_NAME_dup, X509_NAME_free> m_pName;
    std::wstring m_wszCountry;
    std::wstring m_wszState;
    std::wstring m_wszLocality;
    std::wstring m_wszOrganization;
    std::wstring m_wszOrganizationalUnit;
    std::wstring m_wszCommonName;
    std::wstring m_wszRegistrationNumber;
    std::wstring m_wszEmail;
};

} // namespace QelTsp2Lib
