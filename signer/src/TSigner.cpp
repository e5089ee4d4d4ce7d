/*
 * Holds the settings, the last error and the version answers of the signing engine. Reset puts the
 * state at its defaults and is run in full by the constructor and in part by the destructor;
 * accessors then read or change one setting and trace the call. Setters that can refuse a value
 * report through SetLastError, also on success, where number 0 replaces an earlier error.
 * Configuration, log, texts and trusted issuers are shared instances, so changes to them reach
 * beyond one signer. Choose the profile before setting crypt flags, because SetAppProfile replaces
 * them.
 */
#include "signer/TSigner.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>

#include "SignerErrors.h"
#include "common/LoggedUrl.h"
#include "platform/FileVersion.h"
#include "platform/LastError.h"
#include "platform/ModulePath.h"
#include "platform/SecureWipe.h"
#include "signer/TConfig.h"
#include "signer/TLog.h"
#include "signer/TResource.h"
#include "signer/TSignerCertServices.h"
#include "signer/TUtil.h"
#include "signer/certificates/TCertTrustedStore.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "signer/services/TarnelUtils.h"

namespace {

// Shared by the whole process and set to 1 by SetHosted; nothing here sets it back.
std::atomic<uint32_t> g_hosted{0};

// Value 8 is bit 3, which kCryptFlagNames calls SigningTime.
constexpr uint32_t kProfileNoneCryptFlags = 8;

// The place in the table is the bit number, so a name must keep its index: a flag of 4 is bit 2,
// Detached.
const char* const kCryptFlagNames[] = {"SrcDer",
                                       "DstDer",
                                       "Detached",
                                       "SigningTime",
                                       "NoGui",
                                       "SigningCertificate",
                                       "GuiViewFormated",
                                       "AuthCertRenewalNotice",
                                       "AuthCertRenewalWarning",
                                       "SignCertRenewalNotice",
                                       "SignCertRenewalRefuse"};

// The leading period lets the suffix follow the number in a trace, as in "GetLogLevel():
// TSigner:42. value 8".
std::string Value(uint32_t value) { return ". value " + std::to_string(value); }
std::string Value(int32_t value) { return ". value " + std::to_string(value); }
std::string Value(const std::string& value) { return ". value " + value; }

} // namespace

TSigner::TSigner()
    : algorithms_(TSignerAlg::Table()), subsequentRequests_(std::make_shared<TSignerCertServices>()) {
    // The dialog's formatted view is built in (it shows the RTF's text), so
    // there is no rich-edit library that could be missing.
    richTextAvailable_ = true;
    Reset();
}

TSigner::~TSigner() {
    // Must come before the releases below, because it still traces and resets the code page
    // through the shared log and texts.
    Reset(true);
    qelwin::SecureWipe(proxyPassword_);
    // The shared trusted issuers stay empty until a full reset reloads them.
    TCertTrustedStore::GetInstance().Clear();
    // The shared log and texts start over at their defaults; holders still
    // working in other threads keep theirs until they are done.
    TLog::ReleaseInstance();
    TResource::ReleaseInstance();
}

