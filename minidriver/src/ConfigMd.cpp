#include "ConfigMd.h"

#include "core/SignedPackages.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <atomic>

namespace TarnelMinidriver {
namespace {

using Tarnel::Core::PublicKeyPemFromBase64;

constexpr const char* kSection = "Minidriver";

std::atomic<uint32_t> g_maxPinLength{12};
std::atomic<uint32_t> g_minPinLength{4};
std::atomic<uint32_t> g_maxPukLength{12};
std::atomic<uint32_t> g_minPukLength{4};

bool SetLength(std::atomic<uint32_t>& limit, uint32_t value)
{
    if (value < 4 || value > 12)
        return false;
    limit.store(value);
    return true;
}

} // namespace

ConfigMd::PinCacheSettingsPriv::PinCacheSettingsPriv(int32_t validityCap) : configuredValidity_(validityCap) {}

void ConfigMd::PinCacheSettingsPriv::SetRuntimeValidity(int32_t minutes)
{
    runtimeValidity_ = minutes;
}

int64_t ConfigMd::PinCacheSettingsPriv::GetValidity() const
{
    return static_cast<int64_t>(std::min(configuredValidity_, runtimeValidity_)) * 60;
}

void ConfigMd::PinCacheSettingsPriv::SetRememberAllowed(bool allowed)
{
    rememberAllowed_ = allowed;
}

bool ConfigMd::PinCacheSettingsPriv::GetRememberCheckedByDefault() const
{
    return rememberAllowed_ && rememberCheckedByDefault_;
}

bool ConfigMd::PinCacheSettingsPriv::GetConfirmCacheUse() const
{
    return confirmCacheUse_ || confirmForced_;
}

void ConfigMd::PinCacheSettingsPriv::SetConfirmForced(bool forced)
{
    confirmForced_ = forced;
}

void ConfigMd::PinCacheSettingsPriv::Configure(int32_t validityMinutes, bool rememberByDefault, bool confirm)
{
    configuredValidity_ = std::min(configuredValidity_, validityMinutes);
    rememberCheckedByDefault_ = rememberByDefault;
    confirmCacheUse_ = confirm;
}

ConfigMd::ConfigMd() = default;
ConfigMd::~ConfigMd() = default;

void ConfigMd::Load(Tarnel::Core::ModuleHandle module)
{
    ConfigBase::Load(module);
    auto read = [this](const char* key, int32_t defaultValue) { return ReadInt(kSection, key, defaultValue); };
    logLevel = read("LogLevel", 0);
    logLevelCore = read("LogLevelCore", 0);
    unblockPinEnable = read("UnblockPinEnable", 0) == 1;
    initPinPuk = read("InitPinPuk", 0) == 1;
    progressDialog = read("ProgressDialog", 1) == 1;
    useSystemPinDialog = read("UseSystemPinDialog", 0) == 1;
    maxPinLen = read("MaxPinLen", 12);
    minPinLen = read("MinPinLen", 4);
    maxPukLen = read("MaxPukLen", 12);
    minPukLen = read("MinPukLen", 4);
    keyboardType = std::min<uint32_t>(static_cast<uint32_t>(read("KeyboardType", 2)), 2);
    keyboardSizeLarge = static_cast<uint32_t>(read("KeyboardSize", 0)) > 1;
    signatureKeyType = read("SignatureKeyType", 0);
    esignErrorDialog = read("EsignErrorDialog", 1) == 1;
    const int32_t validity = read("PinCacheValidity", 0);
    const int32_t esignValidity = read("PinCacheValidityEsign", 0);
    const bool remember = read("RememberPinCheckedByDefault", 0) != 0;
    const bool esignRemember = read("RememberEsignPinCheckedByDefault", 0) != 0;
    const bool confirm = read("ConfirmCacheUse", 1) != 0;
    const bool esignConfirm = read("ConfirmEsignCacheUse", 1) != 0;
    // Base64 keys are longer than a profile string: read the whole value.
    Tarnel::Core::IniFile ini;
    if (!GetIniPath().empty() && ini.LoadFile(GetIniPath())) {
        qelCmfKeyPem = PublicKeyPemFromBase64(ini.GetLongString(kSection, "QelCmfVerificationKey", ""));
        qelSig1KeyId = ini.GetString(kSection, "QelSig1SignerKeyId", "");
        qelSig1KeyPem = PublicKeyPemFromBase64(ini.GetLongString(kSection, "QelSig1SignerKey", ""));
    }
    pinCache.Configure(validity, remember, confirm);
    esignPinCache.Configure(esignValidity, esignRemember, esignConfirm);
}

ConfigMd& GetConfigMd()
{
    // Never destroyed: the detach at process exit still reads it.
    static ConfigMd* const config = new ConfigMd();
    return *config;
}

bool SetMaxPinLength(uint32_t value) { return SetLength(g_maxPinLength, value); }
bool SetMinPinLength(uint32_t value) { return SetLength(g_minPinLength, value); }
bool SetMaxPukLength(uint32_t value) { return SetLength(g_maxPukLength, value); }
bool SetMinPukLength(uint32_t value) { return SetLength(g_minPukLength, value); }
uint32_t GetMaxPinLength() { return g_maxPinLength.load(); }
uint32_t GetMinPinLength() { return g_minPinLength.load(); }
uint32_t GetMaxPukLength() { return g_maxPukLength.load(); }
uint32_t GetMinPukLength() { return g_minPukLength.load(); }

} // namespace TarnelMinidriver
