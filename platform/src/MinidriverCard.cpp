#include "MinidriverCard.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace qelwin {
namespace {

using GetCardContextFn = int32_t (*)(const char* readerName, CARD_DATA* cardData);

constexpr size_t kBlobHeaderBytes = 8;  // BLOBHEADER
constexpr size_t kRsaPubKeyBytes = 12;  // RSAPUBKEY: magic, bit length, exponent
constexpr DWORD kContainerInfoVersion = 2;

} // namespace

LoadedMinidriver::LoadedMinidriver()
{
    const std::string path = LoadedMinidriverPath();
    if (!path.empty())
        module = ReferenceLoadedLibrary(path);
}

LoadedMinidriver::~LoadedMinidriver()
{
    if (module != nullptr)
        FreeLibraryFile(module);
}

MinidriverCardContext::MinidriverCardContext(LibraryHandle module, const std::wstring& reader)
    : m_table(std::make_unique<CARD_DATA>())
{
    if (module == nullptr)
        return;
    auto get = reinterpret_cast<GetCardContextFn>(LibrarySymbol(module, "QelTarnelMinidriver_GetCardContext"));
    m_destroy = reinterpret_cast<DestroyContextFn>(LibrarySymbol(module, "QelTarnelMinidriver_DestoryContext"));
    m_acquired = get != nullptr && m_destroy != nullptr && get(WideToUtf8Lossy(reader).c_str(), m_table.get()) == 0;
}

MinidriverCardContext::~MinidriverCardContext()
{
    if (m_acquired)
        m_destroy(m_table.get());
}

bool RsaPublicOfBlob(const BYTE* blob, DWORD size, std::vector<uint8_t>& modulus, std::vector<uint8_t>& exponent)
{
    modulus.clear();
    exponent.clear();
    if (blob == nullptr || size < kBlobHeaderBytes + kRsaPubKeyBytes || blob[0] != PUBLICKEYBLOB)
        return false;
    uint32_t bits = 0;
    uint32_t publicExponent = 0;
    std::memcpy(&bits, blob + kBlobHeaderBytes + 4, sizeof bits);
    std::memcpy(&publicExponent, blob + kBlobHeaderBytes + 8, sizeof publicExponent);
    const size_t length = (static_cast<size_t>(bits) + 7) / 8;
    if (length == 0 || publicExponent == 0 || size - kBlobHeaderBytes - kRsaPubKeyBytes < length)
        return false;
    const BYTE* start = blob + kBlobHeaderBytes + kRsaPubKeyBytes;
    modulus.assign(start, start + length);
    std::reverse(modulus.begin(), modulus.end());
    modulus.erase(modulus.begin(), std::find_if(modulus.begin(), modulus.end(), [](uint8_t byte) { return byte != 0; }));
    for (int shift = 24; shift >= 0; shift -= 8)
        if (const uint8_t byte = static_cast<uint8_t>(publicExponent >> shift); byte != 0 || !exponent.empty())
            exponent.push_back(byte);
    if (modulus.empty()) {
        exponent.clear();
        return false;
    }
    return true;
}

bool ContainerPublicKey(CARD_DATA* table, BYTE index, std::vector<uint8_t>& modulus, std::vector<uint8_t>& exponent,
                        DWORD& keySpec)
{
    CONTAINER_INFO info{};
    info.dwVersion = kContainerInfoVersion;
    if (table->pfnCardGetContainerInfo == nullptr || table->pfnCardGetContainerInfo(table, index, 0, &info) != 0)
        return false;
    keySpec = AT_KEYEXCHANGE;
    bool found = RsaPublicOfBlob(info.pbKeyExPublicKey, info.cbKeyExPublicKey, modulus, exponent);
    if (!found) {
        keySpec = AT_SIGNATURE;
        found = RsaPublicOfBlob(info.pbSigPublicKey, info.cbSigPublicKey, modulus, exponent);
    }
    for (PBYTE blob : {info.pbKeyExPublicKey, info.pbSigPublicKey})
        if (blob != nullptr)
            table->pfnCspFree(blob);
    return found;
}

bool ContainerGone(CARD_DATA* table, BYTE index)
{
    CONTAINER_INFO info{};
    info.dwVersion = kContainerInfoVersion;
    if (table->pfnCardGetContainerInfo == nullptr)
        return false;
    const int32_t status = static_cast<int32_t>(table->pfnCardGetContainerInfo(table, index, 0, &info));
    for (PBYTE blob : {info.pbKeyExPublicKey, info.pbSigPublicKey})
        if (blob != nullptr)
            table->pfnCspFree(blob);
    return status == SCARD_E_NO_KEY_CONTAINER;
}

bool ReadContainerMap(CARD_DATA* table, std::vector<CONTAINER_MAP_RECORD>& records)
{
    records.clear();
    if (table == nullptr || table->pfnCardReadFile == nullptr)
        return false;
    char directory[] = "mscp";
    char file[] = "cmapfile";
    PBYTE map = nullptr;
    DWORD mapSize = 0;
    if (table->pfnCardReadFile(table, directory, file, 0, &map, &mapSize) != 0)
        return false;
    for (size_t at = 0; map != nullptr && at + sizeof(CONTAINER_MAP_RECORD) <= mapSize;
         at += sizeof(CONTAINER_MAP_RECORD)) {
        CONTAINER_MAP_RECORD record;
        std::memcpy(&record, map + at, sizeof record);
        record.wszGuid[MAX_CONTAINER_NAME_LEN] = 0;
        records.push_back(record);
    }
    if (map != nullptr)
        table->pfnCspFree(map);
    return true;
}

std::wstring ContainerNameOf(const CONTAINER_MAP_RECORD& record)
{
    std::u16string text(record.wszGuid, MAX_CONTAINER_NAME_LEN + 1);
    text.resize(text.find(u'\0'));
    return Utf16ToWide(text).value_or(std::wstring());
}

} // namespace qelwin
