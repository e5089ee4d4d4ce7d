// The exchanges of one library call with the update service: the file list,
// one file, or several files in one ZIP archive.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <libxml/xmlwriter.h>

#include "upgrade/Config.h"
#include "upgrade/DownloadItem.h"
#include "upgrade/RequestPoster.h"
#include "upgrade/UpdateFileList.h"

class ResponseDocument;

class UpdateDownloader {
public:
    UpdateDownloader(const Config& config, ProgressFunction progress = nullptr);

    // The service's lists (Remote or DontTouch entries) and its version,
    // appended to `remoteVersion`. Both are required.
    int32_t GetFileList(UpdateFileList* remote, std::vector<uint32_t>* remoteVersion);
    // One file; on success the caller owns the malloc buffer.
    int32_t GetFile(const DownloadItem* item, unsigned char** content, uint32_t* length);
    // Every item in one archive; on success every item holds its content.
    int32_t GetZipFile(std::vector<DownloadItem>* items);

private:
    using BodyWriter = std::function<int32_t(xmlTextWriterPtr)>;
    using PayloadReader = std::function<int32_t(const ResponseDocument&)>;

    int32_t Exchange(const wchar_t* prefix, const char* subType, const char* schemaFile, const BodyWriter& writeBody,
                     const PayloadReader& readPayload);

    const Config& config;
    ProgressFunction progress;
};
