// The PKCS#11 start of the interface: the module is chosen by the cards in
// the PC/SC readers (the authority's module for the authority's and the
// older Starcos cards and the Starcos 3.7, the IDPrime module for IDPrime cards), each a
// setting holding an absolute path:
// HKEY_LOCAL_MACHINE "SOFTWARE\Qel\QelPennon" values "TarnelPkcs11Module"
// and "IDPrimePkcs11Module", and "Pkcs11Engine" for the OpenSSL engine
// through which the PKCS#11 store loads keys; read from a machine file only
// root may change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QelPennon {

struct KnownCardType {
    char displayName[64];
    uint8_t atr[36];
    uint8_t mask[36];
    uint32_t atrLength;
    uint32_t cardType;   // 1 to 8
    uint32_t moduleKind; // 2 the authority's module, 1 the IDPrime module
};

struct ReaderCardInfo {
    std::string readerName;
    bool cardPresent = false;
    std::string cardName;
    uint32_t cardType = 0; // 0: no known card
    uint32_t moduleKind = 0;
    std::vector<uint8_t> atr;
    std::vector<uint8_t> mask;
    uint32_t atrLength = 0;
};

// The first known card type the ATR matches (equal length, equal bytes
// under the mask), or null.
const KnownCardType* MatchKnownCard(const uint8_t* atr, size_t length);
// One record per PC/SC reader, through the card core's PC/SC interface; a
// mute card counts as present but is not matched. Empty on any PC/SC
// failure.
std::vector<ReaderCardInfo> DetectReaderCards();
// The module for the readers' cards: the authority's module when any card
// needs it, else the IDPrime module when any card needs that; empty when
// none, or when the setting is not an absolute path to a file.
std::wstring ChooseModulePath(const std::vector<ReaderCardInfo>& readers);
// The engine setting when it names a file, else empty.
std::wstring Pkcs11EnginePath();

class Pkcs11Initializer {
public:
    static Pkcs11Initializer& Instance();
    // 0 when a module is loaded (also when it was already), NTE_NOT_FOUND
    // otherwise.
    int32_t Initialize();
    // 0, or 0x87810064 when the module does not finalise (it stays loaded).
    int32_t Finalize();

private:
    Pkcs11Initializer() = default;
    int32_t m_loaded = 0;
};

} // namespace QelPennon
