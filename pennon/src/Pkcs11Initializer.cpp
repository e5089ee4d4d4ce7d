/*
 * Picks and loads one PKCS#11 module according to the smart cards found in the PC/SC readers.
 * Initialize lists the readers, matches each card's ATR against a table of masked patterns, turns
 * the module kinds found into a path and hands that, with the OpenSSL engine path, to the
 * process-wide Pkcs11Manager. The only state kept between calls is the loaded flag of the
 * singleton: it makes a repeated Initialize return at once, and Finalize clears it when the
 * manager has finalised. Cards are therefore looked at only while no module is loaded.
 */
#include "Pkcs11Initializer.h"

#include "OvkStatus.h"

#include <library/Pkcs11Manager.h>

#include <platform/IWinSCard.h>
#include <platform/ScopedSCardContext.h>
#include <platform/MachineFileSetting.h>
#include <platform/TextConv.h>
#include <platform/WinError.h>

#include <cstring>

namespace QelPennon {
namespace {

using Tarnel::Core::GetSCardInterface;

// Both kinds differ from 0, the value a ReaderCardInfo starts with, so a reader without a matched
// card never counts towards either module.
constexpr uint32_t kAuthorityModule = 2;
constexpr uint32_t kIdPrimeModule = 1;

const char kSettingsKey[] = "SOFTWARE\\Qel\\QelPennon";
const char kAuthorityModuleDefault[] = "/usr/lib/x86_64-linux-gnu/libQelTarnelPkcs11.so";
const char kIdPrimeModuleDefault[] = "/usr/lib/libIDPrimePKCS11.so";
const char kEngineDefault[] = "/usr/lib/x86_64-linux-gnu/engines-3/pkcs11.so";

// Runs of 0xFF for writing the masks below. A mask needs one byte for each ATR byte: QEL_FF16,
// QEL_FF4, 0xFF gives 16 + 4 + 1 = 21 bytes for an ATR of length 21. Bytes left out are
// zero-filled by the initialiser and would be ignored in the comparison, so a mask that is too
// short matches too much.
#define QEL_FF4 0xFF, 0xFF, 0xFF, 0xFF
#define QEL_FF8 QEL_FF4, QEL_FF4
#define QEL_FF16 QEL_FF8, QEL_FF8

// The ATRs are the card core's where an older list had other bytes (the
// Starcos 3 card with any last byte and the eSign card).
const KnownCardType kKnownCards[] = {
    {"Starcos 3.0",
     {0x3B, 0xBB, 0x18, 0x00, 0xC0, 0x10, 0x31, 0xFE, 0x45, 0x80, 0x67, 0x04, 0x12, 0xB0, 0x03, 0x03, 0x00, 0x00, 0x81,
      0x05, 0x3C},
     {QEL_FF16, QEL_FF4, 0xFF},
     21, 1, kAuthorityModule},
    {"Starcos 3.2",
     {0x3B, 0x9F, 0x96, 0x81, 0xB1, 0xFE, 0x45, 0x1F, 0x07, 0x00, 0x64, 0x05, 0x1E, 0xB2, 0x00, 0x31, 0xB0, 0x73, 0x96,
      0x21, 0xDB, 0x05, 0x90, 0x00, 0x5C},
     {QEL_FF16, QEL_FF8, 0xFF},
     25, 2, kAuthorityModule},
    {"Tarnel Starcos 3",
     {0x3B, 0xD9, 0x96, 0xFF, 0x81, 0x31, 0xFE, 0x45, 0x80, 0x31, 0xB8, 0x73, 0x86, 0x01, 0xE0, 0x81, 0x05, 0x22},
     {QEL_FF16, 0xFF, 0xFF},
     18, 3, kAuthorityModule},
    {"Tarnel Starcos 3 (second variant)",
     {0x3B, 0xDD, 0x96, 0xFF, 0x81, 0x31, 0xFE, 0x45, 0x80, 0x59, 0x5F, 0x53, 0x74, 0x64, 0x5F, 0x49, 0x6E, 0x69, 0x74,
      0x81, 0x05, 0x9B},
     {QEL_FF16, QEL_FF4, 0xFF, 0xFF},
     22, 3, kAuthorityModule},
    {"Tarnel Starcos 3 (any last byte)",
     {0x3B, 0xD8, 0x96, 0xFF, 0x81, 0x31, 0xFE, 0x45, 0x80, 0x54, 0x53, 0x51, 0x45, 0x4C, 0x81, 0x05, 0x00},
     {QEL_FF16, 0x00},
     17, 3, kAuthorityModule},
    {"Tarnel Starcos 3 eSign",
     {0x3B, 0xDA, 0x96, 0xFF, 0x81, 0x31, 0xFE, 0x45, 0x80, 0x56, 0x31, 0xB8, 0x53, 0x51, 0x45, 0x4C, 0x81, 0x05, 0x68},
     {QEL_FF16, 0xFF, 0xFF, 0xFF},
     19, 4, kAuthorityModule},
    // The Starcos 3.7 cards, which the authority's module serves as well,
    // by the card core's two patterns.
    {"Tarnel Starcos 3.7 eSign",
     {0x3B, 0xD3, 0x96, 0xFF, 0x81, 0xB1, 0xFE, 0x45, 0x1F, 0x07, 0x80, 0x81, 0x05, 0x2D},
     {QEL_FF8, QEL_FF4, 0xFF, 0xFF},
     14, 8, kAuthorityModule},
    {"Tarnel Starcos 3.7 eSign (second form)",
     {0x3B, 0xDA, 0x96, 0xFF, 0x81, 0xB1, 0xFE, 0x45, 0x1F, 0x07, 0x80, 0x58, 0x51, 0x45, 0x4C, 0x20, 0x56, 0x32, 0x2E,
      0x30, 0xFA},
     {QEL_FF16, QEL_FF4, 0xFF},
     21, 8, kAuthorityModule},
    {"Tarnel IDPrime MD",
     {0x3B, 0x7F, 0x96, 0x00, 0x00, 0x80, 0x31, 0x80, 0x65, 0xB0, 0x84, 0x23, 0x27, 0xE5, 0x12, 0x0F, 0xFE, 0x82, 0x90,
      0x00},
     {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF},
     20, 5, kIdPrimeModule},
    {"Tarnel IDPrime MD (second form)",
     {0x3B, 0xFF, 0x00, 0x00, 0x00, 0x81, 0x31, 0x00, 0x43, 0x80, 0x31, 0x80, 0x65, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x12,
      0x0F, 0xFE, 0x82, 0x90, 0x00, 0x00},
     {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
     25, 6, kIdPrimeModule},
    {"Tarnel IDPrime MD (third form)",
     {0x3B, 0x8D, 0x80, 0x01, 0x80, 0x91, 0xE0, 0x31, 0x98, 0x65, 0xB0, 0x85, 0x03, 0x73, 0xD4, 0x41, 0x40, 0xA1},
     {QEL_FF16, 0xFF, 0xFF},
     18, 7, kIdPrimeModule},
};

#undef QEL_FF16
#undef QEL_FF8
#undef QEL_FF4

} // namespace

const KnownCardType* MatchKnownCard(const uint8_t* atr, size_t length)
{
    for (const KnownCardType& known : kKnownCards) {
        // The lengths must be equal before any byte is compared; this also keeps the loop inside
        // the 36-byte arrays, since `length` then equals a table length.
        if (known.atrLength != length)
            continue;
        bool equal = true;
        // Both sides are masked, so a zero mask byte accepts any value. In the 17-byte "any last
        // byte" entry the final mask is 0x00: a card ending in 0x5A compares 0x00 with 0x00 and
        // matches, while a difference in one of the first 16 bytes, masked with 0xFF, ends the
        // loop.
        for (size_t i = 0; i < length && equal; ++i)
            equal = (atr[i] & known.mask[i]) == (known.atr[i] & known.mask[i]);
        // The first match wins, so a new entry with a looser mask belongs after the stricter ones
        // of the same length.
        if (equal)
            return &known;
    }
    return nullptr;
}

std::vector<ReaderCardInfo> DetectReaderCards()
{
    std::vector<ReaderCardInfo> readers;
    Tarnel::Core::ScopedSCardContext context;
    std::vector<std::string> names;
    if (!context.ListReaderNames(names) || names.empty())
        return readers;
    std::vector<qelwin::SCARD_READERSTATEA> states(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        states[i] = qelwin::SCARD_READERSTATEA{};
        // The state only borrows the name's characters, so `names` must not be changed or resized
        // until the status call has returned.
        states[i].szReader = names[i].c_str();
        // With SCARD_STATE_UNAWARE the call reports the present state at once instead of waiting
        // for a change, which is why a timeout of 0 is enough.
        states[i].dwCurrentState = qelwin::SCARD_STATE_UNAWARE;
    }
    if (GetSCardInterface().SCardGetStatusChange(context.Get(), 0, states.data(),
                                                 static_cast<qelwin::DWORD>(states.size())) != 0)
        return readers;
    for (size_t i = 0; i < names.size(); ++i) {
        ReaderCardInfo info;
        info.readerName = names[i];
        const qelwin::DWORD event = states[i].dwEventState;
        const qelwin::DWORD current = states[i].dwCurrentState;
        // The reported length is capped at the size of the array, so the copy below cannot read
        // past `rgbAtr`.
        const size_t atrLength = std::min<size_t>(states[i].cbAtr, sizeof states[i].rgbAtr);
        info.atr.assign(states[i].rgbAtr, states[i].rgbAtr + atrLength);
        if ((event & qelwin::SCARD_STATE_PRESENT) != 0) {
            info.cardPresent = true;
            // A mute card does not answer the reset, so there is no ATR worth matching. The reader
            // is still listed as holding a card, with type and module kind 0.
            const bool mute = ((event | current) & qelwin::SCARD_STATE_MUTE) != 0;
            if (!mute) {
                if (const KnownCardType* known = MatchKnownCard(info.atr.data(), info.atr.size())) {
                    info.cardName = known->displayName;
                    info.cardType = known->cardType;
                    info.moduleKind = known->moduleKind;
                    info.mask.assign(known->mask, known->mask + known->atrLength);
                    // Set only for a known card, unlike `atr`, which holds what the reader
                    // reported in either case. An unknown card thus has its ATR bytes but an
                    // `atrLength` of 0.
                    info.atrLength = known->atrLength;
                }
            }
        }
        readers.push_back(info);
    }
    return readers;
}

std::wstring ChooseModulePath(const std::vector<ReaderCardInfo>& readers)
{
    bool authority = false;
    bool idPrime = false;
    for (const ReaderCardInfo& reader : readers) {
        if (!reader.cardPresent)
            continue;
        // Kinds are collected over all readers first, so reader order does not matter: an IDPrime
        // card in the first reader and a Starcos card in the second still select the authority's
        // module.
        authority |= reader.moduleKind == kAuthorityModule;
        idPrime |= reader.moduleKind == kIdPrimeModule;
    }
    std::string path;
    // There is no fall-through between the modules. If the authority's path comes back empty, the
    // result is empty even when an IDPrime card is present as well.
    if (authority)
        path = qelwin::MachineFileSetting(kSettingsKey, "TarnelPkcs11Module", kAuthorityModuleDefault);
    else if (idPrime)
        path = qelwin::MachineFileSetting(kSettingsKey, "IDPrimePkcs11Module", kIdPrimeModuleDefault);
    return qelwin::Utf8ToWideLossy(path);
}

std::wstring Pkcs11EnginePath()
{
    return qelwin::Utf8ToWideLossy(qelwin::MachineFileSetting(kSettingsKey, "Pkcs11Engine", kEngineDefault));
}

Pkcs11Initializer& Pkcs11Initializer::Instance()
{
    static Pkcs11Initializer instance;
    return instance;
}

int32_t Pkcs11Initializer::Initialize()
{
    if (m_loaded)
        return 0;
    // A failed attempt leaves the flag at 0, so the next call reads the readers again and can
    // succeed once a card is inserted. After a success, a card of the other kind changes nothing
    // until Finalize.
    const std::wstring module = ChooseModulePath(DetectReaderCards());
    if (module.empty())
        return OVK_NTE_NOT_FOUND;
    const std::wstring engine = Pkcs11EnginePath();
    // The engine is optional: an empty path is passed on as null, whereas an empty module path has
    // already ended the call.
    if (!QelCrypt2Lib::Pkcs11Manager::GetInstance().Initialize(module.c_str(),
                                                               engine.empty() ? nullptr : engine.c_str()))
        return OVK_NTE_NOT_FOUND;
    m_loaded = 1;
    return 0;
}

int32_t Pkcs11Initializer::Finalize()
{
    if (!m_loaded)
        return 0;
    // The flag is cleared only after the manager agrees. On failure it stays set, so Finalize can
    // be tried again and Initialize meanwhile still answers 0.
    if (!QelCrypt2Lib::Pkcs11Manager::GetInstance().Finalize())
        return CryptStatus(100);
    m_loaded = 0;
    return 0;
}

} // namespace QelPennon
