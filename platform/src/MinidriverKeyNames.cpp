#include "MinidriverKeyNames.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/CardModuleInterface.h"
#include "platform/LoadedModules.h"
#include "platform/TextConv.h"

namespace qelwin {
namespace {

using GetCardContextFn = int32_t (*)(const char* readerName, CARD_DATA* cardData);
using DestroyContextFn = int32_t (*)(CARD_DATA* cardData);

constexpr DWORD kContainerInfoVersion = 2;
constexpr size_t kBlobHeaderBytes = 8;  // BLOBHEADER
constexpr size_t kRsaPubKeyBytes = 12;  // RSAPUBKEY: magic, bit length, exponent

// The modulus of a PUBLICKEYBLOB (its bytes least significant first there).
std::vector<uint8_t> ModulusOfBlob(const BYTE* blob, DWORD size)
{
    if (blob == nullptr || size < kBlobHeaderBytes + kRsaPubKeyBytes || blob[0] != PUBLICKEYBLOB)
        return {};
    uint32_t bits = 0;
    std::memcpy(&bits, blob + kBlobHeaderBytes + 4, sizeof bits);
    const size_t length = (static_cast<size_t>(bits) + 7) / 8;
    if (length == 0 || size - kBlobHeaderBytes - kRsaPubKeyBytes < length)
        return {};
    const BYTE* modulus = blob + kBlobHeaderBytes + kRsaPubKeyBytes;
    std::vector<uint8_t> bytes(modulus, modulus + length);
    std::reverse(bytes.begin(), bytes.end());
    bytes.erase(bytes.begin(), std::find_if(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte != 0; }));
    return bytes;
}

// One more reference to the loaded minidriver, released with it.
struct LoadedMinidriver {
    LoadedMinidriver()
    {
        const std::string path = LoadedMinidriverPath();
        if (!path.empty())
            module = ReferenceLoadedLibrary(path);
    }
    ~LoadedMinidriver()
    {
        if (module != nullptr)
            FreeLibraryFile(module);
    }
    LoadedMinidriver(const LoadedMinidriver&) = delete;
    LoadedMinidriver& operator=(const LoadedMinidriver&) = delete;

    LibraryHandle module = nullptr;
};

// The minidriver's card context of a reader, released with it.
class CardContext {
public:
    CardContext(LibraryHandle module, const std::wstring& reader) : m_table(std::make_unique<CARD_DATA>())
    {
        auto get = reinterpret_cast<GetCardContextFn>(LibrarySymbol(module, "QelTarnelMinidriver_GetCardContext"));
        m_destroy = reinterpret_cast<DestroyContextFn>(LibrarySymbol(module, "QelTarnelMinidriver_DestoryContext"));
        m_acquired = get != nullptr && m_destroy != nullptr && get(WideToUtf8Lossy(reader).c_str(), m_table.get()) == 0;
    }
    ~CardContext()
    {
        if (m_acquired)
            m_destroy(m_table.get());
    }
    CardContext(const CardContext&) = delete;
    CardContext& operator=(const CardContext&) = delete;

    CARD_DATA* Table() const { return m_acquired ? m_table.get() : nullptr; }

private:
    std::unique_ptr<CARD_DATA> m_table;
    DestroyContextFn m_destroy = nullptr;
    bool m_acquired = false;
};

} // namespace

std::vector<MinidriverKeyName> MinidriverKeyNames(const std::wstring& reader)
{
    std::vector<MinidriverKeyName> names;
    LoadedMinidriver minidriver;
    if (minidriver.module == nullptr || reader.empty())
        return names;
    CardContext context(minidriver.module, reader);
    CARD_DATA* table = context.Table();
    if (table == nullptr || table->pfnCardReadFile == nullptr || table->pfnCardGetContainerInfo == nullptr)
        return names;
    char directory[] = "mscp";
    char file[] = "cmapfile";
    PBYTE map = nullptr;
    DWORD mapSize = 0;
    if (table->pfnCardReadFile(table, directory, file, 0, &map, &mapSize) != 0)
        return names;
    for (size_t at = 0; map != nullptr && at + sizeof(CONTAINER_MAP_RECORD) <= mapSize;
         at += sizeof(CONTAINER_MAP_RECORD)) {
        CONTAINER_MAP_RECORD record;
        std::memcpy(&record, map + at, sizeof record);
        if ((record.bFlags & CONTAINER_MAP_VALID_CONTAINER) == 0)
            continue;
        record.wszGuid[MAX_CONTAINER_NAME_LEN] = 0;
        CONTAINER_INFO info{};
        info.dwVersion = kContainerInfoVersion;
        if (table->pfnCardGetContainerInfo(table, static_cast<BYTE>(at / sizeof record), 0, &info) != 0)
            continue;
        std::vector<uint8_t> modulus = ModulusOfBlob(info.pbKeyExPublicKey, info.cbKeyExPublicKey);
        if (modulus.empty())
            modulus = ModulusOfBlob(info.pbSigPublicKey, info.cbSigPublicKey);
        for (PBYTE blob : {info.pbKeyExPublicKey, info.pbSigPublicKey})
            if (blob != nullptr)
                table->pfnCspFree(blob);
        const std::optional<std::wstring> name = Utf16ToWide(std::u16string(record.wszGuid));
        if (!modulus.empty() && name)
            names.push_back({*name, std::move(modulus)});
    }
    if (map != nullptr)
        table->pfnCspFree(map);
    return names;
}

} // namespace qelwin
