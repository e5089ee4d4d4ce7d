/*
 * Keeps one list of CA certificates built from two signed files: the authority's entries come
 * first, the user's follow, and m_authorityCount marks the border. Reload reads both:
 * LoadSignedFile verifies a file, ReadPayload splits its payload and Append parses the
 * certificates. Changes affect the user part alone: the list is altered in memory, Save signs and
 * writes it, and Reload reads it back. m_loadState says what was wrong with a file, m_lastError
 * what stopped an operation. The class takes no lock.
 */
#include "core/CACertStorage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "common/CoreResult.h"
#include "common/QelHelpers.h"
#include "core/ConfigCACertificates.h"
#include "core/CoreLog.h"
#include "platform/Folders.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

namespace Tarnel {
namespace Core {
namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

// Reads a whole regular file up to `limit` bytes; nullopt when it cannot be
// opened, is not a regular file or is larger.
std::optional<std::string> ReadFileBounded(const std::string& path, size_t limit, struct stat* info = nullptr)
{
    struct stat st {};
    const int fd = qelwin::OpenRegularFile(path, &st);
    if (fd < 0) {
        if (errno == qelwin::kNotRegularFile)
            CoreLogError(GetCoreLogTarget(), "CACertStorage: %s is not a regular file, not read", path.c_str());
        return std::nullopt;
    }
    // Turns away an oversized file before reading; the loop checks again because the file may grow
    // in the meantime.
    if (static_cast<uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // The sign is tested first: cast to size_t, a failed read's -1 would wrap around in the
        // sum.
        if (n < 0 || data.size() + static_cast<size_t>(n) > limit) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (info)
        *info = st;
    return data;
}

// Replaces `path` with `data` without ever leaving it truncated, keeping
// the mode of the file it replaces.
bool WriteFileAtomically(const std::string& path, const std::string& data)
{
    struct stat old {};
    qelwin::ReplaceOptions options;
    // A file that does not exist yet is created with mode 0644; otherwise just the nine permission
    // bits are carried over.
    options.mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0644;
    return qelwin::ReplaceFileContent(path, data.data(), data.size(), options);
}

} // namespace

CACertStorage::Settings CACertStorage::SettingsFor(const void* module)
{
    ConfigCACertificates config;
    config.Load(module);
    Settings settings;
    settings.authority = QelSig1Signer::FromBase64(config.AuthoritySignerName(), config.AuthorityPublicKey());
    settings.user = QelSig1Signer::FromBase64(config.UserSignerName(), config.UserPublicKey());
    const std::string folder = qelwin::ProductDataFolder("Qel Tarnel");
    settings.authorityListPath = folder + "/CA_Certificates.oxb";
    settings.userListPath = folder + "/User_CA_Certificates.oxb";
    settings.signingKeyFile = config.UserSigningKeyFile();
    return settings;
}

CACertStorage::CACertStorage(Settings settings) : m_settings(std::move(settings)) { Reload(); }

CACertStorage::~CACertStorage() = default;

CACertStorage& CACertStorage::Instance()
{
    // The address of this static stands for the module whose configuration is to be loaded.
    static int anchor;
    static CACertStorage storage(SettingsFor(&anchor));
    return storage;
}

void CACertStorage::Clear()
{
    m_certificates.clear();
    m_authorityCount = 0;
}

// Returns the verified payload, or an empty string in all other cases. The reason for an empty
// result is found in m_loadState, which a missing file leaves unchanged.
std::string CACertStorage::LoadSignedFile(const std::string& path, const std::optional<QelSig1Signer>& signer)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::string(); // a missing list is simply empty
    const auto bytes = ReadFileBounded(path, QelSig1File::kMaxFileSize);
    // A list that exists but has no usable signer counts as unreadable; its contents are not used
    // unverified.
    if (!bytes || !signer) {
        m_loadState = kLoadUnreadable;
        return std::string();
    }
    std::string payload;
    switch (QelSig1File::Verify(*bytes, *signer, payload)) {
    case QelSig1File::Check::Ok:
        return payload;
    case QelSig1File::Check::Malformed:
        m_loadState = kLoadUnreadable;
        return std::string();
    case QelSig1File::Check::BadSignature:
        m_loadState = kLoadBadSignature;
        return std::string();
    }
    return std::string();
}

std::optional<std::string> CACertStorage::PemToDer(const std::string& pem)
{
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return std::nullopt;
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1)
        return std::nullopt;
    // The name must be compared before the buffers are freed below. Other PEM types, such as keys,
    // are decoded and then refused.
    const bool isCertificate = std::strcmp(name, "CERTIFICATE") == 0;
    std::string der(reinterpret_cast<char*>(data), static_cast<size_t>(length));
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (!isCertificate)
        return std::nullopt;
    return der;
}

std::string CACertStorage::DerToPem(const std::string& der)
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio(bio.get(), "CERTIFICATE", "", reinterpret_cast<const unsigned char*>(der.data()),
                              static_cast<long>(der.size())) <= 0)
        return std::string();
    char* text = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied before the BIO is
    // released on return.
    const long length = BIO_get_mem_data(bio.get(), &text);
    return std::string(text, static_cast<size_t>(length));
}

bool CACertStorage::Append(const std::string& der)
{
    // The certificate parser of the core: it also refuses certificates
    // without a common name and keys it does not support.
    auto certificate = std::make_unique<Certificate>();
    // The size check protects the cast to the parser's 32-bit length.
    if (der.empty() || der.size() > UINT32_MAX ||
        certificate->Parse(reinterpret_cast<const uint8_t*>(der.data()), static_cast<uint32_t>(der.size())) != OK)
        return false;
    m_certificates.push_back(Entry{der, std::move(certificate)});
    return true;
}

