// The process-wide store of CA certificates the core trusts beside the
// card: the authority's signed list "CA_Certificates.oxb" (read only) and
// the user's list "User_CA_Certificates.oxb", which the store signs and
// rewrites itself. Both are QELSIG1 files with a JSON payload.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <openssl/x509.h>

#include "core/Certificate.h"
#include "core/QelSig1File.h"

namespace Tarnel {
namespace Core {

class CACertStorage {
public:
    // Last error.
    static constexpr int kErrNone = 0;
    static constexpr int kErrSignFailed = 3;
    static constexpr int kErrParseCertificate = 5;
    static constexpr int kErrRemoveAuthority = 6;
    static constexpr int kErrRemoveNotFound = 7;
    // Load state.
    static constexpr int kLoadOk = 0;
    static constexpr int kLoadUnreadable = 1;
    static constexpr int kLoadBadSignature = 2;
    static constexpr int kLoadBadJson = 4;
    static constexpr int kLoadDuplicates = 8;

    static constexpr size_t kMaxCertificates = 4096;

    struct Settings {
        std::optional<QelSig1Signer> authority; // no entry: the list is never trusted
        std::optional<QelSig1Signer> user;
        std::string authorityListPath;
        std::string userListPath;
        std::string signingKeyFile;
    };

    // Settings from [CACertificates] of Tarnel.ini found for `module`, the
    // lists in the product's ProgramData folder.
    static Settings SettingsFor(const void* module);

    // Reads both lists.
    explicit CACertStorage(Settings settings);
    ~CACertStorage();
    CACertStorage(const CACertStorage&) = delete;
    CACertStorage& operator=(const CACertStorage&) = delete;

    // The process-wide store, built (and both lists read) on first use.
    static CACertStorage& Instance();
    // The store takes no lock of its own: callers hold this one around a
    // change or reload and the reads of its outcome (several reader-card
    // pairs may use the store at once).
    std::recursive_mutex& Mutex() { return m_mutex; }

    void Reload();
    void AddCertificate(const std::string& der);
    // Removes the user-list certificate with these DER bytes (the card
    // record's certificate bytes); the later copy when there are several.
    void RemoveCertificate(const std::string& der);

    size_t GetCount() const { return m_certificates.size(); }
    std::string GetDer(size_t index) const;   // std::out_of_range outside
    std::string GetPem(size_t index) const;   // std::out_of_range outside
    const X509* GetLastAdded() const;         // null when empty
    size_t IndexOf(const std::string& der) const;
    int GetLastError() const { return m_lastError; }
    int GetLoadState() const { return m_loadState; }
    size_t GetAuthorityCount() const { return m_authorityCount; }

    // The verified payload of a QELSIG1 file, or the empty text (setting the
    // load state as the reason).
    std::string LoadSignedFile(const std::string& path, const std::optional<QelSig1Signer>& signer);
    // The complete user-list file for `payload`; nullopt when the signing
    // key is missing, unsafe or unusable.
    std::optional<std::string> SignPayload(const std::string& payload) const;

    enum class PayloadCheck { Empty, Invalid, Ok };
    // Splits a list payload into its PEM texts (bounded).
    static PayloadCheck ParsePayload(const std::string& payload, std::vector<std::string>& pems);
    // The payload the store writes for these PEM texts.
    static std::string BuildPayload(const std::vector<std::string>& pems);
    static std::optional<std::string> PemToDer(const std::string& pem);
    static std::string DerToPem(const std::string& der);

private:
    std::recursive_mutex m_mutex;
    struct Entry {
        std::string der;
        std::unique_ptr<Certificate> certificate;
    };

    void ReadPayload(const std::string& payload);
    bool Append(const std::string& der);
    bool Save();
    void Clear();

    Settings m_settings;
    std::vector<Entry> m_certificates;
    size_t m_authorityCount = 0;
    int m_lastError = kErrNone;
    int m_loadState = kLoadOk;
};

} // namespace Core
} // namespace Tarnel
