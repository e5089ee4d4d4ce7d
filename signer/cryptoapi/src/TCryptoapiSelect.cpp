/*
 * Chooses the current cryptographic provider and gathers the certificates and bare keys that
 * belong to it. A selection opens a handle, collects records either from the personal store or by
 * walking the provider's key containers, and assigns the provider, its lists and its handle only
 * once all of that has worked. The walk lists container names, opens them one by one and sorts
 * what it finds into certificates and keys without a certificate. Selections and card reads report
 * engine codes, where 0 is success, while the smaller helpers answer with a bool.
 */
#include <cctype>
#include <ctime>

#include "platform/CryptoApiStore.h"
#include "platform/FileTime.h"
#include "platform/LastError.h"
#include "signer/TUtil.h"
#include "signer/cryptoapi/TCryptoapi.h"

using namespace qelwin;

namespace {

constexpr int kProviderFailed = 5000;
constexpr int kNoCertificate = 5004;
constexpr int kNotInstalled = 5008;
// Returned when the store cannot be opened. A store that opens but holds nothing for the provider
// gives kNoCertificate instead.
constexpr int kPersonalStore = 4000;

} // namespace

// Hands the handle over: after this call SelectProviderWithReader no longer releases it.
void TCryptoapi::SetCurrentProvider(HCRYPTPROV handle, const std::string& name, uint32_t type,
                                    const std::string& reader) {
    SetProviderHandle(handle);
    currentProvider_ = TCryptProvider(name, type);
    currentProviderReader_ = reader;
}

// The empty reader also clears a reader name kept from an earlier selection.
int TCryptoapi::SelectProviderByType(const std::string& name, uint32_t type, bool loadCertificates,
                                     bool fromPersonalStore) {
    return SelectProviderWithReader(name, type, loadCertificates, fromPersonalStore, std::string());
}

int TCryptoapi::SelectProviderWithReader(const std::string& name, uint32_t type, bool loadCertificates,
                                         bool fromPersonalStore, const std::string& reader) {
    HCRYPTPROV handle = 0;
    // CRYPT_VERIFYCONTEXT opens the provider without a key container, so no private key is touched
    // here.
    if (!CryptAcquireContext(&handle, nullptr, name.c_str(), type, CRYPT_VERIFYCONTEXT))
        return kProviderFailed;
    std::vector<TCertInfo> certificates;
    std::vector<TCertInfo> keys;
    if (loadCertificates) {
        int code = 0;
        if (fromPersonalStore) {
            std::vector<TCertInfo> all;
            if (!LoadStoreCertificates(u"MY", all)) {
                code = kPersonalStore;
            } else {
                const TCryptProvider wanted(name, type);
                // The store mixes certificates of all providers. A record is kept only if it has
                // an encoded certificate and its key information names both the wanted provider
                // and a container.
                for (const TCertInfo& record : all)
                    if (!record.der.empty() && record.HasKeyProvInfo() && ProviderOfRecord(record) == wanted)
                        certificates.push_back(record);
            }
        } else {
            code = LoadCardCertificates(name, type, certificates, keys);
        }
        // Keys alone do not count: a card with two bare keys and no certificate fails with 5004,
        // and those keys are dropped. Without loadCertificates this check is skipped and both
        // stored lists end up empty.
        if (code == 0 && certificates.empty())
            code = kNoCertificate;
        if (code != 0) {
            CryptReleaseContext(handle, 0);
            return code;
        }
    }
    // Has to run before the move below, which leaves the local list without its records.
    NoteSuccessors(certificates);
    providerCertificates_ = std::move(certificates);
    providerKeysWithoutCertificate_ = std::move(keys);
    SetCurrentProvider(handle, name, type, reader);
    return 0;
}

bool TCryptoapi::SelectDefaultProvider(uint32_t type) {
    std::string name;
    return GetDefaultProvider(type, name) && SelectProviderByType(name, type, false, false) == 0;
}

