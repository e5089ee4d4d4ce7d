#include "upgrade/UpgradeApi.h"

#include <cstdlib>
#include <cwchar>

#include <libxml/parser.h>

#include "UpgradeState.h"
#include "upgrade/UpgradeLog.h"

extern "C" int32_t QELUPGR_LoadConfiguration(Config config)
{
    if (!config.isLoaded())
        return QELUPGR_ERR_NO_CONFIG;
    State().config = config;
    return QELUPGR_OK;
}

extern "C" int32_t QELUPGR_LoadConfiguration_C(QELUPGR_CONFIG c)
{
    Config config;
    if (c.clientApp)
        config.setClientApp(c.clientApp);
    if (c.distroID)
        config.setDistroID(c.distroID);
    if (c.address)
        config.setAddress(c.address);
    config.setAgentName(c.agentName);
    config.setProgramPath(c.programPath);
    config.setDllPath(c.dllPath);
    config.setDownloadPath(c.downloadPath);
    config.setLogFilename(c.logFilename);
    if (c.relaxNGPath)
        config.setRelaxNGPath(c.relaxNGPath);
    config.setVersion({c.version[0], c.version[1], c.version[2], c.version[3]});
    config.setLang(static_cast<Jazyk>(c.lang));
    config.setRunAsAdmin(c.runAsAdmin);
    return QELUPGR_LoadConfiguration(config);
}

extern "C" int32_t QELUPGR_Init(int32_t initLibxml)
{
    UpgradeState& state = State();
    if (!state.config.isLoaded())
        return QELUPGR_ERR_NO_CONFIG;
    if (StartLog() != QELUPGR_OK)
        return QELUPGR_ERR_LOG_INIT;
    if (int32_t result = Sha1Hash::init(); result != QELUPGR_OK) {
        WriteLog(QELUPGR_LOG_ERROR, L"Nepodařilo se inicializovat Sha1Hash.");
        return result;
    }
    state.libxmlOwner = initLibxml;
    if (initLibxml == 1)
        xmlInitParser();
    state.callback = nullptr;
    return QELUPGR_OK;
}

extern "C" int32_t QELUPGR_SetCallback(QELUPGR_Callback callback)
{
    if (!callback)
        return QELUPGR_ERR_ARGUMENT;
    State().callback = callback;
    return QELUPGR_OK;
}

extern "C" int32_t QELUPGR_SetLogLevel(int32_t level)
{
    return SetLogLevel(level);
}

extern "C" int32_t QELUPGR_CheckUpdates_C(uint32_t* pRemoteVersion, int32_t* pNeedToUpdate)
{
    if (!State().config.isLoaded()) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_CheckUpdates_C: Není načtena platná konfigurace.");
        return QELUPGR_ERR_NO_CONFIG;
    }
    if (!pRemoteVersion) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_CheckUpdates_C: parametr pRemoteVersion nesmi byt NULL.");
        return QELUPGR_ERR_ARGUMENT;
    }
    if (!pNeedToUpdate) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_CheckUpdates_C: parametr pNeedToUpdate nesmi byt NULL.");
        return QELUPGR_ERR_ARGUMENT;
    }
    std::vector<uint32_t> version;
    State().ownList = UpdateFileList();
    const int32_t result = QELUPGR_CheckUpdates(&State().ownList, &version, pNeedToUpdate);
    for (size_t i = 0; i < 4; ++i)
        pRemoteVersion[i] = i < version.size() ? version[i] : 0;
    return result;
}

extern "C" int32_t QELUPGR_DownloadUpdates_C(void)
{
    return QELUPGR_DownloadUpdates(&State().ownList);
}

extern "C" int32_t QELUPGR_DownloadUpdatesSingly_C(int32_t useZip)
{
    return QELUPGR_DownloadUpdatesSingly(&State().ownList, useZip);
}

extern "C" int32_t QELUPGR_GetLog(std::wstring* pOutBuffer, int32_t clear)
{
    if (!pOutBuffer) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_GetLog: parametr pOutBuffer nesmi byt NULL.");
        return QELUPGR_ERR_ARGUMENT;
    }
    *pOutBuffer = ReadLog(clear == 1);
    return QELUPGR_OK;
}

extern "C" int32_t QELUPGR_GetLog_C(wchar_t** pOutBuffer, int32_t clear)
{
    if (!pOutBuffer) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_GetLog: parametr pOutBuffer nesmi byt NULL.");
        return QELUPGR_ERR_ARGUMENT;
    }
    const std::wstring text = ReadLog(clear == 1);
    auto* buffer = static_cast<wchar_t*>(std::calloc(text.size() + 1, sizeof(wchar_t)));
    if (!buffer) {
        *pOutBuffer = nullptr;
        return QELUPGR_ERR_EXCEPTION;
    }
    std::wmemcpy(buffer, text.c_str(), text.size());
    *pOutBuffer = buffer;
    return QELUPGR_OK;
}

extern "C" int32_t QELUPGR_FreeLogBuffer(wchar_t* buffer)
{
    std::free(buffer);
    return QELUPGR_OK;
}

extern "C" int32_t QELUPGR_ClearLog(void)
{
    ClearLog();
    return QELUPGR_OK;
}

extern "C" int32_t QELUPGR_GetLastServerError(const wchar_t** pErrMsg)
{
    if (!pErrMsg) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_GetLastServerError: parametr pErrMsg nesmi byt NULL.");
        return QELUPGR_ERR_ARGUMENT;
    }
    *pErrMsg = GetLastServerError();
    return QELUPGR_OK;
}

extern "C" int32_t QELUPGR_ClearLastServerError(void)
{
    ClearLastServerError();
    return QELUPGR_OK;
}

extern "C" int32_t QELUPGR_Close(void)
{
    const int32_t result = Sha1Hash::close();
    if (State().libxmlOwner == 1)
        xmlCleanupParser();
    return result;
}
