// The folders and files of provisioned libraries below the machine's
// common data folder.
#pragma once

#include <string>

namespace QelREVOduroruVodu {

// The common data folder (ProgramData), followed by `suffix`; 10036 when
// the platform gives none.
int GetUserDataRootPath(std::wstring& path, const wchar_t* suffix = nullptr);

// Creates below `root` every folder that `relative` names before its last
// separator ("\" or "/"; one at position 0 never splits), each made
// accessible to its owner; 0 or 10033.
int CreateDirectoryTree(const std::wstring& root, const std::wstring& relative);

} // namespace QelREVOduroruVodu
