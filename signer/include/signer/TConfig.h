// The signing module's process-wide settings: built-in defaults, then the
// user's values under HKEY_CURRENT_USER\<key> and the store-opening flags
// under HKEY_LOCAL_MACHINE\<key>. Guarded by its own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class TConfig {
public:
    TConfig() { SetDefaults(); }
    virtual ~TConfig() = default;

    static TConfig& GetInstance();

    void SetRegistryKey(const std::string& path);
    // Defaults, then the registry; false when no key path is set.
    bool Load();
    void SetDefaults();

    uint32_t GetCertOpenStoreFlags() const;
    void SetCertOpenStoreFlags(uint32_t flags);

    struct Values {
        uint32_t defaultCryptFlags;
        uint32_t profile1CryptFlags;
        uint32_t profile2CryptFlags;
        uint32_t noticeDays;
        uint32_t warningDays;
        uint32_t noticeMinutes;
        uint32_t cert4CardTimeoutMs;
        uint32_t minMinutesToNotAfter;
        std::string getCert4CardUrl;
        std::string certInfoQcUrl;
        std::string certInfoScUrl;
        uint32_t certOpenStoreFlags;
    };
    // A consistent copy of every value.
    Values Get() const;
    void SetGetCert4CardUrl(const std::string& url);
    void SetCertInfoQcUrl(const std::string& url);
    void SetCertInfoScUrl(const std::string& url);

private:
    mutable std::mutex lock_;
    Values values_{};
    std::string registryKey_;
};
