// The [Minidriver] section of Tarnel.ini, read once at process attach, and
// the PIN-cache settings that the vendor properties may narrow at run time.
#pragma once

#include <cstdint>
#include <string>

#include "core/ConfigBase.h"

namespace TarnelMinidriver {

class ConfigMd : public Tarnel::Core::ConfigBase {
public:
    class PinCacheSettings {
    public:
        virtual ~PinCacheSettings() = default;
        virtual void SetRuntimeValidity(int32_t minutes) = 0;
        // min(configured, run-time) minutes, in seconds.
        virtual int64_t GetValidity() const = 0;
        virtual void SetRememberAllowed(bool allowed) = 0;
        virtual bool GetRememberCheckedByDefault() const = 0;
        virtual bool GetConfirmCacheUse() const = 0;
        virtual void SetConfirmForced(bool forced) = 0;
    };

    class PinCacheSettingsPriv : public PinCacheSettings {
    public:
        explicit PinCacheSettingsPriv(int32_t validityCap);
        void SetRuntimeValidity(int32_t minutes) override;
        int64_t GetValidity() const override;
        void SetRememberAllowed(bool allowed) override;
        bool GetRememberCheckedByDefault() const override;
        bool GetConfirmCacheUse() const override;
        void SetConfirmForced(bool forced) override;

        // Configured values, from the ini file.
        void Configure(int32_t validityMinutes, bool rememberByDefault, bool confirm);
        int32_t ConfiguredValidity() const { return configuredValidity_; }

    private:
        int32_t configuredValidity_;
        int32_t runtimeValidity_ = 9999999;
        bool rememberCheckedByDefault_ = false;
        bool rememberAllowed_ = true;
        bool confirmCacheUse_ = false;
        bool confirmForced_ = false;
    };

    static constexpr int32_t kPinCacheValidityCap = 599999940;
    static constexpr int32_t kEsignPinCacheValidityCap = 30;

    ConfigMd();
    ~ConfigMd() override;
    void Load(Tarnel::Core::ModuleHandle module) override;

    int32_t logLevel = 0;
    int32_t logLevelCore = 0;
    bool unblockPinEnable = false;
    bool initPinPuk = false;
    bool progressDialog = true;
    bool useSystemPinDialog = false;
    int32_t maxPinLen = 12;
    int32_t minPinLen = 4;
    int32_t maxPukLen = 12;
    int32_t minPukLen = 4;
    uint32_t keyboardType = 2;
    bool keyboardSizeLarge = false;
    int32_t signatureKeyType = 0;
    bool esignErrorDialog = true;
    // The authority's verification keys of the signed root-certificate
    // formats (PEM texts made from the base64 settings; empty: none).
    std::string qelCmfKeyPem;
    std::string qelSig1KeyId;
    std::string qelSig1KeyPem;
    PinCacheSettingsPriv pinCache{kPinCacheValidityCap};
    PinCacheSettingsPriv esignPinCache{kEsignPinCacheValidityCap};
};

// The process-wide configuration.
ConfigMd& GetConfigMd();

// The PIN and PUK length limits (4 to 12; other values are ignored).
bool SetMaxPinLength(uint32_t value);
bool SetMinPinLength(uint32_t value);
bool SetMaxPukLength(uint32_t value);
bool SetMinPukLength(uint32_t value);
uint32_t GetMaxPinLength();
uint32_t GetMinPinLength();
uint32_t GetMaxPukLength();
uint32_t GetMinPukLength();

} // namespace TarnelMinidriver
