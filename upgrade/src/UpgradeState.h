// The upgrade library's process-wide state behind its C interface.
#pragma once

#include <cstdint>
#include <string>

#include "upgrade/Config.h"
#include "upgrade/RequestPoster.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/UpdateFileList.h"

struct UpgradeState {
    Config config;
    UpdateFileList ownList;
    QELUPGR_Callback callback = nullptr;
    int32_t libxmlOwner = 1;
};

UpgradeState& State();

// Forwards (total, done) to the host's callback with `kind` and the text
// `file` points at when it is called (empty when null); nothing without a
// callback.
ProgressFunction ProgressOf(int32_t kind, const std::wstring* file = nullptr);
