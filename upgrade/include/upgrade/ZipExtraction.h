// Unpacking the service's ZIP archive of requested files in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "upgrade/DownloadItem.h"
#include "upgrade/TransferLimits.h"

// Staging folders of files that belong to the system folders; their entries
// in the archive carry the folder name and a separator before the path.
#define QELUPGR_SYSTEM_FOLDER_NAME L"_QEL_UPGRADE_SYSTEM"
#define QELUPGR_SYSTEM_COM_FOLDER_NAME L"_QEL_UPGRADE_SYSTEM_COM"

// Checks that the archive holds exactly the items' files, in their order,
// and gives every item its entry's content. 0 or 8017 (logged), also when an
// entry, or all entries together, announce more bytes than the limits allow.
int32_t ExtractZipItems(const unsigned char* archive, size_t archiveLength, std::vector<DownloadItem>& items,
                        const TransferLimits& limits);