// A full reset also restores the signature results and the last error, selects the default
// provider and reloads certificates and trusted issuers. A partial one skips this work and leaves
// the certificate manager cleared, which is enough for an object being destroyed.
bool TSigner::Reset(bool partial) {
    TConfig& config = TConfig::GetInstance();
    config.SetRegistryKey(kRegistryKey);
    config.Load();
    const TConfig::Values values = config.Get();
    hashAlgorithm_ = kNoHash;
    contentEncryptionAlgorithm_ = 0x6002;
    certSelectionFlags_ = 1;
    certSelectionSerialNumbers_.clear();
    verifyFlags_ = 1;
    fileFlags_ = 0;
    // Holds only until the end of this method: SetAppProfile(1) replaces it with the configured
    // flags of profile 1.
    cryptFlags_ = kProfileNoneCryptFlags;
    certDaysToExpireNotice_ = static_cast<uint16_t>(values.noticeDays);
    certDaysToExpireWarning_ = static_cast<uint16_t>(values.warningDays);
    verifyTime_ = 0;
    signatureIndex_ = 0;
    if (!partial) {
        // One empty record, selected, as the result setters leave it.
        signatureResults_.assign(1, {0, std::string()});
    }
    signFlags_ = 0;
    timeStampFlags_ = 0;
    tsaUrl_.clear();
    tsaPolicy_.clear();
    proxyServer_.clear();
    proxyUser_.clear();
    // Wiped before clear, which may drop the length and leave the characters in memory.
    qelwin::SecureWipe(proxyPassword_);
    proxyPassword_.clear();
    proxyType_ = 0;
    lastMessageBase64_.clear();
    lastMessage_.clear();
    messagePreviewRtf_.clear();
    signPolicy_ = TSignPolicy();
    TResource::GetInstance()->ResetCodePage();
    // Trimmed before the trace that follows, so the record of this reset is not removed with the
    // old ones.
    TLog::GetInstance()->Trim(0, 0);
    if (!partial) {
        Trace("Reset", __LINE__);
        // Cleared before a provider is selected, so an error from that selection is still there
        // for the caller; Reset returns true even then.
        SetLastErrorStr(std::string());
        SetLastErrorNumber(0);
    }
    cspLoadCerts_ = 1;
    cryptoApi_.BuildCspTable();
    if (!partial) {
        std::string name;
        if (TCryptoapi::GetDefaultProvider(1, name))
            SetLastError(static_cast<uint32_t>(cryptoApi_.SelectProvider(name, std::string(), false)), name);
    }
    certManager_.Clear();
    if (!partial) {
        // The path has to be set before LoadAll reads from it; the trusted store follows the same
        // order.
        certManager_.SetRegistryPath(std::string(kRegistryKey) + "\\certs");
        certManager_.LoadAll();
        TCertTrustedStore& trusted = TCertTrustedStore::GetInstance();
        trusted.SetRegistryPath(std::string(kRegistryKey) + "\\trusted");
        trusted.Load();
    }
    pkcs7_.Close();
    profileCheckDone_ = 0;
    SetAppProfile(1);
    return true;
}

void TSigner::Trace(const char* method, int line, const std::string& suffix) const {
    // "Name(): TSigner:line", or the head as given when it brings its own
    // "()" and the padding before the colon.
    const std::string head(method);
    TLog::WriteStr(kTrace, head + (head.find('(') == std::string::npos ? "()" : "") + ": TSigner:" +
                               std::to_string(line) + suffix);
}

// Changes the number alone and leaves the text; SetLastError is the call that keeps the two
// matched.
void TSigner::SetLastErrorNumber(uint32_t number) {
    Trace("SetLastErrorNumber", __LINE__);
    TLog::Write(kTrace, "err_num: %ld", static_cast<long>(static_cast<int32_t>(number)));
    lastErrorNumber_ = number;
}

uint32_t TSigner::GetLastErrorNumber() const {
    Trace("GetLastErrorNumber", __LINE__);
    TLog::Write(kTrace, "LastErrorNumber is: %ld", static_cast<long>(static_cast<int32_t>(lastErrorNumber_)));
    return lastErrorNumber_;
}

// The reference is to the member itself, so its content changes with the next error set; copy it
// to keep it.
const std::string& TSigner::GetLastErrorStr() const {
    Trace("GetLastErrorStr", __LINE__);
    TLog::Write(kTrace, "LastErrorStr is: %s", lastErrorText_.c_str());
    return lastErrorText_;
}

void TSigner::SetLastErrorStr(const std::string& text) {
    Trace("SetLastErrorStr", __LINE__);
    TLog::WriteStr(kTrace, "err_msg: " + text);
    lastErrorText_ = text;
}

uint32_t TSigner::GetLogLevel() {
    const uint32_t level = TLog::GetInstance()->GetLevel();
    Trace("GetLogLevel", __LINE__, Value(level));
    return level;
}

void TSigner::SetLogLevel(uint32_t level) {
    TLog::GetInstance()->SetLevel(level);
    Trace("SetLogLevel", __LINE__);
    TLog::Write(kTrace, "level: %ld", static_cast<long>(level));
}

