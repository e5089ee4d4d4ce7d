// What the library reads from a validated answer of the update service:
// the envelope shared by every exchange and the payload of each exchange.
// Every log line starts with the exchange's prefix, for example
// L"GetFileList: ".
#pragma once

#include <cstdint>
#include <vector>

#include "upgrade/DownloadItem.h"
#include "upgrade/ResponseDocument.h"
#include "upgrade/TransferLimits.h"
#include "upgrade/UpdateFileList.h"

// 0 when the answer is a success to be read further, else 8017 (refused),
// 8018 (repository under maintenance) or 8020 (error answer, kept as the
// last server error).
int32_t ReadAnswerEnvelope(const ResponseDocument& answer, const wchar_t* prefix);

// The service's version (appended to `version`), folders and files. Reading
// stops at the first refusal; what was appended before it stays.
int32_t ReadFileListPayload(const ResponseDocument& answer, UpdateFileList& remote, std::vector<uint32_t>& version);

// The Base64 content of the first File element, in a new malloc buffer.
int32_t ReadFilePayload(const ResponseDocument& answer, unsigned char** content, uint32_t* length);

// The Base64 ZIP archive of the first ZIP element, one entry per item in the
// items' order; every item gets its entry's content. The entries' sizes are
// bounded by the limits.
int32_t ReadZipPayload(const ResponseDocument& answer, std::vector<DownloadItem>& items, const TransferLimits& limits);
