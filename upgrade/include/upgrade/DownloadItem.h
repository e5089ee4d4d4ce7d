// A file to fetch from the update service and, once fetched, its content.
#pragma once

#include <cstdint>

#include "upgrade/UpdateFileList.h"

struct DownloadItem : FileListEntry {
    DownloadItem() = default;
    explicit DownloadItem(const FileListEntry& entry) : FileListEntry(entry) {}
    DownloadItem(DownloadItem&& other) noexcept;
    DownloadItem& operator=(DownloadItem&& other) noexcept;
    DownloadItem(const DownloadItem&) = delete;
    DownloadItem& operator=(const DownloadItem&) = delete;
    ~DownloadItem();

    // Takes over a buffer from malloc, releasing the one held before.
    void setContent(unsigned char* buffer, uint32_t bufferLength);

    unsigned char* content = nullptr;
    uint32_t length = 0;
};