// The trace comes before the records are read, so the text can include the record of this very
// call. Records are joined without a separator.
void TSigner::GetLogString(std::string& text) {
    Trace("GetLogString", __LINE__);
    std::vector<std::string> records;
    TLog::GetInstance()->GetRecords(records);
    text.clear();
    for (const std::string& record : records)
        text += record;
}

bool TSigner::LogClear() {
    TLog::GetInstance()->Trim(0, 0);
    Trace("LogClear", __LINE__);
    return true;
}

namespace {

// The note of the module is read once per process.
bool OwnVersion(qelwin::FileVersionInfo& version) {
    // Its address lies in the module that holds this code, which leads to that module's own file
    // rather than to the program that loaded it.
    static const char anchor = 0;
    static qelwin::FileVersionInfo own;
    // A static initialiser runs once, even with several threads calling; a failed read is kept as
    // well and not repeated.
    static const bool found = qelwin::ReadFileVersionNote(qelwin::ModulePathOf(&anchor), own);
    version = own;
    return found;
}

} // namespace

void TSigner::About(std::string& text) {
    Trace("About", __LINE__);
    qelwin::FileVersionInfo version;
    OwnVersion(version);
    text = "QelSigner " + std::to_string(version.product[0]) + "." + std::to_string(version.product[1]) + "." +
           std::to_string(version.product[2]) + "." + std::to_string(version.product[3]) + " (built " + __DATE__ +
           " " + __TIME__ + ")";
}

// A non-zero argument asks for the major number, zero for the minor one. The result 0 also stands
// for a version that could not be read.
uint32_t TSigner::GetVersionNumber(int32_t major) {
    qelwin::FileVersionInfo version;
    if (!OwnVersion(version))
        return 0;
    return major != 0 ? version.product[0] : version.product[1];
}

uint32_t TSigner::GetCodePage() {
    const uint32_t codePage = TResource::GetInstance()->GetCodePage();
    Trace("GetCodePage", __LINE__);
    TLog::Write(kTrace, "code_page: %ui", codePage);
    return codePage;
}

void TSigner::SetCodePage(uint32_t codePage) {
    Trace("SetCodePage", __LINE__);
    TLog::Write(kTrace, "code_page: %ui", codePage);
    TResource::GetInstance()->SetCodePage(codePage);
}

int32_t TSigner::GetCfgLanguageNumber() {
    const int32_t language = static_cast<int32_t>(TResource::GetInstance()->GetLanguage());
    Trace("GetCfgLanguageNumber", __LINE__, Value(language));
    return language;
}

bool TSigner::SetCfgLanguageNumber(int32_t language) {
    Trace("SetCfgLanguageNumber", __LINE__);
    TLog::Write(kTrace, "lang_num: %ld", static_cast<long>(language));
    // The range is tested before the cast, which would turn -1 into 4294967295. A refused number
    // goes into the error text.
    if (language < 0 || language > 2 || !TResource::GetInstance()->SetLanguage(static_cast<uint32_t>(language))) {
        SetLastError(kErrorLanguageNumber, std::to_string(language));
        return false;
    }
    SetLastError(0);
    return true;
}

std::string TSigner::GetCfgLanguageStr() {
    const std::string language = TResource::GetInstance()->GetLanguageStr();
    Trace("GetCfgLanguageStr", __LINE__, Value(language));
    return language;
}

bool TSigner::SetCfgLanguageStr(const std::string& language) {
    Trace("SetCfgLanguageStr", __LINE__);
    TLog::WriteStr(kTrace, "lang_str: " + language);
    // Case does not matter: "cz" is accepted as "CZ". The error message gets the caller's own
    // spelling.
    std::string upper = language;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if ((upper != "CZ" && upper != "SK" && upper != "EN") || !TResource::GetInstance()->SetLanguageStr(upper)) {
        SetLastError(kErrorLanguageText, language);
        return false;
    }
    SetLastError(0);
    return true;
}

// Names are listed from the lowest bit: 13 is 1 + 4 + 8 and gives "SrcDer,Detached,SigningTime".
// Bits from 11 up have no name and are left out of the list, though SetCryptFlags stores them.
std::string TSigner::CryptFlagNames(uint32_t flags) {
    std::string names;
    for (size_t bit = 0; bit < sizeof kCryptFlagNames / sizeof kCryptFlagNames[0]; ++bit) {
        if ((flags & (1u << bit)) == 0)
            continue;
        if (!names.empty())
            names += ",";
        names += kCryptFlagNames[bit];
    }
    return names;
}

