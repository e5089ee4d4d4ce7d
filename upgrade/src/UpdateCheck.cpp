#include "upgrade/UpgradeApi.h"

#include <algorithm>

#include "UpgradeState.h"
#include "upgrade/UpdateDownloader.h"
#include "upgrade/UpdateFileListGenerator.h"
#include "upgrade/UpgradeLog.h"
#include "upgrade/UpgradeText.h"

UpgradeState& State()
{
    static UpgradeState* state = new UpgradeState();
    return *state;
}

ProgressFunction ProgressOf(int32_t kind, const std::wstring* file)
{
    if (!State().callback)
        return nullptr;
    const QELUPGR_Callback callback = State().callback;
    return [callback, kind, file](int32_t total, int32_t done) {
        callback(kind, total, done, file ? file->c_str() : L"");
    };
}

namespace {

// 1 when the remote version is higher; a missing part counts as 0.
int32_t IsNewer(const std::vector<uint32_t>& remote, const std::vector<uint32_t>& local)
{
    const size_t parts = std::max(remote.size(), local.size());
    for (size_t i = 0; i < parts; ++i) {
        const uint32_t r = i < remote.size() ? remote[i] : 0;
        const uint32_t l = i < local.size() ? local[i] : 0;
        if (r != l)
            return r > l ? 1 : 0;
    }
    return 0;
}

} // namespace

extern "C" int32_t QELUPGR_CheckUpdates(UpdateFileList* pUpdateFl, std::vector<uint32_t>* pRemoteVersion,
                                        int32_t* pNeedToUpdate)
{
    WriteLog(QELUPGR_LOG_DEBUG, L"QELUPGR_CheckUpdates");
    const Config& config = State().config;
    if (!config.isLoaded()) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_CheckUpdates: Není načtena platná konfigurace.");
        return QELUPGR_ERR_NO_CONFIG;
    }
    if (!pUpdateFl) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_CheckUpdates: parametr pUpdateFl nesmi byt NULL.");
        return QELUPGR_ERR_ARGUMENT;
    }
    if (!pNeedToUpdate) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_CheckUpdates: parametr pNeedToUpdate nesmi byt NULL.");
        return QELUPGR_ERR_ARGUMENT;
    }
    std::vector<uint32_t> ownVersion;
    std::vector<uint32_t>& remoteVersion = pRemoteVersion ? *pRemoteVersion : ownVersion;
    UpdateFileList remote;
    UpdateDownloader downloader(config, ProgressOf(QELUPGR_CB_CHECK));
    int32_t result = downloader.GetFileList(&remote, &remoteVersion);
    WriteLog(QELUPGR_LOG_DEBUG, L"QELUPGR_CheckUpdates: downloadFileList result=%d", result);
    if (result != QELUPGR_OK)
        return result;
    UpdateFileListGenerator generator(config);
    result = generator.setRemoteFileList(remote);
    WriteLog(QELUPGR_LOG_DEBUG, L"QELUPGR_CheckUpdates: setRemoteFileList result=%d", result);
    if (result != QELUPGR_OK)
        return result;
    result = generator.GenerateUpdateFileList(*pUpdateFl);
    WriteLog(QELUPGR_LOG_DEBUG, L"QELUPGR_CheckUpdates: generateUpdateFileList result=%d", result);
    if (result != QELUPGR_OK)
        return result;
    WriteLog(QELUPGR_LOG_DEBUG, L"QELUPGR_CheckUpdates: comparing versions remote=%ls local=%ls",
             VersionToText(remoteVersion).c_str(), VersionToText(*config.getVersion()).c_str());
    *pNeedToUpdate = IsNewer(remoteVersion, *config.getVersion());
    WriteLog(QELUPGR_LOG_DEBUG, L"QELUPGR_CheckUpdates: result=%d needToUpdate=%d", 0, *pNeedToUpdate);
    return QELUPGR_OK;
}
