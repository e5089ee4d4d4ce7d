/* The upgrade library's C interface: the update check, the download into
 * the staging folders and the hand-over to the update helper or the
 * maintenance program. One process-wide state; callers serialise. */
#ifndef QEL_UPGRADE_QELUPGR_H
#define QEL_UPGRADE_QELUPGR_H

#include <stdint.h>
#include <wchar.h>

#include "upgrade/ResultCodes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QELUPGR_API __attribute__((visibility("default")))

/* The host's description; a null text leaves its field unset. The version
 * is most significant part first; lang 0 Czech, 1 Slovak, 2 English. The
 * execute file name is not read. */
typedef struct QELUPGR_CONFIG {
    const char* clientApp;
    const char* distroID;
    const char* address;
    const wchar_t* agentName;
    const wchar_t* programPath;
    const wchar_t* dllPath;
    const wchar_t* downloadPath;
    const wchar_t* logFilename;
    const wchar_t* executeFilename;
    const char* relaxNGPath;
    uint32_t version[4];
    int32_t lang;
    int32_t runAsAdmin;
} QELUPGR_CONFIG;

QELUPGR_API int32_t QELUPGR_LoadConfiguration_C(QELUPGR_CONFIG config);
QELUPGR_API int32_t QELUPGR_Init(int32_t initLibxml);
QELUPGR_API int32_t QELUPGR_SetCallback(QELUPGR_Callback callback);
QELUPGR_API int32_t QELUPGR_SetLogLevel(int32_t level);
QELUPGR_API int32_t QELUPGR_CheckUpdates_C(uint32_t* pRemoteVersion, int32_t* pNeedToUpdate);
QELUPGR_API int32_t QELUPGR_DownloadUpdates_C(void);
QELUPGR_API int32_t QELUPGR_DownloadUpdatesSingly_C(int32_t useZip);
QELUPGR_API int32_t QELUPGR_DoBackup(void);
QELUPGR_API int32_t QELUPGR_DoUpdate(void);
QELUPGR_API int32_t QELUPGR_DoUpdateWithoutBackup(void);
QELUPGR_API int32_t QELUPGR_DoUpdateUsingIM(int32_t environment);
QELUPGR_API int32_t QELUPGR_RunExternalInstallerUsingIM(int32_t environment, const wchar_t* msi,
                                                        const wchar_t* msiMethod, const wchar_t* msiParameters,
                                                        int32_t msiTimeout);
/* The log in a buffer the caller returns with QELUPGR_FreeLogBuffer; clear
 * 1 empties the log afterwards. */
QELUPGR_API int32_t QELUPGR_GetLog_C(wchar_t** pOutBuffer, int32_t clear);
QELUPGR_API int32_t QELUPGR_FreeLogBuffer(wchar_t* buffer);
QELUPGR_API int32_t QELUPGR_ClearLog(void);
/* The library's own text, valid until the text is next set or cleared. */
QELUPGR_API int32_t QELUPGR_GetLastServerError(const wchar_t** pErrMsg);
QELUPGR_API int32_t QELUPGR_ClearLastServerError(void);
QELUPGR_API int32_t QELUPGR_Close(void);

#ifdef __cplusplus
}
#endif

#endif
