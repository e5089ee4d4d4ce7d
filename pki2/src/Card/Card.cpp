/*
 * Finds the smart cards now inserted and turns each into one identifier per provider registered
 * for it. The path runs from the reader names over the state of every reader to the card's ATR,
 * from the ATR to a card name, and from that name to the provider names in the smart card
 * database. One PC/SC context, opened on first need and kept until the object ends, serves all
 * these steps. Failing system calls raise error 206, while an unknown card or a missing
 * registration just yields no entry.
 */
#include "Card/Card.h"

#include "pki2/CardIdentifierWin.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <platform/IWinSCard.h>
#include <platform/LastError.h>
#include <platform/Registry.h>
#include <platform/SmartCardDatabase.h>
#include <platform/TextConv.h>
#include <platform/WinError.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

constexpr LONG kNoReaders = SCARD_E_NO_READERS_AVAILABLE;

// The cast keeps the text to the low 32 bits whatever the width of LONG, so -2146435026 reads
// 8010002e.
std::string Hex(LONG code)
{
    std::ostringstream text;
    text << std::hex << static_cast<uint32_t>(code);
    return text.str();
}

// The names of a multi-string up to its first empty one.
qelstd::QelVector<Card::WString> SplitMultiString(const std::vector<char>& buffer)
{
    // For the bytes "A", 0, "B", 0, 0 the loop takes "A" at 0 and "B" at 2, then stops at 4 on the
    // empty name. A last name without its zero byte runs to the end of the buffer, and the
    // position then lies past the size, which also ends the loop.
    qelstd::QelVector<Card::WString> names;
    size_t at = 0;
    while (at < buffer.size() && buffer[at] != '\0') {
        const size_t end = std::find(buffer.begin() + static_cast<std::ptrdiff_t>(at), buffer.end(), '\0') -
                           buffer.begin();
        names.push_back(Card::WString(Utf8ToWideLossy(std::string(buffer.data() + at, end - at))));
        at = end + 1;
    }
    return names;
}

} // namespace

Card::~Card()
{
    if (m_context != 0)
        Tarnel::Core::GetSCardInterface().SCardReleaseContext(m_context);
}

SCARDCONTEXT& Card::Init()
{
    QELPKI2_FUNC_SCOPE();
    if (m_context != 0) {
        Log::Debug() << "CardContext is established, returning it now.";
        return m_context;
    }
    const LONG result = Tarnel::Core::GetSCardInterface().SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr,
                                                                                &m_context);
    if (result != 0 || m_context == 0) {
        Log::Debug() << "SCardEstablishContext failed with code: " << result;
        // Zero marks "no context" for the whole class: resetting it lets a later call try again
        // and keeps the destructor from releasing a handle that was never established. A
        // successful call that leaves zero is therefore treated as a failure too.
        m_context = 0;
        QelPKI2Exception::Throw(206, L"Card::Init():" + QelPKI2Exception::MsgFailedHex(L"SCardEstablishContext()", result),
                                result);
    }
    Log::Debug() << "Context successfuly established, returing it.";
    return m_context;
}

qelstd::QelVector<Card::WString> Card::GetListReaders()
{
    QELPKI2_FUNC_SCOPE();
    Tarnel::Core::IWinSCard& scard = Tarnel::Core::GetSCardInterface();
    const SCARDCONTEXT context = Init();
    // The first call, without a buffer, only asks for the length; the second fills a buffer of
    // that size.
    DWORD length = 0;
    LONG result = scard.SCardListReaders(context, nullptr, nullptr, &length);
    Log::Debug() << "SCardListReadersW() returns status: " << Hex(result);
    if (result == kNoReaders)
        QelPKI2Exception::Throw(206, L"SCardListReaders(): Cannot find a smart card reader.", 0);
    if (result != 0) {
        const WString text = QelPKI2Exception::MsgFailedHex(L"SCardListReaders()", result);
        Log::Debug() << text;
        QelPKI2Exception::Throw(206, L"GetListReaders():" + text, result);
    }
    if (length == 0)
        QelPKI2Exception::Throw(206, L"GetListReaders(): Cannot find a smart card reader.", 0);
    std::vector<char> buffer(length, '\0');
    Log::Debug() << "Calling SCardListReadersW() again with allocated vector to size: " << length;
    result = scard.SCardListReaders(context, nullptr, buffer.data(), &length);
    // Checked again because the last reader can disappear between the two calls. This case carries
    // system error 0, whereas other failures pass on the returned code.
    if (result == kNoReaders)
        QelPKI2Exception::Throw(206, L"SCardListReaders(): Cannot find a smart card reader.", 0);
    if (result != 0)
        QelPKI2Exception::Throw(206, L"GetListReaders():" + QelPKI2Exception::MsgFailedHex(L"SCardListReaders()", result),
                                result);
    buffer.resize(std::min<size_t>(buffer.size(), length));
    qelstd::QelVector<WString> readers = SplitMultiString(buffer);
    for (const WString& name : readers)
        Log::Debug() << "GetReaderList(): reader '" << name << "'";
    return readers;
}

