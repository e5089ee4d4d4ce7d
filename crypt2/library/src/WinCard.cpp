#include "library/WinCard.h"

#include <platform/IWinSCard.h>
#include <platform/ScopedSCardContext.h>

#include <platform/Registry.h>
#include <platform/SmartCardDatabase.h>
#include <platform/TextConv.h>

#include <cstring>
#include <memory>
#include <vector>

namespace QelCrypt2Lib {
namespace {

using Tarnel::Core::GetSCardInterface;

constexpr size_t kAtrSize = 36;
// Provider names longer than this are taken as absent.
constexpr qelwin::DWORD kProviderNameLimit = 512;

bool ReadProviderName(qelwin::HKEY key, const char* value, std::wstring& name)
{
    char text[kProviderNameLimit + 1] = {};
    qelwin::DWORD size = kProviderNameLimit;
    qelwin::DWORD type = 0;
    if (qelwin::RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<qelwin::BYTE*>(text), &size) !=
            qelwin::ERROR_SUCCESS ||
        type != qelwin::REG_SZ)
        return false;
    name = qelwin::Utf8ToWideLossy(std::string(text, strnlen(text, size)));
    return true;
}

} // namespace

WinCard::WinCard()
{
    if (GetSCardInterface().SCardEstablishContext(qelwin::SCARD_SCOPE_USER, nullptr, nullptr, &m_context) != 0)
        m_context = 0;
}

WinCard::~WinCard()
{
    if (m_context != 0)
        GetSCardInterface().SCardReleaseContext(m_context);
}

bool WinCard::EnumerateReaders(qelstd::QelVector<WinCardState>& states)
{
    Tarnel::Core::ScopedSCardContext context;
    std::vector<std::string> names;
    if (!context.ListReaderNames(names) || names.empty())
        return false;
    for (const std::string& name : names) {
        WinCardState state;
        state.readerName = qelwin::Utf8ToWideLossy(name);
        states.push_back(state);
    }
    return true;
}

bool WinCard::ReadCardStates(qelstd::QelVector<WinCardState>& states, uint32_t timeoutMs)
{
    if (states.empty())
        return false;
    Tarnel::Core::ScopedSCardContext context;
    if (context.Get() == 0)
        return false;
    std::vector<std::string> names;
    for (const WinCardState& state : states)
        names.push_back(qelwin::WideToUtf8Lossy(state.readerName));
    std::vector<qelwin::SCARD_READERSTATEA> records(states.size());
    for (size_t i = 0; i < records.size(); ++i) {
        records[i] = qelwin::SCARD_READERSTATEA{};
        records[i].szReader = names[i].c_str();
        records[i].dwCurrentState = qelwin::SCARD_STATE_UNAWARE;
    }
    if (GetSCardInterface().SCardGetStatusChange(context.Get(), timeoutMs, records.data(),
                                                 static_cast<qelwin::DWORD>(records.size())) != 0)
        return false;
    bool any = false;
    for (size_t i = 0; i < records.size(); ++i) {
        WinCardState& state = states.at(i);
        state.present = (records[i].dwEventState & qelwin::SCARD_STATE_PRESENT) != 0 ? 1 : 0;
        if (!state.present)
            continue;
        any = true;
        const qelwin::DWORD atrLength = records[i].cbAtr;
        if (atrLength >= 1 && atrLength <= kAtrSize) {
            state.atr.insert(state.atr.end(), records[i].rgbAtr, records[i].rgbAtr + atrLength);
            state.atr.resize(kAtrSize, 0);
            ListCardsForAtr(state.atr, state.params);
        }
    }
    return any;
}

bool WinCard::ListCardsForAtr(const qelstd::QelVector<uint8_t>& atr, qelstd::QelVector<WinCardParam>& params)
{
    for (const std::wstring& card : qelwin::SCardListCardsForAtr(std::vector<uint8_t>(atr.begin(), atr.end()))) {
        WinCardParam param;
        param.cardName = card;
        GetCardProviders(card, param.cspName, param.kspName);
        params.push_back(param);
    }
    return true;
}

bool WinCard::GetCardProviders(const std::wstring& cardName, std::wstring& csp, std::wstring& ksp)
{
    const std::string path = std::string(qelwin::kSmartCardDatabaseKey) + "\\" + qelwin::WideToUtf8Lossy(cardName);
    qelwin::HKEY key = nullptr;
    if (qelwin::RegOpenRootWrittenMachineKeyA(path.c_str(), qelwin::KEY_QUERY_VALUE, &key) != qelwin::ERROR_SUCCESS)
        return false;
    bool found = false;
    std::wstring name;
    if (ReadProviderName(key, "Crypto Provider", name)) {
        csp = name == L"Qel Kelvra v1.0" ? L"Qel Kelvra CSP v1.0" : name;
        found = true;
    }
    if (ReadProviderName(key, "Smart Card Key Storage Provider", name))
        ksp = name;
    qelwin::RegCloseKey(key);
    return found;
}

} // namespace QelCrypt2Lib
