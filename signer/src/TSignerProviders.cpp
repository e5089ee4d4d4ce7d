// The engine's current cryptographic provider and the provider information.
#include <cstdio>

#include "SignerErrors.h"
#include "signer/TLoadLibrary.h"
#include "signer/TConfig.h"
#include "signer/TLog.h"
#include "signer/TSigner.h"
#include "signer/TSignerCertServices.h"
#include "signer/TCspDlg.h"
#include "signer/TUtil.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "signer/certificates/TSCard.h"
#include "signer/services/TGetCert4CardThread.h"
#include "signer/services/TarnelUtils.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

constexpr uint32_t kError = 2;
constexpr uint32_t kErrorMakersCsp = 5007;
// Longest wait, in milliseconds, for a worker thread to report its start; the wait for its end is
// timed separately from the configuration.
constexpr uint32_t kStartWaitMs = 5000;
constexpr uint32_t kErrorNoSigningCert = 5004;
constexpr uint32_t kErrorNotInstalled = 5008;
constexpr uint32_t kErrorNoValue = 8004;
constexpr uint32_t kErrorInvalidType = 8005;
constexpr uint32_t kErrorCancelled = 12;
constexpr uint32_t kErrorNoReader = 5003;
constexpr uint32_t kErrorNoCard = 5009;

} // namespace

// The code of a provider that cannot be set, by its name.
uint32_t TSigner::ProviderFailureCode(const std::string& name) {
    const std::pair<const char*, uint32_t> known[] = {{"TarnelCSP", 5007},
                                                      {"ComfortChip CSP", 5006},
                                                      {"Qel Kelvra CSP v1.0", 5002},
                                                      {"Isabel SC Cryptographic Provider 1", 5010},
                                                      {"Microsoft Base Smart Card Crypto Provider", 5017}};
    // Names are compared without regard to case and have to match in full.
    for (const auto& [provider, code] : known)
        if (TUtil::CompareNoCase(name, provider) == 0)
            return code;
    // An unlisted provider keeps the general code that SetCSP began with.
    return kErrorCsp;
}

// The name alone can settle the question. Otherwise the card lying in the given reader decides,
// because a provider not known by its name can still serve one of the maker's cards.
bool TSigner::IsMakersProvider(const std::string& name, const std::string& reader) {
    if (TarnelUtils::IsTarnelCspName(name))
        return true;
    // SetCurrentCSP and SelectCurrentCSP pass no reader, so for them only the name counts.
    if (reader.empty())
        return false;
    TSCard card;
    std::vector<TSCardReader> readers;
    bool anyPresent = false;
    if (!card.GetReaders(readers) || !card.UpdateStatus(readers, anyPresent, 0))
        return false;
    // One matching card in the named reader is enough. Readers that are empty or have another name
    // are passed over.
    for (const TSCardReader& item : readers)
        if (item.name == reader && item.cardPresent != 0)
            for (const auto& [cardName, provider] : item.cards)
                if (TarnelUtils::IsTarnelProviderName(name, cardName))
                    return true;
    return false;
}

// The caller has found the provider and card to be the maker's.
void TSigner::DoCheckSubsequentRequest(const std::string& name) {
    // Cleared before the early returns, so results gathered for a previous provider do not linger.
    // IsRenewalRequired later takes its request states from this same object.
    subsequentRequests_.ClearResults();
    const int32_t notice = certDaysToExpireNotice_;
    const int32_t warning = certDaysToExpireWarning_;
    const TConfig::Values config = TConfig::GetInstance().Get();
    // Two zero thresholds switch the check off, and it needs both addresses to run.
    if ((notice == 0 && warning == 0) || config.certInfoQcUrl.empty() || config.certInfoScUrl.empty())
        return;
    std::vector<TCertInfo> expiring;
    for (const TCertInfo& record : cryptoApi_.GetProviderCertificates()) {
        const int32_t days = record.GetDaysToExpiry();
        // Either threshold suffices, so the larger one decides: with notice 30 and warning 10, a
        // certificate with 25 days left is taken. Expired certificates have negative counts and
        // are taken too.
        if (days <= notice || days <= warning)
            expiring.push_back(record);
    }
    if (expiring.empty())
        return;
    TLog::Write(kMessage, "DoCheckSubsequentRequest(): ndays %d,%d, ncerts %d", notice, warning,
                static_cast<int>(expiring.size()));
    // The thread gets its parameters and certificates before Start, so nothing is changed under it
    // while it runs.
    subsequentRequests_.SetParameters(name, config.certInfoQcUrl, config.certInfoScUrl);
    subsequentRequests_.SetCertificates(expiring);
    if (!subsequentRequests_.Start(false))
        return;
    subsequentRequests_.WaitStarted(kStartWaitMs);
    if (subsequentRequests_.WaitEnded(config.cert4CardTimeoutMs))
        return;
    // A timeout is extended once, and only if the thread has reached the listing phase by then. In
    // any other phase the wait is given up and logged.
    if (subsequentRequests_.GetPhase() == TCheckSubsequentRequestThread::kListing &&
        subsequentRequests_.WaitEnded(config.cert4CardTimeoutMs))
        return;
    TLog::Write(kError, "DoCheckSubsequentRequest(): timeout");
}