// Adds the payload's certificates to the list. Invalid JSON adds nothing and sets just the load
// state, whereas a certificate that cannot be taken sets m_lastError, on which Reload drops
// everything.
void CACertStorage::ReadPayload(const std::string& payload)
{
    std::vector<std::string> pems;
    switch (ParsePayload(payload, pems)) {
    case PayloadCheck::Empty:
        return;
    case PayloadCheck::Invalid:
        m_loadState = kLoadBadJson;
        return;
    case PayloadCheck::Ok:
        break;
    }
    for (const std::string& pem : pems) {
        const auto der = PemToDer(pem);
        // Skips a user certificate that the authority list already has. With 3 authority entries
        // and 5 in all, a match at 1 is skipped, while an absent one yields 5 and is added. While
        // the authority list itself is read the count is still 0, so nothing is skipped.
        if (der && IndexOf(*der) < m_authorityCount) {
            m_loadState = kLoadDuplicates;
            continue;
        }
        if (!der || m_certificates.size() >= kMaxCertificates || !Append(*der)) {
            m_lastError = kErrParseCertificate;
            return;
        }
    }
}

void CACertStorage::Reload()
{
    m_lastError = kErrNone;
    m_loadState = kLoadOk;
    Clear();
    ReadPayload(LoadSignedFile(m_settings.authorityListPath, m_settings.authority));
    if (m_lastError == kErrNone) {
        // The border has to be set between the two reads: later entries count as the user's, and
        // the duplicate test for them relies on it.
        m_authorityCount = m_certificates.size();
        ReadPayload(LoadSignedFile(m_settings.userListPath, m_settings.user));
    }
    if (m_lastError == kErrNone) {
        // Skipped duplicates are not in memory, so saving now removes them from the user's file
        // too.
        if (m_loadState == kLoadDuplicates)
            Save();
        return;
    }
    // A certificate error in either list empties both, including authority entries that were read
    // successfully.
    Clear();
}

std::optional<std::string> CACertStorage::SignPayload(const std::string& payload) const
{
    if (!m_settings.user)
        return std::nullopt;
    struct stat info {};
    const auto text = ReadFileBounded(m_settings.signingKeyFile, 64 * 1024, &info);
    if (!text)
        return std::nullopt;
    // The private key must be the owner's alone.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        CoreLogError(GetCoreLogTarget(), "CACertStorage: signing key file %s is accessible to others, not used",
                     m_settings.signingKeyFile.c_str());
        return std::nullopt;
    }
    size_t length = 0;
    unsigned char* der = qel_base64_decode(text->c_str(), &length);
    if (!der)
        return std::nullopt;
    std::string key(reinterpret_cast<char*>(der), length);
    // OPENSSL_cleanse is used because a plain memset just before a free may be optimized away.
    OPENSSL_cleanse(der, length);
    std::free(der);
    auto file = QelSig1File::Sign(payload, *m_settings.user, key);
    OPENSSL_cleanse(&key[0], key.size());
    return file;
}

bool CACertStorage::Save()
{
    std::vector<std::string> pems;
    // Starts at the border, so authority certificates are not written into the user's file.
    for (size_t i = m_authorityCount; i < m_certificates.size(); ++i)
        pems.push_back(DerToPem(m_certificates[i].der));
    const auto file = SignPayload(BuildPayload(pems));
    if (!file || !WriteFileAtomically(m_settings.userListPath, *file)) {
        m_lastError = kErrSignFailed;
        return false;
    }
    return true;
}

void CACertStorage::AddCertificate(const std::string& der)
{
    if (!Append(der)) {
        m_lastError = kErrParseCertificate;
        return;
    }
    // Reload resets m_lastError, so the outcome of Save is kept aside and reported afterwards.
    // After a failed save, Reload brings back the list as stored on disk, and the new certificate
    // is gone from memory as well.
    const bool saved = Save();
    Reload();
    if (!saved)
        m_lastError = kErrSignFailed;
}

void CACertStorage::RemoveCertificate(const std::string& der)
{
    const size_t index = IndexOf(der);
    // IndexOf answers the list's size when nothing matches; this must be ruled out before the
    // index is used to erase.
    if (index == m_certificates.size()) {
        m_lastError = kErrRemoveNotFound;
        return;
    }
    // Authority entries cannot be removed here, since Save writes the user's part alone.
    if (index < m_authorityCount) {
        m_lastError = kErrRemoveAuthority;
        return;
    }
    m_certificates.erase(m_certificates.begin() + static_cast<std::ptrdiff_t>(index));
    const bool saved = Save();
    Reload();
    if (!saved)
        m_lastError = kErrSignFailed;
}

// at() throws std::out_of_range for an index past the end, here and in GetPem.
std::string CACertStorage::GetDer(size_t index) const { return m_certificates.at(index).der; }

std::string CACertStorage::GetPem(size_t index) const { return DerToPem(m_certificates.at(index).der); }

const X509* CACertStorage::GetLastAdded() const
{
    // The pointer is obtained from the last entry's Certificate object, which Reload destroys, so
    // do not keep it across adding or removing a certificate.
    return m_certificates.empty() ? nullptr : m_certificates.back().certificate->GetX509();
}

size_t CACertStorage::IndexOf(const std::string& der) const
{
    // Searches from the end, so if the user's list holds the same bytes twice, the later entry is
    // found and removed first. The index is tested before it is decremented because size_t cannot
    // go below 0.
    for (size_t i = m_certificates.size(); i > 0; --i)
        if (m_certificates[i - 1].der == der)
            return i - 1;
    return m_certificates.size();
}

} // namespace Core
} // namespace Tarnel