qelstd::QelVector<std::unique_ptr<CardIdentifier>> Card::GetInsertedCards(DWORD timeout)
{
    QELPKI2_FUNC_SCOPE();
    const qelstd::QelVector<WString> readers = GetListReaders();
    // GetListReaders raises an error for a length of 0, but a list that holds nothing except its
    // closing zero byte still arrives here as an empty vector.
    if (readers.empty())
        QelPKI2Exception::Throw(206, L"GetInsertedCards(): readers size is 0!", 0);
    const SCARDCONTEXT context = Init();
    // All names are converted before any pointer is taken: the states below point into these
    // strings, so the vector must not grow or be changed until the results have been read.
    std::vector<std::string> names;
    for (const WString& reader : readers)
        names.push_back(WideToUtf8Lossy(reader));
    std::vector<SCARD_READERSTATEA> states(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // Zeroing also sets the known state to "unaware", for which PC/SC reports the current
        // state at once instead of waiting for a change.
        std::memset(&states[i], 0, sizeof states[i]);
        states[i].szReader = names[i].c_str();
    }
    const LONG result = Tarnel::Core::GetSCardInterface().SCardGetStatusChange(context, timeout, states.data(),
                                                                               static_cast<DWORD>(states.size()));
    if (result != 0)
        QelPKI2Exception::Throw(206,
                                L"GetInsertedCards(): " +
                                    QelPKI2Exception::MsgFailedHex(L"SCardGetStatusChange()", result),
                                result);
    qelstd::QelVector<std::unique_ptr<CardIdentifier>> cards;
    for (const SCARD_READERSTATEA& state : states) {
        const WString reader = state.szReader != nullptr ? WString(Utf8ToWideLossy(state.szReader)) : WString();
        const bool present = (state.dwEventState & SCARD_STATE_PRESENT) != 0;
        // The length check must come before the resize below, which then can only pad an ATR and
        // never cut one.
        if (!present || state.cbAtr < 1 || state.cbAtr > CardIdentifierWin::kAtrSize)
            continue;
        qelstd::QelArray<unsigned char> atr(state.rgbAtr, state.cbAtr);
        // GetCardByATR reads the full kAtrSize bytes whatever the real length, so a shorter ATR is
        // filled up with zeros.
        atr.resize(CardIdentifierWin::kAtrSize, 0);
        WString cardName;
        const qelstd::QelVector<WString> providers = GetCardByATR(atr.data(), cardName);
        if (cardName.empty())
            continue;
        // A card registered with both kinds of provider gives two entries for the same reader, and
        // one with neither gives none.
        for (const WString& provider : providers)
            cards.push_back(std::make_unique<CardIdentifierWin>(provider, cardName, reader, atr, present));
    }
    return cards;
}

qelstd::QelVector<Card::WString> Card::GetCardByATR(const unsigned char* atr, WString& cardName)
{
    QELPKI2_FUNC_SCOPE();
    cardName.clear();
    if (atr == nullptr) {
        Log::Warning() << "Card::GetCardByATR(): atr must be set!";
        return {};
    }
    Init();
    // The caller must supply kAtrSize readable bytes, since no length is passed along.
    const std::vector<uint8_t> bytes(atr, atr + CardIdentifierWin::kAtrSize);
    const std::vector<std::wstring> known = SCardListCardsForAtr(bytes);
    if (known.empty() || known.front().empty()) {
        Log::Warning() << "Card::GetCardByATR(): cardName for ATR: '"
                       << Utils::Bin2HexStr(atr, CardIdentifierWin::kAtrSize, 1, " ") << "' is empty!";
        return {};
    }
    // Only the first name known for the ATR is used. It stays set for the caller even when no
    // provider is found for it.
    cardName = WString(known.front());
    Log::Debug() << "GetListCards(): card '" << cardName << "'";
    qelstd::QelVector<WString> providers;
    // This order fixes the order of the result: the "Crypto Provider" entry comes before the key
    // storage provider.
    for (const wchar_t* value : {L"Crypto Provider", L"Smart Card Key Storage Provider"}) {
        WString provider = GetCardProviderFromReg(cardName, value);
        if (!provider.empty())
            providers.push_back(provider);
    }
    return providers;
}

Card::WString Card::GetCardProviderFromReg(const WString& cardName, const WString& valueName)
{
    QELPKI2_FUNC_SCOPE();
    // The database's own file: only root may change which provider gets a card.
    const std::string path = std::string(kSmartCardDatabaseKey) + "\\" + WideToUtf8Lossy(cardName);
    HKEY key = nullptr;
    if (RegOpenRootWrittenMachineKeyA(path.c_str(), KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return WString();
    // Declared only once the key is open, so that each later return, and the throw as well, closes
    // it.
    struct Close {
        HKEY key;
        ~Close() { RegCloseKey(key); }
    } close{key};
    const std::string value = WideToUtf8Lossy(valueName);
    DWORD size = 0;
    // A value that is absent at this size query means "no provider" and gives an empty name; a
    // failure of the read that follows raises an error instead.
    if (RegQueryValueExA(key, value.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return WString();
    // The extra byte guarantees an end for the text even if the value was stored without one: 4
    // stored bytes get a buffer of 5, the last staying zero. The returned name stops at the first
    // zero byte.
    std::vector<char> buffer(size + 1, '\0');
    const LONG result =
        RegQueryValueExA(key, value.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (result != ERROR_SUCCESS)
        QelPKI2Exception::Throw(206,
                                L"GetCSPNameFromReg(): " + QelPKI2Exception::MsgFailedHex(L"RegQueryValueEx()", result),
                                static_cast<int>(GetLastError()));
    return WString(Utf8ToWideLossy(std::string(buffer.data())));
}

} // namespace QelPKI2Lib