// Appends to both lists. Bare keys are no error here; kNoCertificate means that the provider has
// no containers.
int TCryptoapi::LoadCardCertificates(const std::string& name, uint32_t type, std::vector<TCertInfo>& certificates,
                                     std::vector<TCertInfo>& keys) {
    HCRYPTPROV handle = 0;
    if (!CryptAcquireContext(&handle, nullptr, name.c_str(), type, CRYPT_VERIFYCONTEXT))
        return kProviderFailed;
    std::vector<std::string> containers;
    int code = 0;
    if (!EnumContainers(handle, containers))
        code = kProviderFailed;
    else if (containers.empty())
        code = kNoCertificate;
    else {
        ReadContainers(name, type, containers, certificates, keys);
        AssignReaders(name, type, certificates, keys);
    }
    CryptReleaseContext(handle, 0);
    return code;
}

// The first call passes CRYPT_FIRST to start the walk, later ones pass 0 to go on. Running out of
// items is the normal end, so a provider without containers gives true and no names; another error
// gives false, with the names read so far left in the list.
bool TCryptoapi::EnumContainers(HCRYPTPROV handle, std::vector<std::string>& names) {
    constexpr DWORD kNameBuffer = 261;
    for (DWORD flags = CRYPT_FIRST;; flags = 0) {
        char buffer[kNameBuffer] = {};
        // Set anew in each round, because the call overwrites it with the length of the name it
        // returned.
        DWORD length = kNameBuffer;
        if (!CryptGetProvParam(handle, PP_ENUMCONTAINERS, reinterpret_cast<BYTE*>(buffer), &length, flags))
            return GetLastError() == static_cast<uint32_t>(ERROR_NO_MORE_ITEMS);
        names.emplace_back(buffer, strnlen(buffer, sizeof buffer));
    }
}

// The result counts the containers tried, including those that could not be opened.
size_t TCryptoapi::ReadContainers(const std::string& name, uint32_t type, const std::vector<std::string>& containers,
                                  std::vector<TCertInfo>& certificates, std::vector<TCertInfo>& keys) {
    for (const std::string& container : containers)
        ReadContainer(name, type, container, certificates, keys);
    return containers.size();
}

// Adds at most two records per container, one for each key slot. A container that does not open is
// skipped, so one bad container does not stop the walk.
void TCryptoapi::ReadContainer(const std::string& name, uint32_t type, const std::string& container,
                               std::vector<TCertInfo>& certificates, std::vector<TCertInfo>& keys) {
    HCRYPTPROV handle = 0;
    if (!CryptAcquireContext(&handle, container.c_str(), name.c_str(), type, 0))
        return;
    const auto read = [&](DWORD keySpec, TCertInfo& record) {
        if (!RecordFromKeyOrModulus(handle, keySpec, record))
            return false;
        record.key.providerName = name;
        record.key.providerType = type;
        record.key.containerName = container;
        record.key.keySpec = keySpec;
        return true;
    };
    TCertInfo exchange;
    const bool hasExchange = read(AT_KEYEXCHANGE, exchange);
    if (hasExchange)
        (exchange.der.empty() ? keys : certificates).push_back(exchange);
    TCertInfo signature;
    // The signature slot often repeats the exchange slot. With a certificate it is dropped only if
    // the exchange slot has a matching one; without a certificate it is dropped if both public
    // keys are equal.
    if (HasSeparateSignatureKey(name) && read(AT_SIGNATURE, signature)) {
        if (!signature.der.empty()) {
            if (!hasExchange || exchange.der.empty() || !CompareRecords(signature, exchange))
                certificates.push_back(signature);
        } else if (!hasExchange || signature.key.publicKey != exchange.key.publicKey) {
            keys.push_back(signature);
        }
    }
    CryptReleaseContext(handle, 0);
}

