// The C++ entry points of the upgrade library beside its C interface: they
// take the library's own classes and are for hosts built with the same
// standard library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "upgrade/Config.h"
#include "upgrade/UpdateFileList.h"
#include "upgrade/qelupgr.h"

extern "C" {
QELUPGR_API int32_t QELUPGR_LoadConfiguration(Config config);
QELUPGR_API int32_t QELUPGR_CheckUpdates(UpdateFileList* pUpdateFl, std::vector<uint32_t>* pRemoteVersion,
                                         int32_t* pNeedToUpdate);
QELUPGR_API int32_t QELUPGR_DownloadUpdates(const UpdateFileList* pUpdateFileList);
QELUPGR_API int32_t QELUPGR_DownloadUpdatesSingly(const UpdateFileList* pUpdateFileList, int32_t useZip);
QELUPGR_API int32_t QELUPGR_GetLog(std::wstring* pOutBuffer, int32_t clear);
}

// The hand-over helpers, also used by the downloads.
// Copies the folder tree; true when everything was copied.
bool CopyDir(const std::wstring& source, const std::wstring& target);
// Removes the folder tree for good, never following symbolic links.
bool DeleteDirectory(const std::wstring& folder, bool permanent);
// Starts the maintenance program; 7999 when started, else 8033.
int32_t CallQelMaintenance(int32_t environment, const wchar_t* operation, const wchar_t* programFolder,
                           const wchar_t* downloadFolder, const wchar_t* msi, const wchar_t* msiMethod,
                           const wchar_t* msiParameters, int32_t msiTimeout);
