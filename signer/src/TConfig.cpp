#include "signer/TConfig.h"

#include "signer/CReg.h"

namespace {

constexpr uint32_t kMinutesPerDay = 1440;

// Reads at most 4 bytes of any type over the low-order bytes of `field`.
void ReadSmall(CReg& reg, const char* name, uint32_t& field) {
    uint32_t value = field;
    if (reg.QueryDWordAny(name, &value))
        field = value;
}

} // namespace

TConfig& TConfig::GetInstance() {
    static TConfig instance;
    return instance;
}

void TConfig::SetRegistryKey(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    registryKey_ = path;
}

void TConfig::SetDefaults() {
    std::lock_guard<std::mutex> guard(lock_);
    values_.defaultCryptFlags = 8;
    values_.profile1CryptFlags = 0x588;
    values_.profile2CryptFlags = 0x588;
    values_.noticeDays = 21;
    values_.warningDays = 7;
    values_.noticeMinutes = 21 * kMinutesPerDay;
    values_.cert4CardTimeoutMs = 45000;
    values_.minMinutesToNotAfter = 1440;
    // The service addresses have no built-in host; installations set them.
    values_.getCert4CardUrl.clear();
    values_.certInfoQcUrl.clear();
    values_.certInfoScUrl.clear();
    values_.certOpenStoreFlags = 0x1C000;
}

bool TConfig::Load() {
    SetDefaults();
    std::string path;
    {
        std::lock_guard<std::mutex> guard(lock_);
        path = registryKey_;
    }
    if (path.empty())
        return false;
    Values v = Get();
    CReg user;
    if (user.Open(qelwin::HKEY_CURRENT_USER, path, true)) {
        // A crypt-flag value counts only as a REG_DWORD: a text sets no number.
        uint32_t flags = 0;
        if (user.QueryDWord("APP_PROFILE_ZOBRELIVRA_CryptFlags", &flags))
            v.profile1CryptFlags = flags;
        if (user.QueryDWord("APP_PROFILE_ZOBRELOSKEL_CryptFlags", &flags))
            v.profile2CryptFlags = flags;
        ReadSmall(user, "CERTDAYS_TO_EXPIRE_NOTICE", v.noticeDays);
        ReadSmall(user, "CERTDAYS_TO_EXPIRE_WARNING", v.warningDays);
        ReadSmall(user, "GETCERT4CARD_THREAD_TIMEOUT_MS", v.cert4CardTimeoutMs);
        ReadSmall(user, "GETCERT4CARD_MIN_MINUTES_TO_NOTAFTER", v.minMinutesToNotAfter);
        user.QueryString("GETCERT4CARD_URL", v.getCert4CardUrl);
        user.QueryString("GETCERTINFO_QC_URL", v.certInfoQcUrl);
        user.QueryString("GETCERTINFO_SC_URL", v.certInfoScUrl);
        v.noticeMinutes = v.noticeDays * kMinutesPerDay;
    }
    CReg machine;
    uint32_t storeFlags = 0;
    if (machine.Open(qelwin::HKEY_LOCAL_MACHINE, path, true) && machine.QueryDWord("CertOpenStoreFlags", &storeFlags) &&
        storeFlags != 0)
        v.certOpenStoreFlags = storeFlags;
    std::lock_guard<std::mutex> guard(lock_);
    values_ = v;
    return true;
}

TConfig::Values TConfig::Get() const {
    std::lock_guard<std::mutex> guard(lock_);
    return values_;
}

uint32_t TConfig::GetCertOpenStoreFlags() const {
    std::lock_guard<std::mutex> guard(lock_);
    return values_.certOpenStoreFlags;
}

void TConfig::SetCertOpenStoreFlags(uint32_t flags) {
    std::lock_guard<std::mutex> guard(lock_);
    values_.certOpenStoreFlags = flags;
}

void TConfig::SetGetCert4CardUrl(const std::string& url) {
    std::lock_guard<std::mutex> guard(lock_);
    values_.getCert4CardUrl = url;
}

void TConfig::SetCertInfoQcUrl(const std::string& url) {
    std::lock_guard<std::mutex> guard(lock_);
    values_.certInfoQcUrl = url;
}

void TConfig::SetCertInfoScUrl(const std::string& url) {
    std::lock_guard<std::mutex> guard(lock_);
    values_.certInfoScUrl = url;
}
