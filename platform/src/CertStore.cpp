/*
 * Keeps certificates in a folder, as files named by thumbprint, or in a map in memory; an empty
 * m_folder selects the map. OpenSystem checks the name, location and folder before it gives out a
 * store. A search goes from Find through Thumbprints to Entry, which for a folder reads the files
 * anew each time, so changes by other processes show up. Add and Delete on a folder take its lock
 * file first, while readers take no lock and depend on the order in which Add writes the two
 * files.
 */
#include "platform/CertStore.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/x509.h>

#include "CertStoreRecord.h"
#include "FileReplace.h"
#include "platform/Folders.h"
#include "platform/LastError.h"
#include "platform/PlatformLog.h"
#include "platform/RegularFile.h"
#include "platform/WinErrorStorage.h"

namespace qelwin {
namespace {

constexpr DWORD kLocationMask = 0x00FF0000;
const char kCertificateSuffix[] = ".cer";
const char kRecordSuffix[] = ".keyprov";
const char kDamagedSuffix[] = ".damaged";

// The stores the product knows, in their own spelling.
const wchar_t* const kStoreNames[] = {L"MY", L"REQUEST", L"AddressBook", L"Root", L"CA"};

// Changes ASCII letters only, so that matching a store name does not depend on the locale.
std::wstring Upper(const std::wstring& text)
{
    std::wstring upper = text;
    for (wchar_t& c : upper)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return upper;
}

// Cuts each character to one byte, which loses nothing for the ASCII names in kStoreNames, the
// only ones passed here.
std::string Ascii(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Returns false so that a caller can set the error and leave in one statement, or use it as the
// right side of `||`.
bool Fail(int32_t code)
{
    SetLastError(static_cast<uint32_t>(code));
    return false;
}

bool FailErrno(int errnoValue)
{
    SetLastErrorFromErrno(errnoValue);
    return false;
}

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The subject's attribute values joined by ", ", as CertNameToStr gives them
// in its simple form.
std::string SubjectText(const CertContext& cert)
{
    const unsigned char* cursor = cert.SubjectName().data();
    X509_NAME* name = d2i_X509_NAME(nullptr, &cursor, static_cast<long>(cert.SubjectName().size()));
    std::string text;
    for (int i = 0; name != nullptr && i < X509_NAME_entry_count(name); ++i) {
        unsigned char* value = nullptr;
        // OpenSSL allocates `value` on success, hence the free below; a negative length means
        // there is no value, and the attribute is left out. Common name Ann and organization
        // Example give "Ann, Example".
        const int length = ASN1_STRING_to_UTF8(&value, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
        if (length < 0)
            continue;
        if (!text.empty())
            text += ", ";
        text.append(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
        OPENSSL_free(value);
    }
    X509_NAME_free(name);
    return text;
}

// What `value` holds depends on the search type: a hash, an encoded name, a key, a whole
// certificate or text. For CERT_FIND_SUBJECT_CERT it is not looked at, since Find has already
// parsed it into `subjectCert`.
bool Matches(const CertContext& cert, DWORD findType, const CertBytes& value,
             const std::optional<CertContext>& subjectCert)
{
    switch (findType) {
    case CERT_FIND_ANY: return true;
    case CERT_FIND_SHA1_HASH: return cert.Sha1Hash() == value;
    case CERT_FIND_ISSUER_NAME: return CertCompareCertificateName(cert.IssuerName(), value);
    case CERT_FIND_SUBJECT_NAME: return CertCompareCertificateName(cert.SubjectName(), value);
    case CERT_FIND_PUBLIC_KEY: return cert.PublicKeyInfo() == value;
    case CERT_FIND_SUBJECT_CERT: return subjectCert && CertCompareCertificate(cert, *subjectCert);
    case CERT_FIND_EXISTING: return cert.Encoded() == value;
    case CERT_FIND_SUBJECT_STR_A:
        // Looks for a part of the subject, ignoring the case of ASCII letters: "EXAM" matches
        // "Ann, Example", and an empty text matches every certificate.
        return LowerAscii(SubjectText(cert)).find(LowerAscii(std::string(value.begin(), value.end()))) !=
               std::string::npos;
    default: return false;
    }
}

// A machine store's folder is used only when it is a folder itself, no link
// to another, and root's or the caller's: whoever else owns it could read
// and change what is stored.
bool IsMachineStoreFolder(const std::string& folder)
{
    struct stat info;
    // lstat looks at the link itself; stat would follow it and the link test below could not
    // succeed.
    if (lstat(folder.c_str(), &info) != 0)
        return FailErrno(errno);
    if (S_ISLNK(info.st_mode) || (info.st_uid != geteuid() && info.st_uid != 0)) {
        PlatformLog("Certificate store folder " + folder + " is " +
                    (S_ISLNK(info.st_mode) ? "a link" : "not the user's own") + "; the store is not used");
        return Fail(ERROR_ACCESS_DENIED);
    }
    return S_ISDIR(info.st_mode) || FailErrno(ENOTDIR);
}

} // namespace

// m_reached is copied from the member because the parameter has been moved from, so m_folder must
// be declared before m_reached. OpenUsers later replaces it with the path it reached.
CertStore::CertStore(std::wstring name, std::string folder, bool machine, bool readOnly)
    : m_name(std::move(name)), m_folder(std::move(folder)), m_reached(m_folder), m_machine(machine),
      m_readOnly(readOnly)
{
}

// Gives 0 or an errno value. Callers keep `lock` in scope until they return, so that it covers all
// their steps.
int CertStore::LockForWriting(FileDescriptor& lock) const
{
    return LockExclusive(m_reached + "/.lock", FileMode(), lock);
}

std::unique_ptr<CertStore> CertStore::OpenSystem(const std::wstring& name, DWORD flags)
{
    const wchar_t* known = nullptr;
    // The match ignores case, but `known` points to the listed spelling, so "root" opens the
    // folder "Root" and the caller's text never becomes part of a path.
    for (const wchar_t* candidate : kStoreNames)
        if (Upper(name) == Upper(candidate))
            known = candidate;
    DWORD location = flags & kLocationMask;
    // The location bits must equal one of the two values; none set, or another location, is
    // refused.
    if (!known || (location != CERT_SYSTEM_STORE_CURRENT_USER && location != CERT_SYSTEM_STORE_LOCAL_MACHINE)) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool machine = location == CERT_SYSTEM_STORE_LOCAL_MACHINE;
    std::string folder = (machine ? ProgramDataFolder() : UserDataFolder()) + "/qel-certstores/" + Ascii(known);
    bool readOnly = (flags & CERT_STORE_READONLY_FLAG) != 0;
    if (!machine)
        return OpenUsers(known, folder, readOnly);
    // The machine's stores exist once made (by an installer).
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            FailErrno(errno);
            return nullptr;
        }
        // Only an opening for writing that does not insist on an existing store may make the
        // folder.
        if (readOnly || (flags & CERT_STORE_OPEN_EXISTING_FLAG)) {
            Fail(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        if (int rc = MakeFolders(folder, 0755); rc != 0) {
            FailErrno(rc);
            return nullptr;
        }
    }
    // The parent is checked as well, since its owner could put another folder in this one's place.
    // Folders made just above pass through the same check.
    if (!IsMachineStoreFolder(FolderOf(folder)) || !IsMachineStoreFolder(folder))
        return nullptr;
    return std::unique_ptr<CertStore>(new CertStore(known, folder, true, readOnly));
}

std::unique_ptr<CertStore> CertStore::OpenUsers(const wchar_t* name, const std::string& folder, bool readOnly)
{
    // The current user's known stores are the system's own: they exist for
    // every user (also to a caller that asks for an existing store only),
    // empty until their folder is made by the first opening for writing.
    // The stores' folder, then the store's own, each the process' own.
    std::unique_ptr<CertStore> store(new CertStore(name, folder, false, readOnly));
    std::string reached;
    int rc = ReachKeyFile(folder, !readOnly, store->m_held, reached);
    if (rc == 0)
        rc = ReachKeyFile(folder + "/.lock", !readOnly, store->m_held, reached);
    // A reader may come before the first writer. The store opens with an empty m_reached, which
    // makes Reach look for the folder again at each read, so certificates written later are found.
    if (rc == ENOENT && readOnly) {
        store->m_reached.clear();
        return store;
    }
    if (rc == ELOOP || rc == ENOTDIR || rc == EPERM) {
        PlatformLog("Certificate store folder " + folder + " is a link or not the user's own; the store is not used");
        Fail(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (rc != 0) {
        FailErrno(rc);
        return nullptr;
    }
    // Dropping ".lock" from the reached path leaves the store's own folder, which later reads and
    // writes use.
    store->m_reached = FolderOf(reached);
    return store;
}

// Gives 0 and the folder to read from, or an errno value with `folder` unchanged. The caller keeps
// `held` in scope as long as it uses `folder`. Being const, it does not remember a folder found
// late, so the walk is repeated until the store is opened again.
int CertStore::Reach(FileDescriptor& held, std::string& folder) const
{
    if (!m_reached.empty()) {
        folder = m_reached;
        return 0;
    }
    std::string reached;
    int rc = ReachKeyFile(m_folder, false, held, reached);
    if (rc == 0)
        rc = ReachKeyFile(m_folder + "/.lock", false, held, reached);
    if (rc == 0)
        folder = FolderOf(reached);
    return rc;
}

// The empty folder is what marks a store as kept in memory.
std::unique_ptr<CertStore> CertStore::OpenMemory()
{
    return std::unique_ptr<CertStore>(new CertStore(std::wstring(), std::string(), false, false));
}

// Reads one entry, logging why a file that exists cannot be used. `present` is false only for
// ENOENT, so a damaged or unreadable file gives nullopt with `present` true; Add tells a damaged
// entry from a missing one by this.
std::optional<CertContext> CertStore::ReadEntry(const std::string& thumbprint, bool* present) const
{
    // This path serves the log messages; the file itself is read through the folder Reach gives.
    std::string path = m_folder + "/" + thumbprint + kCertificateSuffix;
    std::string der;
    FileDescriptor held;
    std::string folder;
    int rc = Reach(held, folder);
    if (rc == 0)
        rc = ReadWholeFile(folder + "/" + thumbprint + kCertificateSuffix, kMaxCertificateFileBytes, der);
    if (present)
        *present = rc != ENOENT;
    if (rc == kNotRegularFile) {
        PlatformLog("Certificate store file " + path + " is not a regular file; it is skipped");
        return std::nullopt;
    }
    if (rc != 0) {
        if (rc != ENOENT)
            PlatformLog("Certificate store file " + path + " cannot be read (errno " + std::to_string(rc) +
                        "); it is skipped");
        return std::nullopt;
    }
    std::string recordPath = m_folder + "/" + thumbprint + kRecordSuffix;
    std::string record;
    // A missing record is normal: it is passed on as null and not logged.
    int recordRc = ReadWholeFile(folder + "/" + thumbprint + kRecordSuffix, kMaxRecordFileBytes, record);

    std::string reason, recordProblem;
    std::optional<CertContext> cert =
        ReadStoredCertificate(thumbprint, der, recordRc == 0 ? &record : nullptr, reason, recordProblem);
    if (!cert) {
        PlatformLog("Certificate store file " + path + " is damaged (" + reason + "); it is skipped");
        return std::nullopt;
    }
    // A record that could not be read was passed as null, so recordProblem is still empty here and
    // no parse message is overwritten.
    if (recordRc == kNotRegularFile)
        recordProblem = "not a regular file";
    else if (recordRc != 0 && recordRc != ENOENT)
        recordProblem = "errno " + std::to_string(recordRc);
    if (!recordProblem.empty())
        PlatformLog("Key-provider record " + recordPath + " is damaged (" + recordProblem +
                    "); the certificate is listed without it");
    return cert;
}

std::vector<CertContext> CertStore::Enumerate() const
{
    return Find(CERT_FIND_ANY, CertBytes());
}

// The search type is checked before the store is touched. An empty result stands for no match as
// well as for a failure.
std::vector<CertContext> CertStore::Find(DWORD findType, const CertBytes& value) const
{
    std::vector<CertContext> found;
    std::optional<CertContext> subjectCert;
    switch (findType) {
    case CERT_FIND_SUBJECT_CERT:
        // Parsed once here rather than for each entry; bytes that are no certificate match
        // nothing.
        subjectCert = CertContext::FromDer(value);
        if (!subjectCert)
            return found;
        break;
    case CERT_FIND_ANY:
    case CERT_FIND_SHA1_HASH:
    case CERT_FIND_ISSUER_NAME:
    case CERT_FIND_SUBJECT_NAME:
    case CERT_FIND_PUBLIC_KEY:
    case CERT_FIND_EXISTING:
    case CERT_FIND_SUBJECT_STR_A:
        break;
    default:
        Fail(ERROR_INVALID_PARAMETER);
        return found;
    }
    // No lock spans the loop: an entry deleted after the names were listed comes back as nullopt
    // and is passed over.
    for (const std::string& thumbprint : Thumbprints()) {
        std::optional<CertContext> cert = Entry(thumbprint);
        if (cert && Matches(*cert, findType, value, subjectCert))
            found.push_back(std::move(*cert));
    }
    return found;
}

// Lists names only and opens no certificate, so a listed entry may still prove damaged when it is
// read.
std::vector<std::string> CertStore::Thumbprints() const
{
    std::vector<std::string> thumbprints;
    if (m_folder.empty()) {
        std::lock_guard<std::mutex> lock(m_memoryMutex);
        for (const auto& entry : m_memory)
            thumbprints.push_back(entry.first);
        return thumbprints;
    }
    FileDescriptor held;
    std::string folder;
    if (int rc = Reach(held, folder); rc != 0) {
        // A store not written yet holds nothing.
        if (rc != ENOENT)
            FailErrno(rc);
        return thumbprints;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        // A store not written yet holds nothing.
        if (errno != ENOENT)
            FailErrno(errno);
        return thumbprints;
    }
    // sizeof counts the closing NUL, so ".cer" gives 5 - 1 = 4.
    const size_t suffixSize = sizeof(kCertificateSuffix) - 1;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // A file named just ".cer" has no thumbprint and is passed over, as are records and
        // entries set aside, whose names end in ".keyprov" and ".damaged".
        if (name.size() <= suffixSize || name.compare(name.size() - suffixSize, suffixSize, kCertificateSuffix) != 0)
            continue;
        if (IsThumbprintName(name.substr(0, name.size() - suffixSize)))
            thumbprints.push_back(name.substr(0, name.size() - suffixSize));
        else
            PlatformLog("Certificate store file " + m_folder + "/" + name +
                        " is not named by its certificate's upper-case SHA-1 thumbprint; it is skipped");
    }
    closedir(dir);
    // readdir gives no fixed order; sorting makes the order of results, and so FindFirst's choice,
    // repeatable.
    std::sort(thumbprints.begin(), thumbprints.end());
    return thumbprints;
}

std::optional<CertContext> CertStore::Entry(const std::string& thumbprint) const
{
    if (!m_folder.empty())
        return ReadEntry(thumbprint);
    std::lock_guard<std::mutex> lock(m_memoryMutex);
    auto it = m_memory.find(thumbprint);
    // The copy is made under the lock, so it stays valid when another thread then deletes the
    // entry.
    return it == m_memory.end() ? std::nullopt : std::optional<CertContext>(it->second);
}

// Builds Find's whole list and takes its head, in a folder store the match with the lowest
// thumbprint.
std::optional<CertContext> CertStore::FindFirst(DWORD findType, const CertBytes& value) const
{
    std::vector<CertContext> found = Find(findType, value);
    if (found.empty()) {
        if (GetLastError() != static_cast<uint32_t>(ERROR_INVALID_PARAMETER))
            Fail(CRYPT_E_NOT_FOUND);
        return std::nullopt;
    }
    return found.front();
}

bool CertStore::Add(const CertContext& certificate, DWORD disposition, CertContext* stored)
{
    if (m_readOnly)
        return Fail(ERROR_ACCESS_DENIED);
    // The range test works because the dispositions are consecutive numbers, with
    // CERT_STORE_ADD_USE_EXISTING between these two.
    if (disposition < CERT_STORE_ADD_NEW || disposition > CERT_STORE_ADD_REPLACE_EXISTING)
        return Fail(ERROR_INVALID_PARAMETER);
    if (m_folder.empty())
        return AddToMemory(certificate, disposition, stored);
    // The record's text is made before the lock and before any file changes, so a name that cannot
    // be converted leaves the store as it was.
    std::string record;
    if (certificate.KeyProvInfo() && !WriteKeyProvRecord(*certificate.KeyProvInfo(), record))
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    mode_t mode = FileMode();
    FileDescriptor lock;
    // Taken before looking for an existing entry, so that no other writer holding to the lock can
    // add or remove it between the look and the write.
    if (int rc = LockForWriting(lock); rc != 0)
        return FailErrno(rc);
    std::string base = m_reached + "/" + certificate.Thumbprint();
    bool keepRecord = false;
    if (disposition != CERT_STORE_ADD_REPLACE_EXISTING) {
        bool present = false;
        if (std::optional<CertContext> existing = ReadEntry(certificate.Thumbprint(), &present)) {
            if (disposition == CERT_STORE_ADD_NEW)
                return Fail(CRYPT_E_EXISTS);
            // The caller gets the entry as stored, with its own key-provider information; that of
            // `certificate` is not written.
            if (stored)
                *stored = *existing;
            return true;
        }
        if (present) {
            // A damaged entry of this certificate: its file is kept aside for
            // whoever looks into it, and its key record, which may be the
            // only link to a key, stays as it is.
            std::string aside = base + kCertificateSuffix + kDamagedSuffix;
            // rename replaces an earlier ".damaged" file of the same thumbprint, so at most one is
            // kept.
            if (rename((base + kCertificateSuffix).c_str(), aside.c_str()) != 0)
                return FailErrno(errno);
            const std::string named = m_folder + "/" + certificate.Thumbprint() + kCertificateSuffix;
            PlatformLog("Certificate store file " + named + " is damaged; it is moved to " + named + kDamagedSuffix +
                        " and the certificate is written anew");
            struct stat info;
            // Any record counts, even an unreadable one. Once it is kept, the key-provider
            // information in `certificate` is not written.
            keepRecord = lstat((base + kRecordSuffix).c_str(), &info) == 0;
        }
    }
    // The record first: a certificate file is never seen with a record of
    // another certificate, only (for a moment) with its new record.
    int rc = 0;
    if (!keepRecord) {
        // Without key-provider information a leftover record must go, or the certificate would be
        // listed with it; that there is none is no error.
        if (certificate.KeyProvInfo())
            rc = ReplaceFile(base + kRecordSuffix, record, mode);
        else if (unlink((base + kRecordSuffix).c_str()) != 0 && errno != ENOENT)
            rc = errno;
    }
    if (rc == 0) {
        const CertBytes& der = certificate.Encoded();
        rc = ReplaceFile(base + kCertificateSuffix, std::string(der.begin(), der.end()), mode);
    }
    if (rc != 0)
        return FailErrno(rc);
    if (stored)
        *stored = keepRecord ? ReadEntry(certificate.Thumbprint()).value_or(certificate) : certificate;
    return true;
}

// Add has already checked the disposition and the right to write. With CERT_STORE_ADD_USE_EXISTING
// and an entry present neither branch applies, and `stored` gets the old entry.
bool CertStore::AddToMemory(const CertContext& certificate, DWORD disposition, CertContext* stored)
{
    std::lock_guard<std::mutex> lock(m_memoryMutex);
    auto it = m_memory.find(certificate.Thumbprint());
    if (it != m_memory.end() && disposition == CERT_STORE_ADD_NEW)
        return Fail(CRYPT_E_EXISTS);
    if (it == m_memory.end() || disposition == CERT_STORE_ADD_REPLACE_EXISTING)
        it = m_memory.insert_or_assign(certificate.Thumbprint(), certificate).first;
    if (stored)
        *stored = it->second;
    return true;
}

// The entry is found by thumbprint alone; the key-provider information in `certificate` plays no
// part.
bool CertStore::Delete(const CertContext& certificate)
{
    if (m_readOnly)
        return Fail(ERROR_ACCESS_DENIED);
    if (m_folder.empty()) {
        std::lock_guard<std::mutex> lock(m_memoryMutex);
        return m_memory.erase(certificate.Thumbprint()) > 0 || Fail(CRYPT_E_NOT_FOUND);
    }
    FileDescriptor lock;
    if (int rc = LockForWriting(lock); rc != 0)
        return FailErrno(rc);
    std::string base = m_reached + "/" + certificate.Thumbprint();
    // The certificate file goes first because it alone makes the entry listed. If the record then
    // stays behind, the next Add of this certificate replaces or removes it.
    if (unlink((base + kCertificateSuffix).c_str()) != 0)
        return errno == ENOENT ? Fail(CRYPT_E_NOT_FOUND) : FailErrno(errno);
    unlink((base + kRecordSuffix).c_str());
    // Syncing the folder makes the removal last through a power loss. A failure here does not
    // change the result, as the entry is already gone.
    FileDescriptor dir(open(m_reached.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        fsync(dir.Get());
    return true;
}

bool CertAddEncodedCertificateToSystemStore(const std::wstring& storeName, const CertBytes& der)
{
    // Parsing comes first, so bytes that are no certificate do not cause a store folder to be
    // made.
    std::optional<CertContext> certificate = CertContext::FromDer(der);
    if (!certificate)
        return false;
    std::unique_ptr<CertStore> store = CertStore::OpenSystem(storeName, CERT_SYSTEM_STORE_CURRENT_USER);
    // Adding the same certificate again succeeds and leaves the stored entry with its link to a
    // key.
    return store && store->Add(*certificate, CERT_STORE_ADD_USE_EXISTING);
}

} // namespace qelwin