uint32_t TSigner::GetCryptFlags() {
    Trace("GetCryptFlags", __LINE__, Value(cryptFlags_) + " (" + CryptFlagNames(cryptFlags_) + ")");
    return cryptFlags_;
}

void TSigner::SetCryptFlags(uint32_t flags) {
    Trace("SetCryptFlags", __LINE__, Value(flags) + " (" + CryptFlagNames(flags) + ")");
    cryptFlags_ = flags;
}

uint32_t TSigner::GetFileFlags() {
    Trace("GetFileFlags", __LINE__, Value(fileFlags_));
    return fileFlags_;
}

void TSigner::SetFileFlags(uint32_t flags) {
    Trace("SetFileFlags", __LINE__, Value(flags));
    fileFlags_ = flags;
}

uint32_t TSigner::GetCertOpenStoreFlags() {
    const uint32_t flags = TConfig::GetInstance().GetCertOpenStoreFlags();
    Trace("GetCertOpenStoreFlags", __LINE__, Value(flags));
    return flags;
}

void TSigner::SetCertOpenStoreFlags(uint32_t flags) {
    Trace("SetCertOpenStoreFlags", __LINE__, Value(flags));
    TConfig::GetInstance().SetCertOpenStoreFlags(flags);
}

uint32_t TSigner::GetCertSelFlags() {
    Trace("GetCertSelFlags", __LINE__, Value(certSelectionFlags_));
    return certSelectionFlags_;
}

void TSigner::SetCertSelFlags(uint32_t flags) {
    Trace("SetCertSelFlags", __LINE__, Value(flags));
    certSelectionFlags_ = flags;
}

std::string TSigner::GetCertSelSerialNumbers() {
    Trace("GetCertSelSerialNumbers", __LINE__, Value(certSelectionSerialNumbers_));
    return certSelectionSerialNumbers_;
}

void TSigner::SetCertSelSerialNumbers(const std::string& serials) {
    Trace("SetCertSelSerialNumbers", __LINE__, Value(serials));
    certSelectionSerialNumbers_ = serials;
}

uint16_t TSigner::GetCertDaysToExpireNotice() {
    Trace("GetCertDaysToExpireNotice", __LINE__, Value(uint32_t{certDaysToExpireNotice_}));
    return certDaysToExpireNotice_;
}

void TSigner::SetCertDaysToExpireNotice(uint32_t days) {
    // Only the low 16 bits are kept, so 65566 becomes 30; tracing the member afterwards logs the
    // number really stored.
    certDaysToExpireNotice_ = static_cast<uint16_t>(days);
    Trace("SetCertDaysToExpireNotice", __LINE__, Value(uint32_t{certDaysToExpireNotice_}));
}

uint16_t TSigner::GetCertDaysToExpireWarning() {
    Trace("GetCertDaysToExpireWarning", __LINE__, Value(uint32_t{certDaysToExpireWarning_}));
    return certDaysToExpireWarning_;
}

void TSigner::SetCertDaysToExpireWarning(uint32_t days) {
    certDaysToExpireWarning_ = static_cast<uint16_t>(days);
    Trace("SetCertDaysToExpireWarning", __LINE__, Value(uint32_t{certDaysToExpireWarning_}));
}

// Looks a hash up by engineId. The mask keeps encryption rows out: 0x8004 & 0xF000 is 0x8000 and
// passes, while 0x6002, the default for content encryption, gives 0x6000.
const TSignerAlg* TSigner::FindHashAlgorithm(int32_t engineId) const {
    for (const TSignerAlg& row : algorithms_)
        if (row.engineId == engineId && (row.engineId & 0xF000) == 0x8000)
            return &row;
    return nullptr;
}

int32_t TSigner::GetHashAlgorithmType() {
    Trace("GetHashAlgorithmType", __LINE__, Value(hashAlgorithm_));
    return hashAlgorithm_;
}

