// The authority's minidriver as the card providers of this process reach
// it: one more reference to the module already loaded here (it is never
// loaded by us), and its card context of a reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/CardModuleInterface.h"
#include "platform/LoadedModules.h"

namespace qelwin {

// One more reference to the loaded minidriver, released with it; `module`
// stays null when the minidriver is not loaded in this process.
struct LoadedMinidriver {
    LoadedMinidriver();
    ~LoadedMinidriver();
    LoadedMinidriver(const LoadedMinidriver&) = delete;
    LoadedMinidriver& operator=(const LoadedMinidriver&) = delete;

    LibraryHandle module = nullptr;
};

// The minidriver's card context of a reader, released with it; no table
// when the minidriver serves no card there.
class MinidriverCardContext {
public:
    MinidriverCardContext(LibraryHandle module, const std::wstring& reader);
    ~MinidriverCardContext();
    MinidriverCardContext(const MinidriverCardContext&) = delete;
    MinidriverCardContext& operator=(const MinidriverCardContext&) = delete;

    CARD_DATA* Table() const { return m_acquired ? m_table.get() : nullptr; }

private:
    using DestroyContextFn = int32_t (*)(CARD_DATA* cardData);

    std::unique_ptr<CARD_DATA> m_table;
    DestroyContextFn m_destroy = nullptr;
    bool m_acquired = false;
};

// The modulus and public exponent of a PUBLICKEYBLOB, most significant
// byte first without leading zero bytes; false (and both empty) when the
// blob holds no RSA public key.
bool RsaPublicOfBlob(const BYTE* blob, DWORD size, std::vector<uint8_t>& modulus, std::vector<uint8_t>& exponent);

// The RSA public key of a container's key (the exchange key, else the
// signature key), with the key specification it has; false when the
// minidriver gives none.
bool ContainerPublicKey(CARD_DATA* table, BYTE index, std::vector<uint8_t>& modulus, std::vector<uint8_t>& exponent,
                        DWORD& keySpec);

// Whether the minidriver holds no container at the index any more (it
// answers SCARD_E_NO_KEY_CONTAINER; a card it cannot reach is no answer).
bool ContainerGone(CARD_DATA* table, BYTE index);

// The container map ("cmapfile") of the context's card; false when it
// cannot be read.
bool ReadContainerMap(CARD_DATA* table, std::vector<CONTAINER_MAP_RECORD>& records);

// The UTF-16 name of a container map record as wide text.
std::wstring ContainerNameOf(const CONTAINER_MAP_RECORD& record);

} // namespace qelwin
