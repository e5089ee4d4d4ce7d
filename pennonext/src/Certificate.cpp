/*
 * Wraps a certificate handle of the client signing library together with the PEM text it was
 * loaded from and a base64 thumbprint of that text. Loading fills all three or leaves the object
 * empty, and the handle has one owner, which frees it. Copies therefore load the PEM again, while
 * moves hand the handle over. The getters ask the library through the handle and give its status
 * to ThrowOnFailure, except for the thumbprint, which comes from the stored text.
 */
#include "Certificate.h"

#include "ExtText.h"
#include "QelPennonDll.h"

namespace QelPennonExt {
namespace {

// Works on its own copy of the text and resumes at the place of the last cut: "A\nB\n" without
// "\n" becomes "AB\n", then "AB". `what` must not be empty, since an empty match erases nothing
// and the loop would never end.
std::string RemoveAll(std::string text, const std::string& what)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

} // namespace

Certificate::Certificate(const Certificate& other)
{
    // Sharing the handle would free it twice, so the copy gets one of its own from the PEM text.
    // This can throw like any other load.
    if (other.m_handle != nullptr)
        LoadPem(other.m_pem.c_str());
    else {
        m_pem = other.m_pem;
        m_thumbprint64 = other.m_thumbprint64;
    }
}

Certificate& Certificate::operator=(const Certificate& other)
{
    // Release would otherwise clear the very PEM text that is about to be loaded.
    if (this == &other)
        return *this;
    // The old certificate goes before the new one loads, so a failed load leaves this object empty
    // and not with its former value.
    Release();
    if (other.m_handle != nullptr)
        LoadPem(other.m_pem.c_str());
    else {
        m_pem = other.m_pem;
        m_thumbprint64 = other.m_thumbprint64;
    }
    return *this;
}

Certificate::Certificate(Certificate&& other) noexcept
    : m_handle(other.m_handle), m_pem(std::move(other.m_pem)), m_thumbprint64(std::move(other.m_thumbprint64))
{
    // Without this the destructor of `other` would free the handle that now belongs here. The
    // texts are cleared because a moved-from string may still hold something.
    other.m_handle = nullptr;
    other.m_pem.clear();
    other.m_thumbprint64.clear();
}

Certificate& Certificate::operator=(Certificate&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    m_handle = other.m_handle;
    m_pem = std::move(other.m_pem);
    m_thumbprint64 = std::move(other.m_thumbprint64);
    other.m_handle = nullptr;
    other.m_pem.clear();
    other.m_thumbprint64.clear();
    return *this;
}

Certificate::~Certificate()
{
    Release();
}

// Leaves the empty state, so calling it again does nothing.
void Certificate::Release()
{
    if (m_handle != nullptr)
        QelPennonDll::Instance().FreeCertificate(m_handle);
    m_handle = nullptr;
    m_pem.clear();
    m_thumbprint64.clear();
}

// Failures found here are thrown as plain int32_t codes. `text` must not point into this object's
// own m_pem, which Release clears before the text is read.
void Certificate::LoadPem(const char* text)
{
    Release();
    if (text == nullptr)
        throw static_cast<int32_t>(0x87820011);
    QelPennonDll& dll = QelPennonDll::Instance();
    CertificateHandle* handle = nullptr;
    ThrowOnFailure(dll.LoadCertificatePem(text, &handle));
    // Only the base64 characters of the certificate should reach the hash, so markers and line
    // ends go: a body of "MIIB\nAAAA\n" becomes "MIIBAAAA".
    std::string stripped = RemoveAll(text, "-----BEGIN CERTIFICATE-----");
    stripped = RemoveAll(stripped, "-----END CERTIFICATE-----");
    stripped = RemoveAll(stripped, "\n");
    stripped = RemoveAll(stripped, "\r");
    std::string thumbprint;
    const int32_t status = dll.ComputeHash(stripped, 1, thumbprint);
    // The handle is still a local here, which no destructor frees, so it is released by hand. An
    // empty digest with status 0 is thrown as 0x878200ff, because 0 would read as success.
    if (status != 0 || thumbprint.empty()) {
        dll.FreeCertificate(handle);
        throw status != 0 ? status : static_cast<int32_t>(0x878200ff);
    }
    m_handle = handle;
    m_pem = text;
    m_thumbprint64 = thumbprint;
}

std::string Certificate::GetSerialNumberDec() const
{
    std::string text;
    ThrowOnFailure(QelPennonDll::Instance().GetCertificateSerialNumDec(m_handle, text));
    return text;
}

std::string Certificate::GetSerialNumberHex() const
{
    std::string text;
    ThrowOnFailure(QelPennonDll::Instance().GetCertificateSerialNumHex(m_handle, text));
    return text;
}

SubjectNames Certificate::GetSubjectNames() const
{
    SubjectNames names;
    QelPennonDll& dll = QelPennonDll::Instance();
    ThrowOnFailure(dll.GetCertificateSubjectName(m_handle, 9, names.givenName));
    ThrowOnFailure(dll.GetCertificateSubjectName(m_handle, 10, names.surname));
    ThrowOnFailure(dll.GetCertificateSubjectName(m_handle, 7, names.email));
    return names;
}

std::wstring Certificate::GetCommonName() const
{
    std::wstring text;
    ThrowOnFailure(QelPennonDll::Instance().GetCertificateSubjectName(m_handle, 6, text));
    return text;
}

std::vector<std::vector<std::wstring>> Certificate::GetAltNames() const
{
    // A list's position tells its kind: index 0 holds kind 1, index 1 kind 2 and index 2 kind 4.
    // Callers depend on that order, and a kind without names keeps its place.
    std::vector<std::vector<std::wstring>> lists(3);
    const int32_t kinds[] = {1, 2, 4};
    for (size_t i = 0; i < 3; ++i)
        ThrowOnFailure(QelPennonDll::Instance().GetCertificateSubjectAltNames(m_handle, kinds[i], lists[i]));
    return lists;
}

std::wstring Certificate::GetSubject() const
{
    std::wstring text;
    ThrowOnFailure(QelPennonDll::Instance().GetCertificateSubjectStrX500(m_handle, text));
    return text;
}

std::wstring Certificate::GetIssuer() const
{
    std::wstring text;
    ThrowOnFailure(QelPennonDll::Instance().GetCertificateIssuerStrX500(m_handle, text));
    return text;
}

std::wstring Certificate::GetNotBefore() const
{
    std::wstring text;
    // Day, month and four-digit year, as in 31.12.2030.
    ThrowOnFailure(QelPennonDll::Instance().GetCertificateNotBefore(m_handle, "%d.%m.%Y", text));
    return text;
}

std::wstring Certificate::GetNotAfter() const
{
    std::wstring text;
    ThrowOnFailure(QelPennonDll::Instance().GetCertificateNotAfter(m_handle, "%d.%m.%Y", text));
    return text;
}

std::string Certificate::GetTimeToExpiration() const
{
    std::string text;
    ThrowOnFailure(QelPennonDll::Instance().GetCertificateTimeToExpiration(m_handle, text));
    return text;
}

std::string Certificate::GetThumbprint() const
{
    std::vector<uint8_t> digest;
    // Turns the stored base64 into bytes and those into upper-case hexadecimal digits: "q80="
    // decodes to AB CD and gives "ABCD".
    ThrowOnFailure(QelPennonDll::Instance().Base64Decode(m_thumbprint64, digest));
    return ToUpper(HexEncode(digest));
}

int32_t Certificate::IsQualified() const
{
    int32_t flag = 0;
    ThrowOnFailure(QelPennonDll::Instance().IsQualifiedCertificate(m_handle, flag));
    return flag;
}

int32_t Certificate::IsQualifiedOnQscd() const
{
    int32_t flag = 0;
    ThrowOnFailure(QelPennonDll::Instance().IsQualifiedCertificateOnQscd(m_handle, flag));
    return flag;
}

int32_t Certificate::KeyUsage() const
{
    int32_t usage = 0;
    ThrowOnFailure(QelPennonDll::Instance().GetCertificateKeyUsage(m_handle, usage));
    return usage;
}

bool Certificate::CanSign() const
{
    const int32_t usage = KeyUsage();
    // A usage of 0 counts as able to sign; otherwise one of the bits 0x80 and 0x40 is enough. 0xA0
    // passes because 0x80 is set, while 0x20 alone does not.
    return usage == 0 || (usage & 0xC0) != 0;
}

} // namespace QelPennonExt