bool TSigner::SetHashAlgorithmType(int32_t type) {
    Trace("SetHashAlgorithmType", __LINE__, Value(type));
    // kNoHash is taken without a lookup. Another type needs a row in the table and an OID for its
    // algId; if either is missing, the earlier choice stays.
    if (type != kNoHash) {
        const TSignerAlg* row = FindHashAlgorithm(type);
        if (row == nullptr || TCryptoapi::AlgIdToOid(row->algId, qelwin::CRYPT_HASH_ALG_OID_GROUP_ID).empty()) {
            SetLastError(kErrorHashNotSupported);
            return false;
        }
    }
    hashAlgorithm_ = type;
    SetLastError(0);
    return true;
}

bool TSigner::SetHashAlgorithmTypeStr(const std::string& name) {
    Trace("SetHashAlgorithmTypeStr", __LINE__, Value(name));
    // The name leads to an algId, but the member holds an engineId, so the row is needed to get
    // from one to the other. The first matching row wins.
    const uint32_t algId = TCryptoapi::NameToAlgId(name, qelwin::CRYPT_HASH_ALG_OID_GROUP_ID);
    const TSignerAlg* found = nullptr;
    if (algId != 0 && !TCryptoapi::AlgIdToOid(algId, qelwin::CRYPT_HASH_ALG_OID_GROUP_ID).empty())
        for (const TSignerAlg& row : algorithms_)
            if (row.algId == algId && (row.engineId & 0xF000) == 0x8000) {
                found = &row;
                break;
            }
    if (found == nullptr) {
        SetLastError(kErrorHashNotSupported);
        return false;
    }
    hashAlgorithm_ = found->engineId;
    SetLastError(0);
    return true;
}

// Unlike GetHashAlgorithmType this changes the last error: with kNoHash, or a type without a name,
// the result is empty and kErrorHashNotSupported is set.
std::string TSigner::GetHashAlgorithmTypeStr() {
    Trace("GetHashAlgorithmTypeStr", __LINE__);
    const TSignerAlg* row = hashAlgorithm_ == kNoHash ? nullptr : FindHashAlgorithm(hashAlgorithm_);
    const std::string name =
        row != nullptr ? TCryptoapi::AlgIdToName(row->algId, qelwin::CRYPT_HASH_ALG_OID_GROUP_ID) : std::string();
    if (name.empty()) {
        SetLastError(kErrorHashNotSupported);
        return std::string();
    }
    TLog::WriteStr(kTrace, "type: " + name);
    SetLastError(0);
    return name;
}

std::string TSigner::GetGetCert4CardURL() {
    // The caller gets the full address, while the log gets what LoggedUrl makes of it; the other
    // URL accessors do the same.
    const std::string url = TConfig::GetInstance().Get().getCert4CardUrl;
    Trace("GetGetCert4CardURL", __LINE__);
    TLog::WriteStr(kTrace, "url is: " + qelstd::LoggedUrl(url));
    return url;
}

void TSigner::SetGetCert4CardURL(const std::string& url) {
    Trace("SetGetCert4CardURL", __LINE__);
    TLog::WriteStr(kTrace, "url: " + qelstd::LoggedUrl(url));
    TConfig::GetInstance().SetGetCert4CardUrl(url);
}

std::string TSigner::GetGetCertInfoQCURL() {
    const std::string url = TConfig::GetInstance().Get().certInfoQcUrl;
    Trace("GetGetCertInfoQCURL", __LINE__);
    TLog::WriteStr(kTrace, "url is: " + qelstd::LoggedUrl(url));
    return url;
}

void TSigner::SetGetCertInfoQCURL(const std::string& url) {
    Trace("SetGetCertInfoQCURL", __LINE__);
    TLog::WriteStr(kTrace, "url: " + qelstd::LoggedUrl(url));
    TConfig::GetInstance().SetCertInfoQcUrl(url);
}

std::string TSigner::GetGetCertInfoSCURL() {
    const std::string url = TConfig::GetInstance().Get().certInfoScUrl;
    Trace("GetGetCertInfoSCURL", __LINE__);
    TLog::WriteStr(kTrace, "url is: " + qelstd::LoggedUrl(url));
    return url;
}