// Returns the number of imported certificates. No address, a failed start and a timeout all give
// 0, which SetCSP takes as no reason to select the provider again.
int32_t TSigner::DoGetCert4Card(const std::string& name) {
    const TConfig::Values config = TConfig::GetInstance().Get();
    if (config.getCert4CardUrl.empty())
        return 0;
    // Services already set on the engine are preferred; the default ones are created just for this
    // call. The local share of ownership is then moved into the worker.
    std::shared_ptr<TCertEngineServices> services = cardServices_;
    if (!services)
        services = std::make_shared<TSignerCertServices>();
    TGetCert4CardThread worker(name, config.getCert4CardUrl, std::move(services));
    if (!worker.Start(false))
        return 0;
    worker.WaitStarted(kStartWaitMs);
    if (worker.WaitEnded(config.cert4CardTimeoutMs))
        return worker.GetImportedCount();
    // An import already under way gets a second period of the same length, since stopping the wait
    // there would lose its count.
    if (worker.GetPhase() == TGetCert4CardThread::kImporting && worker.WaitEnded(config.cert4CardTimeoutMs))
        return worker.GetImportedCount();
    TLog::Write(kError, "DoGetCert4Card(): timeout");
    return 0;
}

void TSigner::GetCurrentCSP(std::string& name) {
    Trace("GetCurrentCSP", __LINE__);
    name = cryptoApi_.GetCurrentProvider().GetName();
    TLog::WriteStr(kTrace, "csp is: " + name);
}

// Selects the provider and returns a code without recording it; the callers pass it to
// SetLastError together with the name. With certificate loading on, one of the maker's providers
// may also trigger a card download, a second selection and the check of follow-up requests.
uint32_t TSigner::SetCSP(const std::string& name, const std::string& reader) {
    TLog::Write(kTrace, "SetCSP(): '%s' is requested for %s", name.c_str(), reader.c_str());
    // This code stands for an empty name, where no selection is attempted.
    uint32_t code = kErrorCsp;
    if (!name.empty()) {
        code = static_cast<uint32_t>(cryptoApi_.SelectProvider(name, reader, cspLoadCerts_ != 0));
        // The general failure is replaced by a more telling code: 5007 for the maker's providers,
        // otherwise the one listed for the name.
        if (code == kErrorCsp)
            code = IsMakersProvider(name, reader) ? kErrorMakersCsp : ProviderFailureCode(name);
        else if (cspLoadCerts_ != 0 && IsMakersProvider(name, reader)) {
            const TConfig::Values config = TConfig::GetInstance().Get();
            // A download is tried when no signing certificate was found or when the configured
            // times call for it. Only an import of at least one certificate leads to another
            // selection, whose code replaces the first.
            if ((code == kErrorNoSigningCert ||
                 cryptoApi_.IsGetCert4CardCondition(static_cast<int32_t>(config.minMinutesToNotAfter),
                                                    static_cast<int32_t>(config.noticeMinutes))) &&
                DoGetCert4Card(name) > 0)
                code = static_cast<uint32_t>(cryptoApi_.SelectProvider(name, reader, true));
            // Placed after any second selection, so that it examines the certificate list as that
            // selection left it.
            DoCheckSubsequentRequest(name);
        }
    }
    TLog::Write(kTrace, "SetCSP(): '%s' is set", name.c_str());
    return code;
}

bool TSigner::SetCurrentCSP(const std::string& name) {
    Trace("SetCurrentCSP", __LINE__);
    TLog::Write(kTrace, "csp_name: %.32s", name.c_str());
    const uint32_t code = SetCSP(name, std::string());
    SetLastError(code, name);
    return code == 0;
}

