// Delete lists as a package may carry them: each is read or refused, and
// every entry read stays inside the program folder.
#include "maintenance/DeleteList.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::wstring> files, folders;
    if (QelMaintenance::ParseDeleteList(std::string(reinterpret_cast<const char*>(data), size), files, folders) !=
        QelMaintenance::DeleteListError::None)
        return 0;
    for (const auto* list : {&files, &folders})
        for (const std::wstring& entry : *list)
            if (!QelMaintenance::IsInsideRelativePath(entry) || entry.find(L'\\') != std::wstring::npos)
                __builtin_trap();
    return 0;
}