void TSigner::SetGetCertInfoSCURL(const std::string& url) {
    Trace("SetGetCertInfoSCURL", __LINE__);
    TLog::WriteStr(kTrace, "url: " + qelstd::LoggedUrl(url));
    TConfig::GetInstance().SetCertInfoScUrl(url);
}

bool TSigner::SetInternetConnection(int32_t type, const std::string& server, const std::string& user,
                                    const std::string& password) {
    // The password is never traced.
    Trace("SetInternetConnection", __LINE__);
    TLog::Write(kTrace, "tsa_proxy_type:     %d", type);
    // Types 1 and 2 are stored as 1 and 3, and others as 0; the trace above shows the number as
    // passed in.
    proxyType_ = type == 1 ? 1 : type == 2 ? 3 : 0;
    proxyServer_ = server;
    proxyUser_ = user;
    // The old password is overwritten first, since an assignment may free its buffer with the
    // characters still in it.
    qelwin::SecureWipe(proxyPassword_);
    proxyPassword_ = password;
    return true;
}

uint32_t TSigner::GetAppProfile() {
    Trace("GetAppProfile", __LINE__, Value(applicationProfile_));
    return applicationProfile_;
}

// Profiles 1 and 2 take their flags from the configuration and others get kProfileNoneCryptFlags,
// so flags set earlier through SetCryptFlags are lost. Clearing profileCheckDone_ lets the next
// PrepareProfileCard do its work for the new profile.
void TSigner::SetAppProfile(uint32_t profile) {
    Trace("SetAppProfile", __LINE__, Value(profile));
    const TConfig::Values values = TConfig::GetInstance().Get();
    applicationProfile_ = profile;
    cryptFlags_ = profile == 1 ? values.profile1CryptFlags
                               : profile == 2 ? values.profile2CryptFlags : kProfileNoneCryptFlags;
    profileCheckDone_ = 0;
}

uint32_t TSigner::GetCspLoadCerts() {
    Trace("GetCspLoadCerts", __LINE__, Value(cspLoadCerts_));
    return cspLoadCerts_;
}

void TSigner::SetCspLoadCerts(uint32_t load) {
    Trace("SetCspLoadCerts", __LINE__, Value(load));
    cspLoadCerts_ = load;
}

// Tries to clear the PIN cache at most once after a choice of profile, and only for profiles 1 and
// 2.
void TSigner::PrepareProfileCard(const std::string& cardOrReader) {
    if (profileCheckDone_ == 0 && (applicationProfile_ == 1 || applicationProfile_ == 2)) {
        // The reset is a courtesy to the card holder: its failure is
        // logged and the card operation goes on.
        try {
            TarnelUtils::ClearPinCache(cardOrReader);
        } catch (const std::exception& e) {
            TLog::Write(2, "ResetPinCache(): failed: %s", e.what());
        } catch (...) {
            TLog::Write(2, "ResetPinCache(): failed");
        }
    }
    // Marked even after a failure or for another profile, so there is no second attempt until
    // SetAppProfile or Reset clears the mark.
    profileCheckDone_ = 1;
}

void TSigner::StoreLastError(uint32_t number, const std::string& argument) {
    lastErrorNumber_ = number;
    TResource::GetInstance()->FormatErrorTextWith(lastErrorText_, static_cast<int>(number), argument);
}

void TSigner::SetLastError(uint32_t number, const std::string& argument) {
    // Saved first because formatting and logging may change the system error. It is put back for
    // the caller and for GetLastErrorText, whose text is logged only if both numbers are non-zero.
    const uint32_t systemError = qelwin::GetLastError();
    StoreLastError(number, argument);
    TLog::WriteStr(number == 0 ? 8 : 1, "error " + std::to_string(number) + ": " + lastErrorText_);
    qelwin::SetLastError(systemError);
    if (number != 0 && systemError != 0)
        TLog::WriteStr(1, TUtil::GetLastErrorText());
}

// In a hosted process file operations are refused with kErrorFileNotPermitted; otherwise the last
// error is left untouched.
bool TSigner::CheckFileOperation() {
    if (!IsHosted())
        return true;
    SetLastError(kErrorFileNotPermitted);
    return false;
}

void TSigner::SetHosted() { g_hosted.store(1); }

bool TSigner::IsHosted() { return g_hosted.load() != 0; }
