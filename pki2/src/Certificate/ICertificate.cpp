#include "pki2/ICertificate.h"

#include "pki2/Log.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/Utils.h"

#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace QelPKI2Lib {

namespace {

std::string Utf8(const std::wstring& text) {
    return Utils::WideChar2String(text.c_str(), "UTF-8");
}

std::string UtcDate(const ASN1_TIME* time) {
    struct tm t {};
    if (time == nullptr || ASN1_TIME_to_tm(time, &t) != 1)
        return std::string();
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &t);
    return text;
}

} // namespace

ICertificate::ICertificate(const ICertificate& other) : m_certificate(other.m_certificate, true) {}

ICertificate& ICertificate::operator=(const ICertificate& other) {
    if (this != &other)
        m_certificate = QelCrypt2Lib::X509Certificate(other.m_certificate, true);
    return *this;
}

ICertificate::~ICertificate() = default;

qelstd::QelBasicString<char> ICertificate::ExportPEM() {
    return GetParsedCertificate().ExportPEM();
}

qelstd::QelArray<unsigned char> ICertificate::Export() {
    const QelCrypt2Lib::ByteArray der = GetParsedCertificate().Export();
    return qelstd::QelArray<unsigned char>(der.data(), der.size());
}

const QelCrypt2Lib::X509Certificate& ICertificate::GetParsedCertificate() const {
    return m_certificate;
}

bool ICertificate::CheckIssuer(const char* issuerPem) {
    const QelCrypt2Lib::X509Certificate issuer(issuerPem);
    return CheckIssuer(issuer);
}

bool ICertificate::CheckIssuer(const QelCrypt2Lib::X509Certificate& issuer) {
    return CheckIssuer(GetParsedCertificate(), issuer);
}

bool ICertificate::IsExpired() {
    return IsExpired(GetParsedCertificate());
}

bool ICertificate::CheckIssuer(const qelstd::QelArray<unsigned char>& certificate,
                               const qelstd::QelArray<unsigned char>& issuer) {
    const QelCrypt2Lib::X509Certificate subject(certificate.data(), static_cast<int>(certificate.size()));
    const QelCrypt2Lib::X509Certificate parent(issuer.data(), static_cast<int>(issuer.size()));
    return CheckIssuer(subject, parent);
}

bool ICertificate::CheckIssuer(const QelCrypt2Lib::X509Certificate& certificate,
                               const QelCrypt2Lib::X509Certificate& issuer) {
    if (!(certificate.GetIssuerName() == issuer.GetSubjectName()))
        return false;
    return certificate.GetAuthorityKeyId() == issuer.GetSubjectKeyId();
}

bool ICertificate::IsExpired(const QelCrypt2Lib::X509Certificate& certificate) {
    X509* x509 = certificate.GetX509();
    if (x509 == nullptr)
        return false;
    time_t now = std::time(nullptr);
    if (X509_cmp_time(X509_get0_notBefore(x509), &now) > 0)
        return true;
    return X509_cmp_time(X509_get0_notAfter(x509), &now) < 0;
}

qelstd::QelBasicString<char> ICertificate::GetIdString() {
    QELPKI2_FUNC_SCOPE();
    const QelCrypt2Lib::X509Certificate& certificate = GetParsedCertificate();
    std::string serial = certificate.GetSerialNumberStringHex();
    Log::Debug() << "SN: " << serial;
    if (serial.size() < 8) {
        serial.insert(0, 8 - serial.size(), '0');
        Log::Debug() << "SN: " << serial;
    }
    const std::wstring cn = certificate.GetSubjectName().GetCommonName();
    Log::Debug() << "CommonName: " << Utf8(cn);
    const std::string date =
        UtcDate(certificate.GetX509() != nullptr ? X509_get0_notAfter(certificate.GetX509()) : nullptr);
    Log::Debug() << "NotAfter: " << date;
    const std::wstring issuer = certificate.GetIssuerName().GetCommonName();
    Log::Debug() << "IssuerName: " << Utf8(issuer);
    std::string id;
    if (!cn.empty())
        id += Utf8(cn) + " [";
    id += date + "][" + serial + "](";
    if (!issuer.empty())
        id += Utf8(issuer) + ")";
    return id;
}

IPrivateKey::KeyGenerateAlgorithms ICertificate::GetKeyGenAlg() {
    QELPKI2_FUNC_SCOPE();
    const X509* x509 = GetParsedCertificate().GetX509();
    const char* longName = x509 != nullptr ? OBJ_nid2ln(X509_get_signature_nid(x509)) : nullptr;
    std::string name = longName != nullptr ? longName : "";
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name.find("rsaencryption") != std::string::npos)
        name = "RSAEncryption";
    else if (name.find("ecdsa") != std::string::npos)
        name = "ECDSA";
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    if (name.find("RSA") != std::string::npos)
        return IPrivateKey::AlgRSA;
    if (name == "ECDSA")
        return IPrivateKey::AlgECC;
    return IPrivateKey::AlgUnknown;
}

qelstd::QelBasicString<char> ICertificate::GetKeyEccCurveOid() {
    QELPKI2_FUNC_SCOPE();
    if (GetKeyGenAlg() != IPrivateKey::AlgECC)
        return {};
    return GetCurveOid(GetParsedCertificate().GetX509());
}

qelstd::QelBasicString<char> ICertificate::GetParsedCertAsXML() {
    const KeyInfo info = GetPrivateKeyInfo();
    return GetParsedCertAsXML(GetParsedCertificate(), &info);
}

void ICertificate::ShowCertificateDetailsDialog()
{
    const qelstd::QelArray<unsigned char> der = Export();
    QelPKI2_GUI::GetInstance().ShowCertSysDialog(der);
}

} // namespace QelPKI2Lib
