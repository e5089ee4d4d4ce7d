// Certificate handles: made from DER or PEM (or by the stores), compared,
// read field by field, and checked for their time validity.
#include "HandleRegistry.h"
#include "OutputBuffers.h"
#include "OvkStatus.h"

#include <pennon/QelPennon.h>

#include <crypt2/CryptException.h>
#include <crypt2/X509Certificate.h>
#include <crypt2/X509Name.h>

#include <common/QelException.h>
#include <platform/TextConv.h>

#include <ctime>
#include <functional>
#include <memory>

namespace {

using QelCrypt2Lib::CryptException;
using QelCrypt2Lib::X509Certificate;
using QelPennon::CryptStatus;

// Validates the handle and the output, then runs `read` on the certificate;
// crypto-library failures become their status.
template <typename Out>
int32_t Read(CertificateHandle* handle, Out* out, const std::function<int32_t(const X509Certificate&)>& read)
{
    // The order of the checks decides which status the host sees: a library that is not started
    // comes before a bad handle, and a bad handle before a null output. A record with no
    // certificate in it counts as an invalid handle.
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    QelPennon::CertificateRecord* record = QelPennon::ValidateCertificateHandle(handle);
    if (record == nullptr || !record->certificate)
        return OVK_NTE_INVALID_HANDLE;
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        // This runs only when `out` is non-null, so the lambdas below write through it without a
        // test; any further pointer, such as outLength, they must test themselves.
        return read(*record->certificate);
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    }
}

// The shared body of the four comparisons: it validates both handles, then stores the verdict of
// `same` in *out as 1 or 0. The return value is a status and not the verdict, so two different
// certificates return 0 with *out at 0.
int32_t ComparePair(CertificateHandle* first, CertificateHandle* second, int32_t* out,
                    const std::function<bool(const X509Certificate&, const X509Certificate&)>& same)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    QelPennon::CertificateRecord* a = QelPennon::ValidateCertificateHandle(first);
    QelPennon::CertificateRecord* b = QelPennon::ValidateCertificateHandle(second);
    if (a == nullptr || b == nullptr || !a->certificate || !b->certificate)
        return OVK_NTE_INVALID_HANDLE;
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        *out = same(*a->certificate, *b->certificate) ? 1 : 0;
        return 0;
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    }
}

// Creates a live record, moves the certificate into it and gives its address out as the opaque
// handle. The loaders build the certificate before this is entered, so a parse failure leaves no
// record in the registry. The host releases the handle with OvkFreeCertificate.
int32_t NewHandle(std::unique_ptr<X509Certificate> cert, CertificateHandle** out)
{
    QelPennon::CertificateRecord* record =
        QelPennon::HandleRegistry::Instance().Create<QelPennon::CertificateRecord>();
    record->certificate = std::move(cert);
    *out = reinterpret_cast<CertificateHandle*>(record);
    return 0;
}

// The attribute of that number (subject: with serialNumber 8); empty for
// any other number.
std::wstring NameAttribute(const QelCrypt2Lib::X509Name& name, int32_t attribute, bool subject)
{
    switch (attribute) {
    case 1: return name.GetCountry();
    case 2: return name.GetStateOrProvince();
    case 3: return name.GetLocality();
    case 4: return name.GetOrganization();
    case 5: return name.GetOrganizationalUnit();
    case 6: return name.GetCommonName();
    case 7: return name.GetEmail();
    // An issuer asked for attribute 8 gets an empty text, which CopyWideText turns into a null
    // pointer with status 0, the same result as for an unknown number.
    case 8: return subject ? name.GetUserId() : std::wstring();
    case 9: return name.GetGivenName();
    case 10: return name.GetSurname();
    default: return std::wstring();
    }
}

// Picks the list for the kind, or null for a kind outside 1 to 4. The result is a pointer to the
// list and not a copy; callers use it only within the Read lambda that supplied `cert`.
const std::vector<std::string>* AltNames(const X509Certificate& cert, int32_t kind)
{
    const auto& names = cert.GetSubjectAlternativeName();
    switch (kind) {
    case 1: return &names.GetEmails();
    case 2: return &names.GetDnsNames();
    case 3: return &names.GetUris();
    case 4: return &names.GetIpAddresses();
    default: return nullptr;
    }
}

std::vector<unsigned char> Bytes(const QelCrypt2Lib::ByteArray& bytes)
{
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

} // namespace

