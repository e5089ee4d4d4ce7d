/*
 * Asks PC/SC for readers and their state, and the registry's smart-card database for card types
 * and their CSP. The reader queries build on each other: the names are listed, one status query
 * adds presence and ATR, and each ATR is turned into card names with their CSP. WaitForReInsert
 * takes a snapshot of the readers, copies the target's state out of it and hands both to
 * ReInsertWait, which polls until the card has left and a matching one turns up. In the wait's
 * states, entry 0 is the PnP entry throughout and the readers start at 1.
 */
#include "signer/certificates/TSCard.h"

#include <strings.h>

#include <cstring>
#include <memory>

#include "platform/Registry.h"
#include "platform/SmartCardDatabase.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"
#include "signer/TLog.h"
#include "signer/TUtil.h"

namespace {

using Tarnel::Core::GetSCardInterface;
using qelwin::DWORD;
using qelwin::SCARD_READERSTATEA;
using qelwin::SCARDCONTEXT;

constexpr uint32_t kWarn = 2;
constexpr uint32_t kDebug = 8;
constexpr size_t kAtrSize = 36;
constexpr DWORD kCspValueLimit = 512;
// Readers beyond these are not watched by the wait.
constexpr size_t kWatchedReaders = 10;
constexpr int kStopFailuresLimit = 20;
constexpr DWORD kWaitPassMs = 200;
constexpr const char* kPnpNotification = "\\\\?PnP?\\Notification";

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// One reader state of the wait, owning its name.
struct Watched {
    std::string name;
    // UNAWARE makes PC/SC answer at once with the present state; after an answer has been stored
    // here, the next query waits for a change from it.
    DWORD current = qelwin::SCARD_STATE_UNAWARE;
    DWORD event = 0;
    DWORD atrLength = 0;
    uint8_t atr[kAtrSize] = {};

    bool SameAtr(const Watched& other) const {
        // The length is compared first, so a state without an ATR matches only another one
        // without.
        return atrLength == other.atrLength && std::memcmp(atr, other.atr, atrLength) == 0;
    }
    bool Present() const { return (event & qelwin::SCARD_STATE_PRESENT) != 0; }
};

// One status query over the states; copies the answers back.
int32_t QueryStatus(SCARDCONTEXT context, DWORD timeout, std::vector<Watched>& watched) {
    // Built anew for each query, because `szReader` points into the names in `watched` and Relist
    // may have replaced those since.
    std::vector<SCARD_READERSTATEA> states(watched.size());
    for (size_t i = 0; i < watched.size(); ++i) {
        states[i] = SCARD_READERSTATEA{};
        states[i].szReader = watched[i].name.c_str();
        states[i].dwCurrentState = watched[i].current;
        states[i].cbAtr = watched[i].atrLength;
        std::memcpy(states[i].rgbAtr, watched[i].atr, kAtrSize);
    }
    const int32_t result =
        GetSCardInterface().SCardGetStatusChange(context, timeout, states.data(), static_cast<DWORD>(states.size()));
    // On failure, a timeout included, `watched` keeps its former answers.
    if (result != 0)
        return result;
    for (size_t i = 0; i < watched.size(); ++i) {
        watched[i].event = states[i].dwEventState;
        // Capped at 36 so that SameAtr cannot compare past the end of `atr`.
        watched[i].atrLength = std::min<DWORD>(states[i].cbAtr, kAtrSize);
        std::memcpy(watched[i].atr, states[i].rgbAtr, kAtrSize);
    }
    return 0;
}

std::vector<std::string> SplitMultiString(const char* multi) {
    std::vector<std::string> names;
    // The names follow each other, each with its terminator, and an empty one ends the run. A null
    // pointer gives no names.
    for (const char* at = multi; at != nullptr && *at != '\0'; at += std::strlen(at) + 1)
        names.emplace_back(at);
    return names;
}

// The state of the wait over the PnP entry and the watched readers.
class ReInsertWait {
public:
    // Keeps references only, so all four objects have to outlive it. Through `context_` a renewed
    // context reaches the caller's variable, and with it the caller's release.
    ReInsertWait(TSCard& card, SCARDCONTEXT& context, std::vector<Watched>& states, const Watched& target)
        : card_(card), context_(context), states_(states), target_(target) {}

