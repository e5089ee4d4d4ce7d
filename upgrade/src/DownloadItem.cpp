#include "upgrade/DownloadItem.h"

#include <cstdlib>
#include <utility>

DownloadItem::DownloadItem(DownloadItem&& other) noexcept
    : FileListEntry(std::move(other)), content(other.content), length(other.length)
{
    other.content = nullptr;
    other.length = 0;
}

DownloadItem& DownloadItem::operator=(DownloadItem&& other) noexcept
{
    if (this != &other) {
        FileListEntry::operator=(std::move(other));
        setContent(other.content, other.length);
        other.content = nullptr;
        other.length = 0;
    }
    return *this;
}

DownloadItem::~DownloadItem()
{
    setContent(nullptr, 0);
}

void DownloadItem::setContent(unsigned char* buffer, uint32_t bufferLength)
{
    std::free(content);
    content = buffer;
    length = bufferLength;
}