extern "C" {

// A CryptException from parsing becomes its CryptStatus, and any other exception is reported as
// OVK_NTE_NO_MEMORY. *out is written only on success, so after a failure the host's variable keeps
// its earlier value. OvkLoadCertificatePem follows the same pattern.
int32_t OvkLoadCertificateDer(const unsigned char* der, int32_t length, CertificateHandle** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (der == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        return NewHandle(std::make_unique<X509Certificate>(der, length), out);
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    } catch (...) {
        return OVK_NTE_NO_MEMORY;
    }
}

int32_t OvkLoadCertificatePem(const char* pem, CertificateHandle** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (pem == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        // No length is passed with the text, so `pem` has to end in a NUL.
        return NewHandle(std::make_unique<X509Certificate>(pem), out);
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    } catch (...) {
        return OVK_NTE_NO_MEMORY;
    }
}

int32_t OvkFreeCertificate(CertificateHandle* certificate)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    // Destroy checks the kind as well, so a null pointer or a handle of another kind frees
    // nothing. Certificates have to be released while the library is started: once the flag is
    // off, the check above returns before the record is touched.
    return QelPennon::HandleRegistry::Instance().Destroy<QelPennon::CertificateRecord>(certificate)
               ? 0
               : OVK_NTE_INVALID_HANDLE;
}

int32_t OvkCompareCertificate(CertificateHandle* first, CertificateHandle* second, int32_t* out)
{
    return ComparePair(first, second, out, [](const X509Certificate& a, const X509Certificate& b) {
        return a.Equals(b);
    });
}

int32_t OvkCompareCertificateSubject(CertificateHandle* first, CertificateHandle* second, int32_t* out)
{
    return ComparePair(first, second, out, [](const X509Certificate& a, const X509Certificate& b) {
        // The number passed to Compare is all that separates this function from the two below it,
        // which pass 1 for the issuer and 2 for issuer and serial number; a mix-up would still
        // compile.
        return a.Compare(0, b);
    });
}

int32_t OvkCompareCertificateIssuer(CertificateHandle* first, CertificateHandle* second, int32_t* out)
{
    return ComparePair(first, second, out, [](const X509Certificate& a, const X509Certificate& b) {
        return a.Compare(1, b);
    });
}

int32_t OvkCompareCertificateIssuerAndSerial(CertificateHandle* first, CertificateHandle* second, int32_t* out)
{
    return ComparePair(first, second, out, [](const X509Certificate& a, const X509Certificate& b) {
        return a.Compare(2, b);
    });
}

int32_t OvkGetCertificateSubject(CertificateHandle* certificate, unsigned char** out, int32_t* outLength)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        // Read tests only `out`, so outLength is tested here, before CopyBytes writes through both
        // pointers without a check of its own.
        if (outLength == nullptr)
            return OVK_NTE_INVALID_PARAMETER;
        return QelPennon::CopyBytes(Bytes(cert.GetSubjectRawData()), out, outLength);
    });
}

int32_t OvkGetCertificateIssuer(CertificateHandle* certificate, unsigned char** out, int32_t* outLength)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        if (outLength == nullptr)
            return OVK_NTE_INVALID_PARAMETER;
        return QelPennon::CopyBytes(Bytes(cert.GetIssuerRawData()), out, outLength);
    });
}

int32_t OvkGetCertificateSubjectName(CertificateHandle* certificate, int32_t attribute, char16_t** out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        return QelPennon::CopyWideText(NameAttribute(cert.GetSubjectName(), attribute, true), out);
    });
}

int32_t OvkGetCertificateIssuerName(CertificateHandle* certificate, int32_t attribute, char16_t** out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        return QelPennon::CopyWideText(NameAttribute(cert.GetIssuerName(), attribute, false), out);
    });
}

int32_t OvkGetCertificateSubjectStrX500(CertificateHandle* certificate, char16_t** out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        // Subject and issuer are asked for with the same number; keep the two equal so that both
        // names come out in one form.
        return QelPennon::CopyWideText(cert.GetSubjectString(0x01010008), out);
    });
}

int32_t OvkGetCertificateIssuerStrX500(CertificateHandle* certificate, char16_t** out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        return QelPennon::CopyWideText(cert.GetIssuerString(0x01010008), out);
    });
}

int32_t OvkGetCertificateSerialNumDec(CertificateHandle* certificate, char** out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        // X.509 allows serial numbers of up to 20 octets, too wide for an int64_t, so text is the
        // form that holds them whole.
        return QelPennon::CopyNarrowText(cert.GetSerialNumberStringDec(), out);
    });
}

