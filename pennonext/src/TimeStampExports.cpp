// The time stamps of a signed file the user picks: one value of each, by
// type, joined with semicolons.
#include "ExportFrame.h"
#include "ExtFiles.h"
#include "ExtText.h"
#include "FileDialogs.h"
#include "OutBuffer.h"
#include "QelPennonDll.h"

#include <pennonext/QelPennonExt.h>

#include <cstring>
#include <vector>

namespace QelPennonExt {
namespace {

// The time stamps of a file read by the library, freed in every case.
class CollectedStamps {
public:
    ~CollectedStamps()
    {
        for (TimeStampHandle* stamp : stamps)
            QelPennonDll::Instance().FreeTimeStamp(stamp);
    }
    std::vector<TimeStampHandle*> stamps;
};

int32_t ValueOf(TimeStampHandle* stamp, int32_t type, std::string& value)
{
    QelPennonDll& dll = QelPennonDll::Instance();
    switch (type) {
    case 1:
        return dll.GetTimeStampSerialNumHex(stamp, value);
    case 2:
        return dll.GetTimeStampNonceHex(stamp, value);
    case 3:
        return dll.GetTimeStampPolicyOid(stamp, value);
    case 4:
        return dll.GetTimeStampGeneralizedTime(stamp, value);
    default:
        return kInvalidArgument;
    }
}

} // namespace
} // namespace QelPennonExt

using namespace QelPennonExt;

extern "C" {

OVKX_API int32_t OvkxTimeStampGetValuesFromSignedFile(int32_t type, const char* fileName, const char* dialogText,
                                                      char** values)
{
    const wchar_t* name = L"OvkxTimeStampGetValuesFromSignedFile";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: type=%i", name, type);
    if (values == nullptr)
        return RefuseArgument(name, L"values is null");
    return RunExport(name, [&]() -> int32_t {
        std::string path;
        if (!FileOpenDialog(ToWide(dialogText != nullptr ? dialogText : "", "char"),
                            ToWide(fileName != nullptr ? fileName : "", "char"), path))
            return static_cast<int32_t>(0x87820017);
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(path, bytes))
            return static_cast<int32_t>(0x87820015);
        QelPennonDll& dll = QelPennonDll::Instance();
        std::string data;
        ThrowOnFailure(dll.Base64Encode(bytes, data));
        // A PDF names itself before any zero byte.
        const std::string text(reinterpret_cast<const char*>(bytes.data()),
                               strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        const bool pdf = text.find("%PDF-") != std::string::npos;
        CollectedStamps collected;
        ThrowOnFailure(pdf ? dll.GetPadesTimeStamps(data, collected.stamps)
                           : dll.GetCadesTimeStamps(data, collected.stamps));
        std::string result;
        for (TimeStampHandle* stamp : collected.stamps) {
            std::string value;
            ThrowOnFailure(ValueOf(stamp, type, value));
            if (!result.empty())
                result += ';';
            result += value;
        }
        return CopyResponse(name, result, values);
    });
}

} // extern "C"
