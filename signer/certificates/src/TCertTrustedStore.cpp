/*
 * Holds one process-wide list of trusted certificates, each with a mask of usage bits, and keeps
 * it in a registry key of the current user as `usage;certificate` texts. Load rebuilds the list
 * from that key, while Add and Remove change it in memory and write it back whole when asked. The
 * registry path has to be set first, since Load and saving fail without one. Lookups compare
 * certificate contexts built from the entries for the purpose. The mutex is recursive, so a method
 * that holds it can call another that takes it.
 */
#include "signer/certificates/TCertTrustedStore.h"

#include "platform/Registry.h"
#include "signer/CReg.h"
#include "signer/TUtil.h"
#include "signer/certificates/NumberText.h"
#include "signer/certificates/RegistryCertList.h"
#include "signer/cryptoapi/TCryptoapi.h"

TCertTrustedStore& TCertTrustedStore::GetInstance() {
    // Never destroyed: engines of other threads may still read it at exit.
    static TCertTrustedStore* const store = new TCertTrustedStore();
    return *store;
}

void TCertTrustedStore::SetRegistryPath(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    registryPath_ = path;
}

void TCertTrustedStore::Clear() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    entries_.clear();
}

bool TCertTrustedStore::Load() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    entries_.clear();
    if (registryPath_.empty())
        return false;
    CReg key;
    // A key that does not open leaves the list empty and counts as a successful load.
    if (!key.Open(qelwin::HKEY_CURRENT_USER, registryPath_, true))
        return true;
    // The count is a signed number here: one of 0 or less trusts nothing,
    // whatever values the key still holds.
    uint32_t count = 0;
    if (!key.QueryDWordAny("ncerts", &count))
        return false;
    // ReadRegistryList reads the same count as unsigned, so the sign has to be tested here:
    // 0xFFFFFFFF is -1 and ends the load, where the unsigned reading would take in all the values
    // held.
    if (static_cast<int32_t>(count) <= 0)
        return true;
    std::vector<RegistryListValue> values;
    if (!ReadRegistryList(key, registryPath_, values))
        return false;
    for (const RegistryListValue& value : values) {
        std::vector<std::string> pieces;
        // `4;` followed by a certificate text gives usage 4 and that certificate; pieces after the
        // second are ignored.
        TUtil::Split(value.text, ";", pieces, false);
        if (pieces.size() < 2) {
            WarnSkippedListValue(registryPath_, value.index, "no usage and certificate");
            continue;
        }
        TCertInfo certificate;
        if (!TCryptoapi().RecordFromText(pieces[1], certificate)) {
            WarnSkippedListValue(registryPath_, value.index, "no certificate");
            continue;
        }
        // Of two values with the same certificate the first one counts, its usage included.
        // Because of skipped values and duplicates, an entry's position can differ from its value
        // number until the next save.
        AddLocked(static_cast<uint32_t>(StrToNum(pieces[0])), certificate);
    }
    return true;
}

bool TCertTrustedStore::Save(bool removeStale) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return SaveLocked(removeStale);
}

// Expects the mutex to be held. The list is written from value 0 on, so value numbers follow
// positions again. With `removeStale` the values past the new end go too: after one of 5 entries
// is removed, 0 to 3 are rewritten and 4 is deleted.
bool TCertTrustedStore::SaveLocked(bool removeStale) {
    if (registryPath_.empty())
        return false;
    std::vector<std::string> texts;
    for (const TTrustedCert& entry : entries_)
        texts.push_back(NumToStr(static_cast<int32_t>(entry.usage)) + ";" + entry.certificate.pem);
    CReg key;
    // A key that cannot be created fails the count, which is logged.
    key.Create(qelwin::HKEY_CURRENT_USER, registryPath_);
    const bool written = WriteRegistryList(key, texts);
    if (removeStale)
        DeleteRegistryListTail(key, static_cast<uint32_t>(entries_.size()));
    return written;
}

// Expects the mutex to be held. False means that no context could be built from the certificate;
// one that is already listed gives true and keeps its old usage.
bool TCertTrustedStore::AddLocked(uint32_t usage, const TCertInfo& certificate) {
    TCryptoapi api;
    qelwin::PCCERT_CONTEXT context = api.GetCertContext(certificate);
    if (context == nullptr)
        return false;
    const bool present = IndexOf(context) >= 0;
    api.CertFreeCertificateContext(context);
    if (!present)
        entries_.push_back({usage, certificate});
    return true;
}

bool TCertTrustedStore::Add(uint32_t usage, const TCertInfo& certificate, bool save) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!AddLocked(usage, certificate))
        return false;
    return save ? SaveLocked(false) : true;
}

bool TCertTrustedStore::AddPEM(uint32_t usage, const std::string& pem, bool save) {
    TCertInfo certificate;
    if (!TCryptoapi().RecordFromText(pem, certificate))
        return false;
    return Add(usage, certificate, save);
}

bool TCertTrustedStore::Remove(size_t index, bool save) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (index >= entries_.size())
        return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    return save ? SaveLocked(true) : true;
}

bool TCertTrustedStore::GetAt(size_t index, TTrustedCert& entry) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (index >= entries_.size())
        return false;
    // Hands out a copy, which stays valid after the lock is gone and the list changes.
    entry = entries_[index];
    return true;
}

size_t TCertTrustedStore::GetCount() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return entries_.size();
}

// Expects the mutex to be held, and the index holds only as long as it is. Builds and frees one
// context per entry compared, so the cost grows with the list.
long TCertTrustedStore::IndexOf(qelwin::PCCERT_CONTEXT context) const {
    TCryptoapi api;
    for (size_t i = 0; i < entries_.size(); ++i) {
        qelwin::PCCERT_CONTEXT own = api.GetCertContext(entries_[i].certificate);
        const bool same = TCryptoapi::CompareContexts(own, context);
        api.CertFreeCertificateContext(own);
        if (same)
            return static_cast<long>(i);
    }
    return -1;
}

bool TCertTrustedStore::Find(const TCertInfo& certificate, TTrustedCert& entry) const {
    TCryptoapi api;
    qelwin::PCCERT_CONTEXT context = api.GetCertContext(certificate);
    if (context == nullptr)
        return false;
    // FindByContext takes the lock itself and does not take over the context, which is freed here
    // whether or not it was found.
    const bool found = FindByContext(context, entry);
    api.CertFreeCertificateContext(context);
    return found;
}

bool TCertTrustedStore::FindByContext(qelwin::PCCERT_CONTEXT context, TTrustedCert& entry) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const long index = context ? IndexOf(context) : -1;
    if (index < 0)
        return false;
    entry = entries_[static_cast<size_t>(index)];
    return true;
}

uint32_t TCertTrustedStore::IsTrusted(qelwin::PCCERT_CONTEXT context, uint32_t usage) const {
    // A usage of 0, or one that shares no bit with `flags_`, is not checked against the list and
    // gives 1.
    if (usage == 0 || (flags_ & usage) == 0)
        return 1;
    if (context == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const long index = IndexOf(context);
    // The answer is the bits in common, to be tested against 0 and not against 1: an entry with
    // usage 6 gives 4 when asked for 4, and 0 when asked for 1.
    return index < 0 ? 0 : entries_[static_cast<size_t>(index)].usage & usage;
}