int32_t OvkGetCertificateSerialNumHex(CertificateHandle* certificate, char** out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        return QelPennon::CopyNarrowText(cert.GetSerialNumberStringHex(), out);
    });
}

int32_t OvkGetCertificateHashAlgName(CertificateHandle* certificate, char** out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        return QelPennon::CopyNarrowText(cert.GetSignatureHashName(), out);
    });
}

int32_t OvkGetCertificateSignatureAlgName(CertificateHandle* certificate, char** out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        return QelPennon::CopyNarrowText(cert.GetSignatureAlgorithmName(), out);
    });
}

int32_t OvkGetCertificateVersion(CertificateHandle* certificate, int32_t* out)
{
    // If a getter throws, the assignment in the lambda does not happen: *out keeps its earlier
    // value and the status alone tells of the failure. The other getters that store a number work
    // the same way.
    return Read(certificate, out, [&](const X509Certificate& cert) {
        *out = static_cast<int32_t>(cert.GetVersion());
        return 0;
    });
}

int32_t OvkGetCertificateKeyUsage(CertificateHandle* certificate, int32_t* out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        *out = cert.GetKeyUsage();
        return 0;
    });
}

int32_t OvkGetCertificateNotBefore(CertificateHandle* certificate, int64_t* out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        *out = cert.GetNotBefore();
        return 0;
    });
}

int32_t OvkGetCertificateNotAfter(CertificateHandle* certificate, int64_t* out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        *out = cert.GetNotAfter();
        return 0;
    });
}

int32_t OvkGetCertificateTimeToExpiration(CertificateHandle* certificate, double* out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        *out = cert.GetSecondsToExpiry();
        return 0;
    });
}

int32_t OvkGetCertificateSubjectAltNameCount(CertificateHandle* certificate, int32_t kind, int32_t* out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        // An unknown kind is not an error: kind 9 stores a count of 0 and returns status 0, in
        // step with OvkGetCertificateSubjectAltName, which gives a null pointer for it.
        const std::vector<std::string>* names = AltNames(cert, kind);
        *out = names != nullptr ? static_cast<int32_t>(names->size()) : 0;
        return 0;
    });
}

int32_t OvkGetCertificateSubjectAltName(CertificateHandle* certificate, int32_t kind, int32_t index, char16_t** out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        const std::vector<std::string>* names = AltNames(cert, kind);
        if (names == nullptr) {
            *out = nullptr;
            return 0;
        }
        // The index starts at 0: with two DNS names, 0 and 1 pass, while 2 and -1 give
        // OVK_NTE_INVALID_PARAMETER. The sign is tested before the cast to size_t.
        if (index < 0 || static_cast<size_t>(index) >= names->size())
            return OVK_NTE_INVALID_PARAMETER;
        // The name goes from UTF-8 to wide text and then to UTF-16. An empty name ends as a null
        // pointer with status 0, just as an unknown kind does.
        return QelPennon::CopyWideText(qelwin::Utf8ToWideLossy((*names)[static_cast<size_t>(index)]), out);
    });
}

int32_t OvkIsQualifiedCertificate(CertificateHandle* certificate, int32_t* out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        *out = cert.HasQualifiedQcStatement() ? 1 : 0;
        return 0;
    });
}

// Both conditions must hold: a certificate with the qualified statement but without the one
// HasQcSSCD looks for gives 0 here and 1 from OvkIsQualifiedCertificate.
int32_t OvkIsQualifiedCertificateOnQscd(CertificateHandle* certificate, int32_t* out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        *out = cert.HasQualifiedQcStatement() && cert.HasQcSSCD() ? 1 : 0;
        return 0;
    });
}

int32_t OvkIsQelDuoraCertificate(CertificateHandle* certificate, int32_t* out)
{
    return Read(certificate, out, [&](const X509Certificate& cert) {
        *out = cert.HasDuoraId() ? 1 : 0;
        return 0;
    });
}

int32_t OvkVerifyCertificateTimeValidity(CertificateHandle* certificate)
{
    // Read refuses a null output, and this function has no output to offer, so a local takes its
    // place; its value is not used.
    int32_t unused = 0;
    return Read(certificate, &unused, [&](const X509Certificate& cert) {
        // The outcome reaches the host only through exceptions: a normal return becomes status 0,
        // and a CryptException becomes its status in Read. The time comes from the machine's clock
        // at each call, so the same handle can pass now and fail later.
        cert.Verify(0, static_cast<QelCrypt2Lib::CryptTime>(std::time(nullptr)), nullptr, nullptr, nullptr);
        return 0;
    });
}

} // extern "C"
