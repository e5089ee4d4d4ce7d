/*
 * Wraps the request builder for the rest of the library: it converts wide text to UTF-8, passes
 * settings on to m_builder and turns result codes into exceptions through Check. A request is
 * filled by the Add and Set methods or from an existing certificate with LoadDataFromCert, and
 * Create then signs it with a library key. The DER that Create returns can be passed on to
 * SignByRenewedCert, which wraps it in a CMS message signed with a certificate's key, or to
 * VerifySignature. These last two work on the bytes they are given and do not touch the builder.
 */
#include "pki2/RequestPkcs10.h"

#include "Key/KeyCallbacks.h"
#include "pki2/ICertificate.h"
#include "pki2/IPrivateKey.h"
#include "pki2/Log.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <cms/SignedCms.h>
#include <crypt2/CryptKey.h>
#include <crypt2/SignerCms.h>
#include <crypt2/X509Certificate.h>

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <vector>

namespace QelPKI2Lib {
namespace {

using qelCertReqPKCS10::Pkcs10;

// A builder result as the exception it stands for; success passes.
void Check(int result)
{
    // Several codes share a number, so the text is what tells a wrong PIN from a bad subject. A
    // new builder code needs a row here, or it falls through to the general error at the end.
    static const struct {
        int code;
        int number;
        const wchar_t* text;
    } kResults[] = {
        {Pkcs10::BadParameter, 102, L"PKCS10: bad parameter"},
        {Pkcs10::GeneralError, 100, L"PKCS10: general error"},
        {Pkcs10::BadHashAlgorithm, 102, L"PKCS10: bad hash algorithm"},
        {Pkcs10::UserCancelled, 222, L"PKCS10: user cancelled"},
        {Pkcs10::WrongPin, 102, L"PKCS10: wrong pin"},
        {Pkcs10::PinBlocked, 206, L"PKCS10: pin blocked"},
        {Pkcs10::NoCard, 207, L"PKCS10: no card"},
        {Pkcs10::NoPrivateKey, 205, L"PKCS10: no priv key"},
        {Pkcs10::BadSubject, 102, L"PKCS10: bad subject"},
        {Pkcs10::BadRequestAttribute, 102, L"PKCS10: bad req attribute"},
        {Pkcs10::BadSan, 102, L"PKCS10: bad SAN"},
        {Pkcs10::BadSanIp, 102, L"PKCS10: bad SAN IP"},
        {Pkcs10::BadSanDirName, 102, L"PKCS10: bad SAN dirname"},
        {Pkcs10::RequestInfoHookFailed, 102, L"PKCS10: the request-info callback failed"},
        {Pkcs10::SigningContextFailed, 102, L"PKCS10: the signing context could not be set up"},
    };
    // Callers go on to use a pointer right after checking it this way, so a return from here has
    // to mean success.
    if (result == Pkcs10::Ok)
        return;
    for (const auto& r : kResults)
        if (r.code == result)
            QelPKI2Exception::Throw(r.number, r.text);
    QelPKI2Exception::Throw(100, L"PKCS10: general error");
}

std::string Utf8(const RequestPkcs10::WString& value)
{
    // Just the pointer is passed, without a length, so wide text ends at its first null character.
    return Utils::WideChar2QelString(value.c_str(), "UTF-8");
}

} // namespace

RequestPkcs10::RequestPkcs10()
{
    Reset();
}

RequestPkcs10& RequestPkcs10::operator=(const RequestPkcs10& other)
{
    if (this != &other)
        m_builder = other.m_builder;
    return *this;
}

RequestPkcs10::~RequestPkcs10()
{
    Reset();
}

void RequestPkcs10::Reset()
{
    m_builder.Reset();
}

void RequestPkcs10::AddSubjectAttribute(const String& oid, const String& value, int type)
{
    m_builder.AddSubjectAttribute(oid, value, type);
}

void RequestPkcs10::AddSubjectAttribute(const String& oid, const WString& value, int type)
{
    m_builder.AddSubjectAttribute(oid, Utf8(value), type);
}

void RequestPkcs10::RemoveSubjectAttribute(const String& oid)
{
    m_builder.RemoveSubjectAttribute(oid);
}

void RequestPkcs10::UpdateSubjectAttribute(const String& oid, const String& value, int type)
{
    // Drops each entry with this OID and appends one new entry, so the attribute moves to the end:
    // CN, O, CN becomes O, CN. If the OID was not there, this is a plain add.
    RemoveSubjectAttribute(oid);
    AddSubjectAttribute(oid, value, type);
}

void RequestPkcs10::UpdateSubjectAttribute(const String& oid, const WString& value, int type)
{
    RemoveSubjectAttribute(oid);
    AddSubjectAttribute(oid, value, type);
}

// For names that consist of a text alone: e-mail, DNS, URI, IP address and registered ID. The OID
// and string type that other names and directory names need are left blank, so those have methods
// of their own. A type out of range throws here, while a malformed value shows up in Create.
void RequestPkcs10::AddSubjectAlternativeName(int type, const String& value, bool critical)
{
    Check(m_builder.AddAlternativeName(static_cast<unsigned>(type), std::string(), value, critical, 0));
}

void RequestPkcs10::AddSubjectAlternativeName(int type, const WString& value, bool critical)
{
    // The explicit String selects the narrow overload, which does the actual work and the check.
    AddSubjectAlternativeName(type, String(Utf8(value)), critical);
}

void RequestPkcs10::AddSubjectAlternativeName(int type, const qelstd::QelVector<String>& values, bool critical)
{
    // An empty list adds nothing, and its type is then not checked.
    for (const String& value : values)
        AddSubjectAlternativeName(type, value, critical);
}

void RequestPkcs10::AddSubjectAlternativeName_DirectoryName(const String& oid, const String& value, int type,
                                                            bool critical)
{
    // 4 is GEN_DIRNAME. Each call adds one attribute, and the builder gathers them into a single
    // directory name.
    Check(m_builder.AddAlternativeName(4, oid, value, critical, type));
}

void RequestPkcs10::AddSubjectAlternativeName_DirectoryName(const String& oid, const WString& value, int type,
                                                            bool critical)
{
    AddSubjectAlternativeName_DirectoryName(oid, String(Utf8(value)), type, critical);
}

void RequestPkcs10::AddSubjectAlternativeName_OtherName(const String& oid, const String& value, int type,
                                                        bool critical)
{
    // 0 is GEN_OTHERNAME. Here type is the ASN.1 string type in which the value is wrapped.
    Check(m_builder.AddAlternativeName(0, oid, value, critical, type));
}

void RequestPkcs10::AddSubjectAlternativeName_OtherName(const String& oid, const WString& value, int type,
                                                        bool critical)
{
    AddSubjectAlternativeName_OtherName(oid, String(Utf8(value)), type, critical);
}

void RequestPkcs10::AddExtendedKeyUsage(const String& oid, bool critical)
{
    m_builder.AddExtendedKeyUsage(oid, critical);
}

void RequestPkcs10::SetKeyUsage(int usage, bool critical)
{
    // Adds one usage to those already set, despite the name, and throws if the value is a
    // combination of several.
    Check(m_builder.AddKeyUsage(usage, critical));
}

void RequestPkcs10::SetKeyUsageAll(int usages, bool critical)
{
    m_builder.SetKeyUsageAll(usages, critical);
}

void RequestPkcs10::SetKeyUsageCritical(bool critical)
{
    m_builder.SetKeyUsageCritical(critical);
}

void RequestPkcs10::ClearKeyUsage()
{
    m_builder.ClearKeyUsage();
}

int RequestPkcs10::GetKeyUsage() const
{
    return m_builder.GetKeyUsage();
}

void RequestPkcs10::SetBasicConstraints(bool ca, int pathLength, bool critical)
{
    Check(m_builder.SetBasicConstraints(ca, pathLength, critical));
}

void RequestPkcs10::AddAttribute(const String& oid, const Bytes& der)
{
    m_builder.AddAttribute(oid, der);
}

// Signs the collected data and returns the DER request. For keys of some providers it also calls
// CreateSelfSignedCert with the result. skid is written last, so an exception leaves the caller's
// string unchanged.
RequestPkcs10::Bytes RequestPkcs10::Create(const std::shared_ptr<IPrivateKey>& key, const String& signatureAlgorithm,
                                           String& skid, int padding)
{
    QELPKI2_FUNC_SCOPE();
    if (!key)
        Check(Pkcs10::BadParameter);
    if (padding == RSA_PKCS1_PSS_PADDING)
        InstallRsaPssKeyMethod();
    std::unique_ptr<QelCrypt2Lib::CryptKey> cryptKey = key->GetCryptKey();
    Bytes request;
    std::string identifier;
    // Salt length -1 makes the PSS salt as long as the digest, 32 bytes for SHA-256. With other
    // paddings it has no effect.
    Check(m_builder.Create(cryptKey->GetEvpPkey(), signatureAlgorithm, request, identifier, padding, -1));
    // The key handle is given up before CreateSelfSignedCert works with the same key.
    cryptKey.reset();
    const IProvider::ProviderTypes type = key->GetProviderType();
    // Keys of type None or Pkcs11 skip this step; the other provider types go through it.
    if (type != IProvider::None && type != IProvider::Pkcs11)
        CreateSelfSignedCert(*key, request);
    skid = identifier;
    return request;
}

// Copies subject, alternative names and key usages from a certificate, adding to whatever the
// builder already holds. Basic constraints are not carried over. With keepIssuedIdentifiers false,
// the marked serial numbers and one particular other name are left out.
void RequestPkcs10::LoadDataFromCert(const QelCrypt2Lib::X509Certificate& certificate, bool keepIssuedIdentifiers)
{
    QELPKI2_FUNC_SCOPE();
    const X509_NAME* subject = certificate.GetX509() ? X509_get_subject_name(certificate.GetX509()) : nullptr;
    for (int i = 0; subject != nullptr && i < X509_NAME_entry_count(subject); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, i);
        const ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
        // The numeric OID whole, however long.
        std::vector<char> oid(64);
        int length = OBJ_obj2txt(oid.data(), static_cast<int>(oid.size()), object, 1);
        // OBJ_obj2txt returns the full length without the final null, even when the text was cut.
        // A length of 64 thus does not fit in 64 bytes and the buffer grows to 128; a length of
        // 200 makes it 201. The second call then fits.
        if (length >= static_cast<int>(oid.size())) {
            oid.resize(std::max(oid.size() * 2, static_cast<size_t>(length) + 1));
            length = OBJ_obj2txt(oid.data(), static_cast<int>(oid.size()), object, 1);
        }
        if (length <= 0)
            continue;
        const ASN1_STRING* data = X509_NAME_ENTRY_get_data(entry);
        const std::string value = QelCrypt2Lib::X509SubjectAlternativeName::GetASN1String(data);
        // Just serial numbers that contain this marker are dropped; others are copied like any
        // attribute.
        if (!keepIssuedIdentifiers && OBJ_obj2nid(object) == NID_serialNumber &&
            value.find("QEL - ") != std::string::npos)
            continue;
        // The string type of the certificate's entry is passed on, so the request encodes the
        // value in the same type.
        AddSubjectAttribute(String(oid.data()), String(value), ASN1_STRING_type(data));
    }

