/*
 * Remembers a list of certificates per role, in memory and in the current user's registry, and one
 * chosen certificate per role that is marked as such in memory only. Loading reads a subkey per
 * role or, where that does not open, a single value of an older layout. Choosing a certificate
 * also puts it at the front of its role's list and saves that list as PEM texts. A chosen
 * certificate hides the remembered ones from GetCertificates until it is forgotten.
 */
#include "signer/certificates/TCertManager.h"

#include <algorithm>
#include <vector>

#include "platform/Registry.h"
#include "signer/CReg.h"
#include "signer/certificates/NumberText.h"
#include "signer/certificates/RegistryCertList.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

constexpr uint32_t kRoles = 6;
constexpr uint32_t kValueBuffer = 8192;
constexpr int kKeptDaysAfterExpiry = 14;

} // namespace

std::string TCertManager::RoleKey(uint32_t role) const {
    return registryPath_ + "\\" + NumToStr(static_cast<int32_t>(role));
}

void TCertManager::Clear() {
    remembered_.clear();
    chosen_.clear();
}

bool TCertManager::LoadAll() {
    remembered_.clear();
    // Loads roles 0 to 5. A role that fails to load gets no entry, and the result is true all the
    // same.
    for (uint32_t role = 0; role < kRoles; ++role) {
        std::vector<TCertInfo> list;
        if (LoadRole(role, list))
            remembered_[role] = list;
    }
    return true;
}

bool TCertManager::LoadRole(uint32_t role, std::vector<TCertInfo>& list) {
    if (registryPath_.empty())
        return false;
    CReg key;
    if (!key.Open(qelwin::HKEY_CURRENT_USER, RoleKey(role), true))
        return LoadOlderEntry(role, list);
    std::vector<RegistryListValue> values;
    if (!ReadRegistryList(key, RoleKey(role), values))
        return false;
    TCryptoapi api;
    for (const RegistryListValue& value : values) {
        TCertInfo record;
        if (api.RecordFromText(value.text, record))
            list.push_back(record);
        else
            WarnSkippedListValue(RoleKey(role), value.index, "no certificate");
    }
    return true;
}

bool TCertManager::LoadOlderEntry(uint32_t role, std::vector<TCertInfo>& list) {
    const std::string name = NumToStr(static_cast<int32_t>(role));
    std::vector<uint8_t> buffer(kValueBuffer, 0);
    uint32_t length = 0;
    {
        // The block ends this key object's life before the same path is opened for writing below.
        CReg key;
        if (!key.Open(qelwin::HKEY_CURRENT_USER, registryPath_, true) ||
            !key.QueryValue(name, buffer.data(), kValueBuffer, &length))
            return false;
    }
    const auto zero = std::find(buffer.begin(), buffer.begin() + length, 0);
    TCertInfo record;
    if (!TCryptoapi().RecordFromText(std::string(buffer.begin(), zero), record)) {
        // Left where it is: an entry that cannot be read now is not thrown away.
        WarnSkippedListValue(registryPath_, role, "no certificate");
        return false;
    }
    CReg writable;
    // The old value is deleted once its text has become a record, whether or not the record is
    // recent enough to be kept.
    if (writable.Open(qelwin::HKEY_CURRENT_USER, registryPath_, false))
        writable.DeleteValue(name);
    // Days to expiry turn negative after the end date: -13 is above -14 and the certificate is
    // kept, while at -14 it is dropped. Either way the entry counts as handled and the result is
    // true.
    if (record.GetDaysToExpiry() > -kKeptDaysAfterExpiry)
        list.push_back(record);
    return true;
}

bool TCertManager::SaveRole(uint32_t role) {
    if (registryPath_.empty())
        return false;
    std::vector<std::string> texts;
    // Indexing creates an empty list for a role not seen before, so saving such a role writes a
    // count of 0.
    for (const TCertInfo& record : remembered_[role])
        texts.push_back(record.pem);
    CReg key;
    // A key that cannot be created fails the count, which is logged.
    key.Create(qelwin::HKEY_CURRENT_USER, RoleKey(role));
    return WriteRegistryList(key, texts);
}

bool TCertManager::AddToRole(uint32_t role, const TCertInfo& record, bool save) {
    std::vector<TCertInfo> list;
    TCryptoapi api;
    // Entries that CompareNames matches to the new record are left out, so the record replaces
    // them and stands first. The list is built aside, so `record` may refer to an element of the
    // old one.
    for (const TCertInfo& entry : remembered_[role])
        if (!api.CompareNames(entry, record, true, true))
            list.push_back(entry);
    list.insert(list.begin(), record);
    remembered_[role] = list;
    return save ? SaveRole(role) : true;
}

bool TCertManager::SetChosen(uint32_t role, const TCertInfo& record) {
    // The choice is set in memory first and stands whatever the save returns.
    chosen_[role] = record;
    AddToRole(role, record, true);
    return true;
}

bool TCertManager::GetChosen(uint32_t role, TCertInfo& record) const {
    auto it = chosen_.find(role);
    // A record without DER bytes counts as no choice, here and in HasChosen.
    if (it == chosen_.end() || it->second.der.empty())
        return false;
    record = it->second;
    return true;
}

bool TCertManager::HasChosen(uint32_t role) const {
    auto it = chosen_.find(role);
    return it != chosen_.end() && !it->second.der.empty();
}

void TCertManager::ForgetChosen(uint32_t role) { chosen_.erase(role); }

bool TCertManager::GetCertificates(uint32_t role, std::vector<TCertInfo>& list) const {
    TCertInfo chosen;
    if (GetChosen(role, chosen)) {
        // Entries are appended, so a list that was not empty on entry also gives true.
        list.push_back(chosen);
    } else if (auto it = remembered_.find(role); it != remembered_.end()) {
        list.insert(list.end(), it->second.begin(), it->second.end());
    }
    return !list.empty();
}