    void Run(const TSCard::StopEvent& stop, int& status);

private:
    void NoteOthers();
    bool Relist();
    bool InOthers(const std::string& name) const;
    void RemoveFromOthers(const std::string& name);

    TSCard& card_;
    SCARDCONTEXT& context_;
    std::vector<Watched>& states_;
    const Watched& target_;
    std::vector<std::string> others_;
};

// Notes the readers other than the target whose ATR equals the target's, so that a twin card which
// was in all along is not taken for the returning one. A reader without an ATR yet, such as one
// Relist has just added, is not noted.
void ReInsertWait::NoteOthers() {
    others_.clear();
    for (size_t i = 1; i < states_.size(); ++i)
        if (!SameName(states_[i].name, target_.name) && states_[i].SameAtr(target_))
            others_.push_back(states_[i].name);
}

bool ReInsertWait::InOthers(const std::string& name) const {
    for (const std::string& other : others_)
        if (SameName(other, name))
            return true;
    return false;
}

void ReInsertWait::RemoveFromOthers(const std::string& name) {
    for (auto it = others_.begin(); it != others_.end(); ++it)
        if (SameName(*it, name)) {
            others_.erase(it);
            return;
        }
}

// Rebuilds the states when the set of readers has changed. Known readers keep their state, so they
// are not reported again, while new ones start UNAWARE and are reported by the next query. If the
// listing fails, the old states stay.
bool ReInsertWait::Relist() {
    std::vector<std::string> names;
    if (!card_.ListReaders(context_, names))
        return false;
    std::vector<Watched> next(1, states_[0]);
    for (const std::string& name : names) {
        // `next` already holds the PnP entry, so the loop stops at 11 entries: that one and 10
        // readers.
        if (next.size() > kWatchedReaders)
            break;
        Watched entry;
        entry.name = name;
        for (size_t i = 1; i < states_.size(); ++i)
            if (SameName(states_[i].name, name)) {
                entry = states_[i];
                entry.name = name;
                break;
            }
        next.push_back(entry);
    }
    states_ = std::move(next);
    // The notes are derived from `states_`, so they have to be taken after it is replaced.
    NoteOthers();
    return true;
}

// Expects `status` to be kWaitCardIn on entry; it goes to kWaitCardOut when the target's card
// leaves and to kWaitCardBack when a match appears. Each pass polls the stop event, lists the
// readers anew if the pass before asked for it, and then waits up to 200 ms for a change, which
// bounds how long a stop signal goes unnoticed during a query.
void ReInsertWait::Run(const TSCard::StopEvent& stop, int& status) {
    NoteOthers();
    int stopFailures = 0;
    bool readersChanged = false;
    for (;;) {
        const TSCard::StopWait stopWait = stop ? stop() : TSCard::StopWait::TimedOut;
        if (stopWait == TSCard::StopWait::Signalled) {
            status = TSCard::kWaitStopped;
            return;
        }
        if (stopWait == TSCard::StopWait::Failed) {
            // Only failures in a row count: 19 are passed over, the 20th ends the wait, and a poll
            // that times out sets the count back to 0.
            if (++stopFailures >= kStopFailuresLimit) {
                status = TSCard::kWaitFailed;
                return;
            }
            continue;
        }
        stopFailures = 0;
        if (readersChanged) {
            readersChanged = false;
            Relist();
        }
        const int32_t result = QueryStatus(context_, kWaitPassMs, states_);
        if (result == qelwin::SCARD_E_TIMEOUT)
            continue;
        if (result == qelwin::SCARD_E_SERVICE_STOPPED) {
            const SCARDCONTEXT fresh = card_.EstablishContext();
            // The old context is released only once a new one is in hand, so `context_` always
            // holds a context for the caller to release. Without a new one the loop goes round
            // with the old.
            if (fresh != 0) {
                GetSCardInterface().SCardReleaseContext(context_);
                context_ = fresh;
            }
            continue;
        }
        if (result == qelwin::ERROR_INVALID_HANDLE || result == qelwin::SCARD_E_INVALID_HANDLE) {
            status = TSCard::kWaitFailed;
            return;
        }
        if (result == qelwin::SCARD_E_NO_READERS_AVAILABLE) {
            // With no reader left the target card must be out as well. The listing asked for here
            // then drops the vanished readers and their notes.
            status = TSCard::kWaitCardOut;
            readersChanged = true;
            continue;
        }
        if (result != 0)
            continue;
        for (size_t i = 0; i < states_.size(); ++i) {
            Watched& state = states_[i];
            const bool changed = (state.event & qelwin::SCARD_STATE_CHANGED) != 0;
            // Makes the reported state the known one; otherwise the next query would return at
            // once with the same change.
            if (changed)
                state.current = state.event;
            // The PnP entry holds no card; a change there only tells that readers came or went.
            if (i == 0) {
                if (changed)
                    readersChanged = true;
                continue;
            }
            if (state.Present()) {
                // The card has to have left first, and any reader will do for its return. With
                // twins in readers 1 and 2 and the target in 1, moving its card to reader 3 ends
                // the wait, while the twin resting in reader 2 does not.
                if (status == TSCard::kWaitCardOut && !InOthers(state.name) && state.SameAtr(target_)) {
                    status = TSCard::kWaitCardBack;
                    return;
                }
                continue;
            }
            // PC/SC reports a reader it no longer knows as unknown, so the list has to be taken
            // again.
            if (changed && (state.event & qelwin::SCARD_STATE_UNKNOWN) != 0)
                readersChanged = true;
            // Once a noted reader has been emptied, a matching card put into it counts as the
            // return.
            if (changed && (state.event & qelwin::SCARD_STATE_EMPTY) != 0 && InOthers(state.name))
                RemoveFromOthers(state.name);
            // Reached only for a reader with no card present, so the target being emptied or
            // unplugged both count as the card leaving.
            if (SameName(state.name, target_.name) && status == TSCard::kWaitCardIn)
                status = TSCard::kWaitCardOut;
        }
    }
}

} // namespace