    const QelCrypt2Lib::X509SubjectAlternativeName& names = certificate.GetSubjectAlternativeName();
    const bool critical = names.IsCritical();
    // Pairs each list with its GENERAL_NAME type number, so one loop can add them. IP addresses
    // and registered IDs are passed as text and parsed again in the builder's Create.
    const struct {
        int type;
        const std::vector<std::string>& values;
    } lists[] = {{1, names.GetEmails()},
                 {2, names.GetDnsNames()},
                 {6, names.GetUris()},
                 {7, names.GetIpAddresses()},
                 {8, names.GetRegisteredIds()}};
    for (const auto& list : lists)
        for (const std::string& value : list.values)
            AddSubjectAlternativeName(list.type, String(value), critical);
    for (const auto& other : names.GetOtherNames()) {
        if (!keepIssuedIdentifiers && other.oid == "1.3.6.1.4.1.58213.4.6")
            continue;
        // Goes to the builder directly because the value is already DER, so it needs no string
        // type and no conversion.
        m_builder.AddEncodedOtherName(other.oid, other.value, critical);
    }
    // The attributes of each directory name go into the same builder list, so the request holds
    // them as one name.
    for (const auto& directory : names.GetDirNames())
        for (const auto& entry : directory)
            AddSubjectAlternativeName_DirectoryName(String(entry.oid), String(entry.value), entry.stringType,
                                                    critical);

