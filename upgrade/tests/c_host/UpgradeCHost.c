/* A host written in C over the upgrade library's C header: loads a
 * configuration, checks, downloads with a progress callback and closes.
 * Arguments: address, schema folder, program folder, download folder.
 * With "update", program folder, download folder it hands its staged
 * update to the maintenance program instead and ends, as a client
 * application does. Prints one line of results. */
#include "upgrade/qelupgr.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static int progressCalls;
static int lastKind;

static int32_t Progress(int32_t kind, int32_t total, int32_t done, const wchar_t* file)
{
    (void)total;
    (void)done;
    if (file)
        ++progressCalls;
    lastKind = kind;
    return 0;
}

static wchar_t* Widen(const char* text)
{
    size_t n = mbstowcs(NULL, text, 0);
    wchar_t* wide = calloc(n + 1, sizeof(wchar_t));
    mbstowcs(wide, text, n + 1);
    return wide;
}

static QELUPGR_CONFIG Configuration(const char* address, const char* schemas, const wchar_t* program,
                                    const wchar_t* downloadFolder)
{
    QELUPGR_CONFIG config = {0};
    config.clientApp = "TarnelMgr";
    config.distroID = "QEL-CZ";
    config.address = address;
    config.agentName = L"C host";
    config.programPath = program;
    config.dllPath = program;
    config.downloadPath = downloadFolder;
    config.relaxNGPath = schemas;
    config.version[0] = 1;
    config.lang = 2;
    return config;
}

static int HandOver(const char* programFolder, const char* downloadFolder)
{
    wchar_t* program = Widen(programFolder);
    wchar_t* download = Widen(downloadFolder);
    int32_t load = QELUPGR_LoadConfiguration_C(Configuration("https://127.0.0.1/", "/nonexistent", program, download));
    int32_t init = QELUPGR_Init(0);
    int32_t update = QELUPGR_DoUpdateUsingIM(0);
    wchar_t* log = NULL;
    if (update != QELUPGR_TERMINATE_APP && QELUPGR_GetLog_C(&log, 1) == 0 && log)
        fprintf(stderr, "%ls\n", log);
    QELUPGR_FreeLogBuffer(log);
    printf("load=%d init=%d update=%d\n", load, init, update);
    QELUPGR_Close();
    free(program);
    free(download);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "update") == 0)
        return HandOver(argv[2], argv[3]);
    if (argc != 5)
        return 2;
    wchar_t* program = Widen(argv[3]);
    wchar_t* downloadFolder = Widen(argv[4]);
    QELUPGR_CONFIG config = Configuration(argv[1], argv[2], program, downloadFolder);
    uint32_t version[4] = {0, 0, 0, 0};
    int32_t need = -1;
    int32_t level = QELUPGR_SetLogLevel(3);
    int32_t load = QELUPGR_LoadConfiguration_C(config);
    int32_t init = QELUPGR_Init(1);
    int32_t callback = QELUPGR_SetCallback(Progress);
    int32_t check = QELUPGR_CheckUpdates_C(version, &need);
    int32_t checkCalls = progressCalls;
    int32_t download = QELUPGR_DownloadUpdates_C();
    wchar_t* log = NULL;
    int32_t got = QELUPGR_GetLog_C(&log, 1);
    int32_t close = QELUPGR_Close();
    printf("level=%d load=%d init=%d callback=%d check=%d need=%d version=%u.%u.%u.%u download=%d log=%d close=%d "
           "checkcalls=%s calls=%s kind=%d\n",
           level, load, init, callback, check, need, version[0], version[1], version[2], version[3], download, got,
           close, checkCalls > 0 ? "some" : "none", progressCalls > checkCalls ? "more" : "none", lastKind);
    if (log && (check != 0 || download != 0))
        fprintf(stderr, "%ls\n", log);
    QELUPGR_FreeLogBuffer(log);
    free(program);
    free(downloadFolder);
    return 0;
}
