// Backs a program file up under "backupActions" of the root worker's own
// folder of the program folder (WorkFolder) and deletes it, reaching it
// without following a link; on rollback restores it, bytes, owner, group, mode and access list,
// once the backup is proved untouched (its access list and owner are those
// the program wrote).
#pragma once

#include "maintenance/Action.h"
#include "maintenance/Logger.h"

#include <string>

namespace QelMaintenance {

class DeleteFileAction : public Action {
public:
    // `filePath`: relative to the program folder, with "\" or "/" between
    // its parts; an absolute path or one that leaves the folder fails the
    // action with 100.
    explicit DeleteFileAction(const std::wstring& filePath);
    DeleteFileAction(const DeleteFileAction& other);

    void Reset() override;
    Action* Clone() const override;
    void RunAction() override;
    void RollbackAction() override;

    const std::wstring& GetFilePath() const { return _filePath; }

private:
    // The file path as a relative path below a folder; raises 100 for an
    // empty, absolute or escaping one.
    std::wstring RelativePath(const wchar_t* operation) const;

    Logger m_log;
    std::wstring _filePath;
};

} // namespace QelMaintenance
