/*
 * Accepts or rejects an MSI package by its Authenticode signature. Both overloads of the entry
 * point obtain a result code and the signer's certificate, one from a path and the other from open
 * descriptors, then hand them to a shared check. That check compares the signer's common name and
 * country with two machine settings, and only when both match does it build a certificate chain,
 * whose error status decides the answer. The certificate context passes along with the call: the
 * shared check releases it, so the entry points must not.
 */
#include "maintenance/MsiSignature.h"

#include "maintenance/Logger.h"
#include "maintenance/MachineSettings.h"

#include <platform/CryptoApiCertNames.h>
#include <platform/CryptoApiChain.h>
#include <platform/LastError.h>
#include <platform/Msi.h>
#include <platform/TextConv.h>

#include <cwchar>
#include <vector>

namespace QelMaintenance {
namespace {

struct StatusText {
    uint32_t value;
    const wchar_t* text;
};

// Rows are matched by whole value, not bit by bit. A status that combines flags, such as 0x21 (0x1
// and 0x20), equals no row and yields no text. The texts serve the log only; the verdict comes
// from the number itself.
const StatusText kErrorTexts[] = {
    {0x0, L"No error found for this certificate or chain.\n"},
    {0x1, L"This certificate or one of the certificates in the certificate chain is not time-valid."},
    {0x4, L"Trust for this certificate or one of the certificates in the certificate chain has been revoked."},
    {0x8, L"The certificate or one of the certificates in the certificate chain does not have a valid signature."},
    {0x10, L"The certificate or certificate chain is not valid in its proposed usage."},
    {0x20, L"The certificate or certificate chain is based on an untrusted root."},
    {0x40, L"The revocation status of the certificate or one of thecertificates in the certificate chain is "
           L"unknown."},
    {0x80, L"One of the certificates in the chain was issued by a certification authority that the original "
           L"certificate had certified."},
    {0x10000, L"The certificate chain is not complete."},
    {0x20000, L"A CTL used to create this chain was not time-valid."},
    {0x40000, L"A CTL used to create this chain did not have a valid signature."},
    {0x80000, L"A CTL used to create this chain is not valid for this usage."},
};

const StatusText kInfoTexts[] = {
    {0x0, L"No information status reported."},
    {0x1, L"An exact match issuer certificate has been found for this certificate."},
    {0x2, L"A key match issuer certificate has been found for this certificate."},
    {0x4, L"A name match issuer certificate has been found for this certificate."},
    {0x8, L"This certificate is self-signed."},
    {0x10000, L"The certificate chain created is a complex chain."},
};

// Returns nullptr for a value without a row, so callers must test the result before printing it.
const wchar_t* TextOf(const StatusText* table, size_t count, uint32_t status)
{
    for (size_t i = 0; i < count; ++i)
        if (table[i].value == status)
            return table[i].text;
    return nullptr;
}

// Text that can't be converted becomes an empty string, which the signer check then treats as a
// mismatch.
std::wstring WideOf(const std::u16string& text)
{
    return qelwin::Utf16ToWide(text).value_or(std::wstring());
}

// The chain of the signer, built by an engine of its own over the
// machine's and the user's "Root" and "CA" stores at the current time,
// without revocation checks; its statuses, or false when no engine was
// created or no chain was built.
bool BuildChain(const Logger& log, qelwin::PCCERT_CONTEXT signer, uint32_t& errorStatus, uint32_t& infoStatus)
{
    using namespace qelwin;
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = sizeof config;
    config.dwFlags = CERT_CHAIN_CACHE_END_CERT;
    HCERTCHAINENGINE engine = nullptr;
    if (!CertCreateCertificateChainEngine(&config, &engine)) {
        log.Error(L"The engine creation function failed.");
        return false;
    }
    log.Debug(L"A chain engine has been created.");
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    // A usage list with no identifiers asks for no particular purpose, so the chain isn't rejected
    // for lacking a given extended key usage.
    para.RequestedUsage.dwType = 0;
    para.RequestedUsage.Usage.cUsageIdentifier = 0;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    const BOOL built = CertGetCertificateChain(engine, signer, nullptr, nullptr, &para, 0, nullptr, &chain);
    log.Debug(L"VerifyMsiAuthenticodeSignature() CertGetCertificateChain result=%d", built ? 1 : 0);
    const bool result = built && chain != nullptr;
    if (result) {
        // The statuses live inside the chain context, so they are copied out before it is freed.
        // When no chain was built, the caller's variables stay untouched.
        errorStatus = chain->TrustStatus.dwErrorStatus;
        infoStatus = chain->TrustStatus.dwInfoStatus;
        CertFreeCertificateChain(chain);
    }
    // Reached whether or not a chain was built, so the engine is released on both paths.
    CertFreeCertificateChainEngine(engine);
    return result;
}

} // namespace

// Asks twice: first for the size, then for the text. The size counts the terminating null, so "DE"
// gives 3, and 1 means the attribute is absent or empty; both cases return an empty string.
std::wstring GetCertNameAttribute(qelwin::PCCERT_CONTEXT certificate, const char* oid)
{
    using namespace qelwin;
    const DWORD length = CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, oid, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::vector<WCHAR> text(length, u'\0');
    CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, oid, text.data(), length);
    // Building the string from the bare pointer stops at the null, which keeps the terminator out
    // of later comparisons.
    return WideOf(std::u16string(text.data()));
}

