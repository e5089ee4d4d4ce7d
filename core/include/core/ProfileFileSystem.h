// The file systems of the four Starcos profiles: the file-identifier table
// of each profile and the fixed paths that lie outside the table.
#pragma once

#include <cstdint>
#include <vector>

#include "core/FileIdTable.h"

namespace Tarnel {
namespace Core {

class ProfileFileSystem {
public:
    // The profile's table, built once per process; card types outside 1-4
    // get the 3.0 table.
    static const FileIdTable& GetFileIdTable(uint32_t cardType);
    // A fresh table of the card type.
    static FileIdTable BuildFileIdTable(uint32_t cardType);

    // True for the profiles with the application directory 3F50 (3.5 eSign, 3.7).
    static bool HasApplicationDirectory(uint32_t cardType) { return cardType == 3 || cardType == 4; }

    // Paths outside the table (eSign profiles).
    static std::vector<uint32_t> PinOperationStatusPath() { return {0x3F00, 0x3F50, 0x56A0}; }
    static std::vector<uint32_t> PinPolicyPath(uint32_t cardType);
    static std::vector<uint32_t> PinHistoryPath() { return {0x3F00, 0x3F50, 0x56C0}; }
    static std::vector<uint32_t> AuditLogPath() { return {0x3F00, 0x3F50, 0x3F10, 0x56D0}; }
    static std::vector<uint32_t> PasswordFilePath() { return {0x3F00, 0x0013}; }
    static std::vector<uint32_t> EsignDirectoryPath() { return {0x3F00, 0x0604}; }
    static std::vector<uint32_t> ApplicationDirectoryPath() { return {0x3F00, 0x3F50}; }
    static std::vector<uint32_t> MetadataDirectoryPath(uint32_t cardType);
    static std::vector<uint32_t> DataDirectoryPath(uint32_t cardType);
};

} // namespace Core
} // namespace Tarnel
