#include "upgrade/ZipExtraction.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <zip.h>

#include "platform/TextConv.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/UpgradeLog.h"
#include "upgrade/UpgradeText.h"
#include "ZipEntryRead.h"

namespace {

const wchar_t* const kDamaged = L"GetZipFile: Soubor v zip archivu je poškozený.";

std::wstring ExpectedName(const DownloadItem& item)
{
    switch (item.location) {
    case FileLocation::SystemFolder: return std::wstring(QELUPGR_SYSTEM_FOLDER_NAME) + L"\\" + item.path;
    case FileLocation::SystemFolderCom: return std::wstring(QELUPGR_SYSTEM_COM_FOLDER_NAME) + L"\\" + item.path;
    default: return item.path;
    }
}

int32_t Refuse(const wchar_t* text)
{
    WriteLog(QELUPGR_LOG_ERROR, L"%ls", text);
    return QELUPGR_ERR_ANSWER;
}

// The entry's bytes, never more than the size its header announces. An
// entry that does not open, whose data the archive library cannot read to
// its end (damaged compressed data, a CRC that does not match) or that
// holds fewer bytes than announced is damaged: the extraction fails.
int32_t ExtractEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t announced, DownloadItem& item)
{
    unsigned char* buffer = nullptr;
    size_t used = 0;
    switch (qelzip::ReadEntry(archive, index, announced, buffer, used)) {
    case qelzip::EntryRead::NoMemory: return Refuse(L"GetZipFile: Nedostatek paměti pro rozbalení souboru.");
    case qelzip::EntryRead::Larger: return Refuse(L"GetZipFile: Soubor v zip archivu je větší, než ohlašuje.");
    case qelzip::EntryRead::ReadFailed:
        std::free(buffer);
        return Refuse(kDamaged);
    default: break;
    }
    item.setContent(buffer, static_cast<uint32_t>(used));
    return QELUPGR_OK;
}

} // namespace

int32_t ExtractZipItems(const unsigned char* data, size_t dataLength, std::vector<DownloadItem>& items,
                        const TransferLimits& limits)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, dataLength, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // The archive library's own failure, handled like its exceptions.
        std::string reason = std::string("ZIP archive not opened: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        if (source)
            zip_source_free(source);
        throw std::runtime_error(reason);
    }
    zip_error_fini(&error);
    struct Closer {
        zip_t* archive;
        ~Closer() { zip_discard(archive); }
    } closer{archive};

    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 1)
        return Refuse(L"GetZipFile: Zip archiv neobsahuje žádný soubor.");
    if (static_cast<zip_uint64_t>(count) != items.size())
        return Refuse(L"GetZipFile: Zip archiv neobsahuje požadované soubory (liší se počet souborů).");
    // What the entries announce bounds what they may hold (more is refused
    // while extracting), so the bounds apply before anything is extracted.
    uint64_t announcedTotal = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(archive, i, 0, &info) != 0 || !(info.valid & ZIP_STAT_NAME) || !info.name ||
            !(info.valid & ZIP_STAT_SIZE))
            return Refuse(L"GetZipFile: Nepodařilo se získat informace o souboru v zip archivu.");
        std::optional<std::wstring> name = qelwin::Utf8ToWide(info.name);
        if (!name || SlashesToBackslashes(*name) != ExpectedName(items[i]))
            return Refuse(L"GetZipFile: Soubor v zip archivu neodpovida pozadovanemu souboru.");
        if (info.size > UINT32_MAX || info.size > limits.entryBytes)
            return Refuse(L"GetZipFile: Soubor v zip archivu je větší, než dovoluje nastavení.");
        announcedTotal += info.size;
        if (announcedTotal > limits.archiveBytes)
            return Refuse(L"GetZipFile: Soubory v zip archivu jsou dohromady větší, než dovoluje nastavení.");
        if (int32_t result = ExtractEntry(archive, i, info.size, items[i]); result != QELUPGR_OK)
            return result;
    }
    return QELUPGR_OK;
}
