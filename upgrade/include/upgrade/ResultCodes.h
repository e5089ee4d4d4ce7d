// Result codes of the upgrade library and the type of its progress callback.
#pragma once

#include <stdint.h>
#include <wchar.h>

#define QELUPGR_OK 0
#define QELUPGR_TERMINATE_APP 7999
#define QELUPGR_ERR_CAPI_CONTEXT 8001
#define QELUPGR_ERR_HASH_CREATE 8004
#define QELUPGR_ERR_HASH_DATA 8005
#define QELUPGR_ERR_LOG_INIT 8009
#define QELUPGR_ERR_LOG_LEVEL 8010
#define QELUPGR_ERR_HASH_LENGTH 8011
#define QELUPGR_ERR_HASH_CHAR 8012
#define QELUPGR_ERR_FILE_OPEN 8013
#define QELUPGR_ERR_FILE_READ 8014
#define QELUPGR_ERR_HASH_VALUE 8015
#define QELUPGR_ERR_REQUEST 8016
#define QELUPGR_ERR_ANSWER 8017
#define QELUPGR_ERR_REPO_UPDATE 8018
#define QELUPGR_ERR_TEXT_CONVERSION 8019
#define QELUPGR_ERR_SERVER 8020
#define QELUPGR_ERR_HTTPS 8021
#define QELUPGR_ERR_EXCEPTION 8022
#define QELUPGR_ERR_ARGUMENT 8023
#define QELUPGR_ERR_PATH_TOO_LONG 8024
#define QELUPGR_ERR_NO_FOLDER 8025
#define QELUPGR_ERR_FOLDER_WALK 8026
#define QELUPGR_ERR_SYSTEM_FOLDER 8027
#define QELUPGR_ERR_DOWNLOAD 8029
#define QELUPGR_ERR_HELPER 8030
#define QELUPGR_ERR_NO_CONFIG 8031
#define QELUPGR_ERR_BACKUP 8032
#define QELUPGR_ERR_START 8033

// Kinds of progress reports.
#define QELUPGR_CB_CHECK 1
#define QELUPGR_CB_FILE 2
#define QELUPGR_CB_BULK 3

#ifdef __cplusplus
extern "C" {
#endif
// Progress of one answer: kind, announced length, bytes received so far and
// the relative path of the file being fetched (never null). The result is
// not used.
typedef int32_t (*QELUPGR_Callback)(int32_t kind, int32_t total, int32_t done, const wchar_t* file);
#ifdef __cplusplus
}
#endif
