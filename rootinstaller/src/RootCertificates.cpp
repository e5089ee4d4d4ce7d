#include "rootinstaller/RootCertificates.h"

#include <fstream>
#include <sstream>

#include "platform/CertStore.h"
#include "platform/CryptoApiStore.h"
#include "platform/CryptoApiString.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

namespace qelroot {

namespace {

constexpr char kBegin[] = "-----BEGIN CERTIFICATE-----";
constexpr char kEnd[] = "-----END CERTIFICATE-----";
// A certificate text far beyond any CA certificate is not the deployment's file.
constexpr std::streamoff kMaxFileBytes = 4 * 1024 * 1024;

int32_t HresultOf(uint32_t error) {
    if (error & 0x80000000u)
        return static_cast<int32_t>(error);
    return error == 0 ? 0 : static_cast<int32_t>(0x80070000u | (error & 0xFFFFu));
}

std::string WithoutLineBreaks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

} // namespace

std::vector<RootCertificate> SplitRootCertificates(const std::string& pemText) {
    std::vector<RootCertificate> out;
    size_t at = 0;
    while ((at = pemText.find(kBegin, at)) != std::string::npos) {
        const size_t end = pemText.find(kEnd, at + sizeof kBegin - 1);
        if (end == std::string::npos)
            break;
        const size_t stop = end + sizeof kEnd - 1;
        out.push_back({out.empty() ? u"Root" : u"CA", WithoutLineBreaks(pemText.substr(at, stop - at))});
        at = stop;
    }
    return out;
}

uint32_t InstallRootCertificate(const RootCertificate& certificate) {
    using namespace qelwin;
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                     CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_OPEN_EXISTING_FLAG,
                                     certificate.store.c_str());
    if (store == nullptr)
        return GetLastError();
    uint32_t result = 0;
    DWORD size = 0;
    const DWORD length = static_cast<DWORD>(certificate.pem.size());
    if (!CryptStringToBinaryA(certificate.pem.c_str(), length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                              nullptr)) {
        result = GetLastError();
    } else {
        std::vector<BYTE> der(size);
        PCCERT_CONTEXT context = nullptr;
        if (!CryptStringToBinaryA(certificate.pem.c_str(), length, CRYPT_STRING_BASE64HEADER, der.data(), &size,
                                  nullptr, nullptr))
            result = GetLastError();
        else if ((context = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size)) == nullptr)
            result = GetLastError();
        else if (!CertAddCertificateContextToStore(store, context, CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
            result = GetLastError();
        if (context != nullptr)
            CertFreeCertificateContext(context);
    }
    CertCloseStore(store, 0);
    return result;
}

int32_t InstallRootCertificatesFrom(const std::string& pemPath) {
    std::ifstream file(pemPath, std::ios::binary);
    if (!file)
        return HresultOf(qelwin::ERROR_FILE_NOT_FOUND);
    std::ostringstream text;
    char buffer[8192];
    std::streamoff total = 0;
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        total += file.gcount();
        if (total > kMaxFileBytes)
            return HresultOf(qelwin::ERROR_INVALID_DATA);
        text.write(buffer, file.gcount());
    }
    const std::vector<RootCertificate> certificates = SplitRootCertificates(text.str());
    if (certificates.empty())
        return HresultOf(qelwin::ERROR_INVALID_DATA);
    int32_t first = 0;
    for (const RootCertificate& certificate : certificates) {
        const uint32_t error = InstallRootCertificate(certificate);
        if (error != 0 && first == 0)
            first = HresultOf(error);
    }
    return first;
}

} // namespace qelroot