bool TSigner::GetProviderInfo(int32_t kind, const std::string& name, uint32_t type, std::u16string& out) {
    TLog::Write(kTrace, "GetProviderInfo(): TSigner:%i. id=%i", __LINE__, kind);
    uint32_t code = 0;
    std::string text;
    // Kinds 0 to 2 describe a named provider and need its name. Kinds 3 and 4 describe the
    // installed product and ignore name and type.
    if (kind == 0 || kind == 1 || kind == 2) {
        if (name.empty())
            code = kErrorEmpty;
        else if (type == 0 || kind == 2)
            type = TCryptoapi::GetProviderType(name);
        // The type is still 0 here only if the lookup found none, which is reported as a provider
        // that is not installed.
        if (code == 0 && type == 0)
            code = kErrorNotInstalled;
        uint32_t version = 0;
        // Kind 2 asks for the type, already known at this point, so it skips the version query.
        if (code == 0 && kind != 2 && !TCryptoapi::GetProviderVersion(name, type, version))
            code = kErrorNoValue;
        if (code == 0) {
            // 32 characters are ample: the longest result is a 32-bit number of ten digits.
            char buffer[32];
            if (kind == 0)
                std::snprintf(buffer, sizeof buffer, "%x", version);
            else if (kind == 1)
                std::snprintf(buffer, sizeof buffer, "%u.%u", (version >> 8) & 0xFF, version & 0xFF);
            else
                std::snprintf(buffer, sizeof buffer, "%u", type);
            text = buffer;
        }
    } else if (kind == 3 || kind == 4) {
        text = kind == 3 ? TMSInstallService::GetProductVersion() : TMSInstallService::GetProductName();
        if (text.empty())
            code = kErrorNoValue;
    } else {
        code = kErrorInvalidType;
    }
    if (code == 0)
        out = TUtil::MultiByteToWide(text, 0);
    SetLastError(code, name);
    return code == 0;
}

bool TSigner::SetPresentCardCSP(std::string& name) {
    Trace("SetPresentCardCSP", __LINE__);
    TSCard card;
    std::vector<TSCardReader> readers;
    // A missing reader and a missing card are told apart by their codes, so the reader list is
    // checked before the card state.
    if (!card.GetReaders(readers) || readers.empty())
        return Outcome(kErrorNoReader);
    bool anyPresent = false;
    if (!card.UpdateStatus(readers, anyPresent, 0) || !anyPresent)
        return Outcome(kErrorNoCard);
    uint32_t code = kErrorCsp;
    // Remembers the last provider attempted, so that a failure can be recorded under its name.
    std::string tried;
    // The maker's cards first, then the others.
    for (const bool makers : {true, false}) {
        code = kErrorCsp;
        for (const TSCardReader& reader : readers) {
            if (reader.cardPresent == 0)
                continue;
            for (const auto& [cardName, provider] : reader.cards) {
                // Skips cards of the group not being tried in this pass, cards without a provider
                // and providers that are not installed.
                if (TarnelUtils::IsTarnelCardName(cardName) != makers || provider.empty() ||
                    !TCryptoapi::IsProviderInstalled(provider, TCryptoapi::GetProviderType(provider)))
                    continue;
                tried = provider;
                // The reader name goes along so that the selection and IsMakersProvider look at
                // this very card.
                code = SetCSP(provider, reader.name);
                if (code == 0) {
                    name = provider;
                    SetLastError(0, provider);
                    return true;
                }
            }
        }
    }
    SetLastError(code, tried);
    return false;
}

bool TSigner::SelectCurrentCSP(std::string& name) {
    Trace("SelectCurrentCSP", __LINE__);
    TCspDlg dialog;
    cryptoApi_.ListCsps(dialog.providers, 0xFF, true);
    const int result = dialog.DoModal(qelwin::GetActiveWindow());
    // Stands for a dialog result other than 1 or 2, when there was neither a choice nor a
    // cancellation.
    uint32_t code = kErrorNoDialog;
    if (result == 1) {
        TLog::Write(kTrace, "selected csp is: %s", dialog.chosen.c_str());
        code = SetCSP(dialog.chosen, std::string());
        if (code == 0)
            name = dialog.chosen;
    } else if (result == 2) {
        // The platform's own last error is set as well as the engine's, so callers checking either
        // one see the cancellation.
        qelwin::SetLastError(static_cast<uint32_t>(qelwin::ERROR_CANCELLED));
        code = kErrorCancelled;
    }
    SetLastError(code, dialog.chosen);
    return code == 0;
}