    // The usages go in as a mask, so one call covers them all and bits the builder does not know
    // are ignored.
    SetKeyUsageAll(certificate.GetKeyUsage(), certificate.IsKeyUsageCritical());
    for (const std::string& oid : certificate.GetExtendedKeyUsage())
        AddExtendedKeyUsage(String(oid), certificate.IsExtendedKeyUsageCritical());
}

// Wraps a finished request in a CMS message signed with the private key of the given certificate.
// The digest is SHA-256 whatever algorithm signed the request itself.
RequestPkcs10::Bytes RequestPkcs10::SignByRenewedCert(const Bytes& request, ICertificate* certificate)
{
    QELPKI2_FUNC_SCOPE();
    if (certificate == nullptr)
        Check(Pkcs10::BadParameter);
    std::unique_ptr<IPrivateKey> key = certificate->GetPrivateKey();
    if (!key)
        Check(Pkcs10::NoPrivateKey);
    // Declared before signerCertificate, which receives just the raw pointer, so the key is
    // destroyed after it and stays valid during Sign.
    std::unique_ptr<QelCrypt2Lib::CryptKey> cryptKey = key->GetCryptKey();
    QelCrypt2Lib::X509Certificate signerCertificate(certificate->GetParsedCertificate());
    signerCertificate.SetPrivateKey(cryptKey.get());
    QelCrypt2Lib::SignerCms signer;
    signer.SetCertificate(signerCertificate);
    signer.SetHashAlgorithm(HashNidToHashAlgorithm(NID_sha256));
    signer.SetCertificateOption(1);
    QelCrypt2Lib::SignedCms message(request);
    message.Sign(signer, 1, false);
    return message.Encode();
}

// Checks the signature against the key passed in, not the one inside the request. Empty, null or
// undecodable input gives false instead of an exception.
bool RequestPkcs10::VerifySignature(const Bytes& request, EVP_PKEY* publicKey)
{
    if (request.empty() || publicKey == nullptr)
        return false;
    const unsigned char* cursor = request.data();
    X509_REQ* decoded = d2i_X509_REQ(nullptr, &cursor, static_cast<long>(request.size()));
    // X509_REQ_verify can also return a negative value on error, so only an exact 1 counts as
    // verified.
    const bool verified = decoded != nullptr && X509_REQ_verify(decoded, publicKey) == 1;
    X509_REQ_free(decoded);
    // Empties this thread's OpenSSL error queue, so a failed check leaves no entry behind for code
    // that later reads the last error, as the builder does after a failed signature.
    ERR_clear_error();
    return verified;
}

} // namespace QelPKI2Lib