SCARDCONTEXT TSCard::EstablishContext() {
    SCARDCONTEXT context = 0;
    lastError = GetSCardInterface().SCardEstablishContext(qelwin::SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (lastError != 0) {
        TLog::Write(kWarn, "SCardEstablishContext(): failed 0x%x, %s", static_cast<unsigned>(lastError),
                    TUtil::GetLastErrorText().c_str());
        return 0;
    }
    return context;
}

bool TSCard::ListReaders(SCARDCONTEXT context, std::vector<std::string>& names) {
    char* multi = nullptr;
    // With SCARD_AUTOALLOCATE PC/SC allocates the buffer and expects the address of the pointer,
    // hence the cast. The buffer goes back through SCardFreeMemory, after the names have been
    // copied.
    DWORD length = qelwin::SCARD_AUTOALLOCATE;
    lastError = GetSCardInterface().SCardListReaders(context, nullptr, reinterpret_cast<char*>(&multi), &length);
    if (lastError == 0) {
        for (const std::string& name : SplitMultiString(multi)) {
            TLog::Write(kDebug, "GetReaderList(): reader '%s'", name.c_str());
            names.push_back(name);
        }
        GetSCardInterface().SCardFreeMemory(context, multi);
        return true;
    }
    // `lastError` keeps this code although the result is true.
    if (lastError == qelwin::SCARD_E_NO_READERS_AVAILABLE) {
        TLog::Write(kWarn, "SCardListReaders(): Cannot find a smart card reader.");
        return true;
    }
    TLog::Write(kWarn, "SCardListReaders(): failed 0x%x, %s", static_cast<unsigned>(lastError),
                TUtil::GetLastErrorText().c_str());
    return false;
}

bool TSCard::GetReaderList(std::vector<std::string>& names) {
    const SCARDCONTEXT context = EstablishContext();
    if (context == 0)
        return false;
    const bool listed = ListReaders(context, names);
    GetSCardInterface().SCardReleaseContext(context);
    return listed;
}

bool TSCard::GetReaders(std::vector<TSCardReader>& readers) {
    std::vector<std::string> names;
    const bool listed = GetReaderList(names);
    for (const std::string& name : names) {
        TSCardReader reader;
        reader.name = name;
        readers.push_back(reader);
    }
    return listed;
}

bool TSCard::UpdateStatus(std::vector<TSCardReader>& readers, bool& anyPresent, uint32_t timeoutMs) {
    anyPresent = false;
    if (readers.empty())
        return false;
    const SCARDCONTEXT context = EstablishContext();
    if (context == 0)
        return false;
    std::vector<SCARD_READERSTATEA> states(readers.size());
    for (size_t i = 0; i < readers.size(); ++i) {
        states[i] = SCARD_READERSTATEA{};
        states[i].szReader = readers[i].name.c_str();
        // With UNAWARE the query reports the present state without waiting for a change, so a
        // timeout of 0 is enough for GetReadersWithCSP.
        states[i].dwCurrentState = qelwin::SCARD_STATE_UNAWARE;
    }
    lastError =
        GetSCardInterface().SCardGetStatusChange(context, timeoutMs, states.data(), static_cast<DWORD>(states.size()));
    // Taken before the loop, because ListCards overwrites `lastError`.
    const bool queried = lastError == 0;
    if (queried) {
        for (size_t i = 0; i < readers.size(); ++i) {
            TSCardReader& reader = readers[i];
            // Keeps the flag bit itself, so presence is any value other than 0, not 1.
            reader.cardPresent = states[i].dwEventState & qelwin::SCARD_STATE_PRESENT;
            if (reader.cardPresent == 0)
                continue;
            anyPresent = true;
            // A card whose ATR is empty or longer than 36 bytes still counts as present, but the
            // reader's `atr` and `cards` are left as they were.
            if (states[i].cbAtr >= 1 && states[i].cbAtr <= kAtrSize) {
                reader.atr.assign(states[i].rgbAtr, states[i].rgbAtr + states[i].cbAtr);
                reader.atr.resize(kAtrSize, 0);
                ListCards(reader.atr, reader.cards);
            }
        }
    }
    GetSCardInterface().SCardReleaseContext(context);
    return queried;
}

bool TSCard::ListCards(const std::vector<uint8_t>& atr, std::map<std::string, std::string>& cards) {
    // The database lookup does not use this context, yet the call fails when none can be opened.
    const SCARDCONTEXT context = EstablishContext();
    if (context == 0)
        return false;
    // The card types come from the smart-card database, which cannot fail
    // to be listed: an unreadable one lists nothing.
    lastError = 0;
    for (const std::wstring& wide : qelwin::SCardListCardsForAtr(atr)) {
        const std::string card = qelwin::WideToUtf8Lossy(wide);
        std::string csp;
        // The result can be ignored: on failure `csp` stays empty and the card type is listed
        // without one.
        GetCardCSP(card, csp);
        cards[card] = csp;
    }
    GetSCardInterface().SCardReleaseContext(context);
    return true;
}

bool TSCard::GetCardCSP(const std::string& cardName, std::string& cspName) {
    const std::string path = std::string(qelwin::kSmartCardDatabaseKey) + "\\" + cardName;
    qelwin::HKEY key = nullptr;
    if (qelwin::RegOpenRootWrittenMachineKeyA(path.c_str(), qelwin::KEY_QUERY_VALUE, &key) != qelwin::ERROR_SUCCESS)
        return false;
    char text[kCspValueLimit] = {};
    DWORD size = kCspValueLimit;
    DWORD type = 0;
    const int32_t result =
        qelwin::RegQueryValueExA(key, "Crypto Provider", nullptr, &type, reinterpret_cast<qelwin::BYTE*>(text), &size);
    qelwin::RegCloseKey(key);
    if (result == qelwin::ERROR_SUCCESS && size <= kCspValueLimit) {
        // Registry text may lack its terminator, so the length is bounded by the size read as well
        // as by the first zero byte.
        cspName.assign(text, strnlen(text, size));
        // GetReadersWithCSP sees the replaced name, so a caller has to ask for that one.
        if (cspName == "Qel Kelvra v1.0")
            cspName = "Qel Kelvra CSP v1.0";
        return true;
    }
    // These names get a fixed CSP only when the card's key exists without the value; a key that
    // does not open has already returned false.
    if (result == qelwin::ERROR_FILE_NOT_FOUND &&
        (cardName == "Isabel SSC CardOS" || cardName == "Isabel SAMOS" || cardName == "Isabel SSC CardOS 68K")) {
        cspName = "Isabel SC Cryptographic Provider 1";
        return true;
    }
    return false;
}

void TSCard::GetReadersWithCSP(const std::string& cspName, std::vector<TSCardReader>& readers) {
    std::vector<TSCardReader> all;
    if (!GetReaders(all) || all.empty())
        return;
    bool anyPresent = false;
    if (!UpdateStatus(all, anyPresent, 0) || !anyPresent)
        return;
    for (const TSCardReader& reader : all) {
        if (reader.cardPresent == 0)
            continue;
        for (const auto& card : reader.cards)
            if (SameName(card.second, cspName))
                readers.push_back(reader);
    }
}

bool TSCard::WaitForReInsert(const std::string& readerName, const StopEvent& stop, int& status) {
    status = kWaitCardIn;
    if (readerName.empty()) {
        status = kWaitFailed;
        return false;
    }
    SCARDCONTEXT context = EstablishContext();
    if (context == 0) {
        status = kWaitFailed;
        return false;
    }
    std::vector<Watched> states(1);
    states[0].name = kPnpNotification;
    std::vector<std::string> names;
    // At first `found` says that there are readers to query, and after the query whether the
    // target is among them.
    bool found = ListReaders(context, names) && !names.empty();
    // A target listed after the tenth reader is not in the states and ends as kWaitNoReader.
    for (size_t i = 0; i < names.size() && i < kWatchedReaders; ++i) {
        Watched entry;
        entry.name = names[i];
        states.push_back(entry);
    }
    Watched target;
    bool targetPresent = false;
    if (found) {
        lastError = QueryStatus(context, 0, states);
        found = false;
        if (lastError == 0) {
            for (Watched& state : states) {
                // Makes the snapshot the known state, so that the wait begins with changes since
                // then.
                if ((state.event & qelwin::SCARD_STATE_CHANGED) != 0)
                    state.current = state.event;
                if (!found && state.name == readerName) {
                    // A copy, because the wait overwrites and replaces the states but still needs
                    // the ATR of the card that left.
                    target = state;
                    targetPresent = state.Present();
                    found = true;
                }
            }
        }
    }
    bool result = true;
    if (!found) {
        status = kWaitNoReader;
        result = false;
    } else if (!targetPresent) {
        status = kWaitNoCard;
    } else {
        ReInsertWait(*this, context, states, target).Run(stop, status);
    }
    // Releases the context now held, which the wait may have renewed.
    GetSCardInterface().SCardReleaseContext(context);
    return result;
}