int TCryptoapi::EnumCertsAndKeys(const std::string& providerName, std::vector<TCertInfo>& certificates,
                                 std::vector<TCertInfo>& keys) {
    const uint32_t type = GetProviderType(providerName);
    if (type == 0)
        return kNotInstalled;
    return LoadCardCertificates(providerName, type, certificates, keys);
}

bool TCryptoapi::LoadStoreCertificates(const std::u16string& storeName, std::vector<TCertInfo>& records) {
    HCERTSTORE store = OpenSystemStore(storeName);
    if (store == nullptr)
        return false;
    // Each call frees the context passed to it, so the loop frees none itself. Leaving the loop
    // early would need a CertFreeCertificateContext for the current one.
    for (PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr); context != nullptr;
         context = CertEnumCertificatesInStore(store, context)) {
        TCertInfo record;
        if (FillRecord(context, record))
            records.push_back(record);
    }
    CertCloseStore(store, 0);
    return true;
}

TCryptProvider TCryptoapi::ProviderOfRecord(const TCertInfo& record) {
    if (record.key.providerName.empty() || record.key.containerName.empty())
        return TCryptProvider();
    return TCryptProvider(record.key.providerName, record.key.providerType);
}

// Names are compared exactly. For the listed providers ReadContainer reads the exchange slot only.
bool TCryptoapi::HasSeparateSignatureKey(const std::string& providerName) {
    for (const char* name : {"Qel Kelvra v1.0", "Qel Kelvra CSP v1.0", "ComfortChip CSP"})
        if (providerName == name)
            return false;
    return true;
}

bool TCryptoapi::ClearContainerCertificate(const std::string& container, uint32_t keySpec) {
    HCRYPTPROV handle = 0;
    const uint32_t type = currentProvider_.GetType() == 0 ? 1 : currentProvider_.GetType();
    if (!CryptAcquireContext(&handle, container.c_str(), currentProvider_.GetName().c_str(), type, 0))
        return false;
    HCRYPTKEY key = 0;
    bool ok = false;
    if (CryptGetUserKey(handle, keySpec, &key)) {
        ok = CryptSetKeyParam(key, KP_CERTIFICATE, nullptr, 0) != 0;
        // The key handle is destroyed before the context it was obtained from is released.
        CryptDestroyKey(key);
    }
    CryptReleaseContext(handle, 0);
    return ok;
}

// Reads day, month, year, hour and minute in that order, skipping whatever stands between the
// digits. "Key 05.03.2021 14-30" gives 5, 3, 2021, 14 and 30. On false, fileTime is left
// unchanged.
bool TCryptoapi::ParseContainerDate(const std::string& containerName, uint64_t& fileTime) {
    size_t at = 0;
    const auto skip = [&] {
        while (at < containerName.size() && !std::isdigit(static_cast<unsigned char>(containerName[at])))
            ++at;
    };
    const auto digits = [&](size_t most) {
        // At the end of the name this gives 0, so a missing time becomes midnight while a missing
        // date fails the range check.
        int value = 0;
        for (size_t n = 0; n < most && at < containerName.size() &&
                           std::isdigit(static_cast<unsigned char>(containerName[at]));
             ++n, ++at)
            value = value * 10 + (containerName[at] - '0');
        return value;
    };
    skip();
    const int day = digits(2);
    skip();
    const int month = digits(2);
    skip();
    const int year = digits(4);
    skip();
    int hour = digits(2);
    skip();
    int minute = digits(2);
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 2000 || year > 2999)
        return false;
    if (hour > 23)
        hour = 0;
    if (minute > 59)
        minute = 0;
    tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    const time_t seconds = timegm(&parts);
    // The parts are taken as UTC. For 01.01.2000 00:00, 946684800 seconds become
    // 125911584000000000 units of 100 nanoseconds since 1601.
    fileTime = static_cast<uint64_t>(static_cast<int64_t>(seconds) * kFileTimeUnitsPerSecond + kFileTimeOfUnixEpoch);
    return true;
}