// Makes visible in the log what two similar-looking names differ in, such as a trailing space or a
// lookalike letter. Each character gives at least two digits and larger ones give more, with no
// separator: "DE" becomes "4445", while the euro sign alone becomes "20ac".
std::wstring HexDump(const std::wstring& text)
{
    std::wstring hex;
    wchar_t digits[16];
    for (wchar_t c : text) {
        std::swprintf(digits, 16, L"%02x", static_cast<unsigned>(c));
        hex += digits;
    }
    return hex;
}

// Logs nothing for a status that has no row of its own, so silence here doesn't mean that the
// chain was accepted.
void LogChainErrorStatus(uint32_t status)
{
    const wchar_t* text = TextOf(kErrorTexts, std::size(kErrorTexts), status);
    if (text == nullptr)
        return;
    if (status == 0)
        Logger(L"Maintenance").Info(L"%ls", text);
    else
        Logger(L"Maintenance").Error(L"%ls", text);
}

void LogChainInfoStatus(uint32_t status)
{
    if (const wchar_t* text = TextOf(kInfoTexts, std::size(kInfoTexts), status))
        Logger(L"Maintenance").Error(L"%ls", text);
}

namespace {

// The rest of the check, once the signature was read and verified over the
// package (`result` 0 and its signer) or not.
bool CheckSigner(const Logger& log, qelwin::HRESULT result, qelwin::PCCERT_CONTEXT signer)
{
    using namespace qelwin;
    log.Debug(L"MsiGetFileSignatureInformationW result=0x%08x", static_cast<unsigned>(result));
    // Any nonzero code is a rejection, even a positive one that the usual HRESULT test would count
    // as success. A signer may have been handed over all the same, hence the release before
    // returning.
    if (result != 0) {
        if (signer != nullptr)
            CertFreeCertificateContext(signer);
        const std::wstring text = Utf8ToWideLossy(ErrorText(static_cast<uint32_t>(result)));
        log.Debug(L"MsiGetFileSignatureInformationW ERROR result=0x%08x '%ls'", static_cast<unsigned>(result),
                  text.c_str());
        return false;
    }
    const std::wstring cn = GetCertNameAttribute(signer, "2.5.4.3");
    const std::wstring c = GetCertNameAttribute(signer, "2.5.4.6");
    const std::wstring requiredCn = Utf8ToWideLossy(MachineSetting("InstallerSignerCommonName"));
    const std::wstring requiredC = Utf8ToWideLossy(MachineSetting("InstallerSignerCountry"));
    log.Debug(L"MSI     : cn='%ls' c='%ls'", cn.c_str(), c.c_str());
    log.Debug(L"        : cn='%ls' c='%ls'", HexDump(cn).c_str(), HexDump(c).c_str());
    log.Debug(L"required: cn='%ls' c='%ls'", requiredCn.c_str(), requiredC.c_str());
    log.Debug(L"        : cn='%ls' c='%ls'", HexDump(requiredCn).c_str(), HexDump(requiredC).c_str());
    bool valid = false;
    // No configured signer trusts nobody: an empty name would match a
    // certificate without one.
    if (requiredCn.empty() || cn != requiredCn) {
        log.Error(L"MSI package is not signed by the authorised signer (cn).");
    } else if (requiredC.empty() || c != requiredC) {
        log.Error(L"MSI package is not signed by the authorised signer. (c)");
    } else {
        log.Error(L"MSI package is signed by the authorised signer.");
        uint32_t errorStatus = 0, infoStatus = 0;
        if (BuildChain(log, signer, errorStatus, infoStatus)) {
            // A single error bit is enough to reject, including bits without a text: 0x21 logs no
            // explanation but still gives false. The info status has no influence. If no chain
            // could be built, the result stays false.
            valid = errorStatus == 0;
            LogChainErrorStatus(errorStatus);
            LogChainInfoStatus(infoStatus);
        }
    }
    CertFreeCertificateContext(signer);
    log.Debug(L"VerifyMsiAuthenticodeSignature() result=%d. END", valid ? 1 : 0);
    return valid;
}

} // namespace

bool VerifyMsiAuthenticodeSignature(const std::wstring& package)
{
    using namespace qelwin;
    const Logger log(L"Maintenance");
    log.Debug(L"VerifyMsiAuthenticodeSignature('%ls')", package.c_str());
    const std::u16string path = WideToUtf16(package).value_or(std::u16string());
    PCCERT_CONTEXT signer = nullptr;
    // With this flag a package whose content no longer matches its signed hash makes the call
    // fail. Without it, a request for the certificate alone could succeed on an altered package.
    const HRESULT result = MsiGetFileSignatureInformationW(path.c_str(), MSI_INVALID_HASH_IS_FATAL, &signer, nullptr,
                                                           nullptr);
    return CheckSigner(log, result, signer);
}

// Works on descriptors the caller has already opened and doesn't close them here. The package name
// is used only for the log, so the caller must make sure that it belongs to the same file as the
// descriptor.
bool VerifyMsiAuthenticodeSignature(const std::wstring& package, int packageFd, int signatureFd)
{
    using namespace qelwin;
    const Logger log(L"Maintenance");
    log.Debug(L"VerifyMsiAuthenticodeSignature('%ls')", package.c_str());
    PCCERT_CONTEXT signer = nullptr;
    const HRESULT result = MsiGetDescriptorSignatureInformation(packageFd, signatureFd, &signer);
    return CheckSigner(log, result, signer);
}

} // namespace QelMaintenance
