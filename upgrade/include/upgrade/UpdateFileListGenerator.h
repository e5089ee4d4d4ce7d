// Compares the service's lists with the installed program and the system
// folder, and gives every entry the state that tells the download what to do.
#pragma once

#include <cstdint>
#include <string>

#include "upgrade/Config.h"
#include "upgrade/UpdateFileList.h"

class UpdateFileListGenerator {
public:
    explicit UpdateFileListGenerator(const Config& config) : config(config) {}

    // The service's lists; they must outlive the generator's use.
    int32_t setRemoteFileList(const UpdateFileList& remote);
    // 0 with `out` replaced, or a code with `out` as it was.
    int32_t GenerateUpdateFileList(UpdateFileList& out);

private:
    // Appends what lies below root + relative (folders first in the walk's
    // order, recursively) as Local entries.
    int32_t GenerateFileList(const std::wstring& root, const std::wstring& relative, UpdateFileList& work);

    const Config& config;
    const UpdateFileList* remote = nullptr;
};
