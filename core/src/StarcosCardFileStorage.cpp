// File storages and certificate requests.
#include "NotYetBuilt.h"
#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {


// The out-parameter for the new record is not set, so callers must check the return code before
// they use it.
int32_t StarcosCard::CreateCertificateRequest(const uint8_t*, uint32_t, CardContainerRecord*, CardFileStorageRecord**)
{
    return NotYetBuilt(ClassName(), "CreateCertificateRequest");
}

int32_t StarcosCard::DeleteCertificateRequest(CardFileStorageRecord*)
{
    return NotYetBuilt(ClassName(), "DeleteCertificateRequest");
}

// The arguments are not checked: null pointers and zero sizes get ERR_NOT_SUPPORTED too, not a
// parameter error.
int32_t StarcosCard::CreateFileStorage(const std::wstring&, uint32_t, uint32_t, const uint8_t*, uint32_t,
                                       CardFileStorageRecord**, bool)
{
    return NotYetBuilt(ClassName(), "CreateFileStorage");
}

int32_t StarcosCard::UpdateFileStorageAttr(CardFileStorageRecord*)
{
    return NotYetBuilt(ClassName(), "UpdateFileStorageAttr");
}

// The record is not followed or released; it stays with the caller as before the call.
int32_t StarcosCard::DeleteFileStorage(CardFileStorageRecord*)
{
    return NotYetBuilt(ClassName(), "DeleteFileStorage");
}

int32_t StarcosCard::ExportCardFileStorage(CardFileStorageRecord*, int)
{
    return NotYetBuilt(ClassName(), "ExportCardFileStorage");
}

} // namespace Core
} // namespace Tarnel
