// The Windows system certificate stores the product uses - "MY",
// "REQUEST", "AddressBook", "Root" and "CA", named in any case - as
// folders: the current user's in "$XDG_DATA_HOME/qel-certstores/<name>",
// the machine's in "<ProgramData>/qel-certstores/<name>". Each certificate
// is a DER file named by its SHA-1 thumbprint ("<40 hex digits>.cer"); its
// key-provider property, when it has one, a JSON record beside it
// ("<thumbprint>.keyprov"). Changes take an exclusive lock on the folder's
// ".lock" file and replace whole files, so readers never see half a file.
// A user's store folder is reached as the key folders are: below a home not
// the process' own through no link of its owner's, and used only when it is
// the process' own.
// Memory stores hold their certificates in this process only.
//
// Failures are a false or empty result with the thread's last error
// (platform/LastError.h) set to the Windows code. A file that cannot be
// read as what its name says is skipped (logged), never changed.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/CertContext.h"
#include "platform/FileLock.h"
#include "platform/WinTypes.h"

namespace qelwin {

// CertOpenStore flags of the system-store provider.
constexpr DWORD CERT_SYSTEM_STORE_CURRENT_USER = 0x10000;
constexpr DWORD CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x20000;
constexpr DWORD CERT_STORE_READONLY_FLAG = 0x8000;
constexpr DWORD CERT_STORE_OPEN_EXISTING_FLAG = 0x4000;

// CertAddCertificateContextToStore dispositions.
constexpr DWORD CERT_STORE_ADD_NEW = 1;
constexpr DWORD CERT_STORE_ADD_USE_EXISTING = 2;
constexpr DWORD CERT_STORE_ADD_REPLACE_EXISTING = 3;

// CertFindCertificateInStore find types. The value compared is the DER of a
// certificate for CERT_FIND_EXISTING (the same encoding) and
// CERT_FIND_SUBJECT_CERT (the same issuer and serial number), the SHA-1
// hash, a DER SubjectPublicKeyInfo, or a DER name; for
// CERT_FIND_SUBJECT_STR_A UTF-8 text found, without regard to ASCII case, in
// the subject's attribute values joined by ", ".
constexpr DWORD CERT_FIND_ANY = 0;
constexpr DWORD CERT_FIND_SHA1_HASH = 0x10000;
constexpr DWORD CERT_FIND_ISSUER_NAME = 0x20004;
constexpr DWORD CERT_FIND_SUBJECT_NAME = 0x20007;
constexpr DWORD CERT_FIND_SUBJECT_STR_A = 0x80007;
constexpr DWORD CERT_FIND_PUBLIC_KEY = 0x60000;
constexpr DWORD CERT_FIND_SUBJECT_CERT = 0xB0000;
constexpr DWORD CERT_FIND_EXISTING = 0xD0000;

class CertStore {
public:
    // CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, flags, name). Exactly one
    // location flag; an unknown name or location gives ERROR_INVALID_PARAMETER.
    // The current user's known stores exist for every user, as the system's
    // do: one not written yet opens empty, and opening it for writing makes
    // it. A machine store not made yet, opened existing or read-only, gives
    // ERROR_FILE_NOT_FOUND; a store that cannot be made the file system's
    // error.
    static std::unique_ptr<CertStore> OpenSystem(const std::wstring& name, DWORD flags);
    // CertOpenStore(CERT_STORE_PROV_MEMORY): an empty store in this process
    // only, without name or folder (for example the certificates of a
    // message, or a list of records to search).
    static std::unique_ptr<CertStore> OpenMemory();

    // The store's own spelling of its name ("MY", "AddressBook", ...).
    const std::wstring& Name() const { return m_name; }
    const std::string& Folder() const { return m_folder; }
    bool IsReadOnly() const { return m_readOnly; }

    // Every certificate, in thumbprint order, with its key-provider property.
    std::vector<CertContext> Enumerate() const;

    // CertFindCertificateInStore: the matching certificates in thumbprint
    // order; an unknown find type gives none with ERROR_INVALID_PARAMETER.
    std::vector<CertContext> Find(DWORD findType, const CertBytes& value) const;
    // The first of them; nullopt with CRYPT_E_NOT_FOUND when none.
    std::optional<CertContext> FindFirst(DWORD findType, const CertBytes& value) const;

    // CertAddCertificateContextToStore: keeps the certificate with its
    // key-provider property. A certificate with the same thumbprint is
    // replaced (REPLACE_EXISTING), kept as it is (USE_EXISTING) or refused
    // with CRYPT_E_EXISTS (ADD_NEW). `stored` (may be null) receives the
    // store's certificate. A read-only store refuses with ERROR_ACCESS_DENIED.
    bool Add(const CertContext& certificate, DWORD disposition, CertContext* stored = nullptr);

    // CertDeleteCertificateFromStore: removes the certificate of that
    // thumbprint; CRYPT_E_NOT_FOUND when it is not there.
    bool Delete(const CertContext& certificate);

private:
    CertStore(std::wstring name, std::string folder, bool machine, bool readOnly);
    static std::unique_ptr<CertStore> OpenUsers(const wchar_t* name, const std::string& folder, bool readOnly);
    // Thumbprints of the certificates, in order.
    std::vector<std::string> Thumbprints() const;
    std::optional<CertContext> Entry(const std::string& thumbprint) const;
    // `present` (may be null) tells whether the certificate file is there,
    // readable or not.
    std::optional<CertContext> ReadEntry(const std::string& thumbprint, bool* present = nullptr) const;
    bool AddToMemory(const CertContext& certificate, DWORD disposition, CertContext* stored);
    // The folder of the files, reached now (`held` keeps it open where the
    // store has none held yet); an errno value.
    int Reach(FileDescriptor& held, std::string& folder) const;
    // The writers' lock of the folder; an errno value.
    int LockForWriting(FileDescriptor& lock) const;
    unsigned FileMode() const { return m_machine ? 0644 : 0600; }

    std::wstring m_name;
    std::string m_folder;
    // Where its files are reached: through the folder held open in m_held
    // for a user's store; empty for a user's store not made when opened
    // (looked for again at each read).
    std::string m_reached;
    FileDescriptor m_held;
    bool m_machine;
    bool m_readOnly;
    // A memory store (no folder): its certificates by thumbprint.
    mutable std::mutex m_memoryMutex;
    std::map<std::string, CertContext> m_memory;
};

// CertAddEncodedCertificateToSystemStore: the certificate (DER) into the
// current user's system store of that name, kept as it is when the store
// has it already (CERT_STORE_ADD_USE_EXISTING).
bool CertAddEncodedCertificateToSystemStore(const std::wstring& storeName, const CertBytes& der);

} // namespace qelwin
