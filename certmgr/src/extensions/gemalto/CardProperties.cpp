#include "certmgr/extensions/gemalto/CardProperties.h"

#include <algorithm>

#include "certmgr/DynamicLibrary.h"
#include "certmgr/PKCS11Module.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Gemalto {
namespace {

constexpr CK_BYTE kFreeSpace = 0;
constexpr CK_ULONG kFreeSpaceSize = 12;
constexpr CK_BYTE kSerialNumber = 5;
constexpr CK_ULONG kSerialNumberSize = 16;

} // namespace

CardProperties::CardProperties(Reader* reader) : Extension<Reader>(reader)
{
    PKCS11Module* module = reader->GetModule();
    // Another maker's entry point of the same name may mean anything else.
    if (!module->IsGemaltoModule())
        throw Exceptions::InvalidArgument(0, L"Module is not Gemalto PKCS#11", 0, L"reader");
    getCardProperty_ = reinterpret_cast<GetCardPropertyFn>(module->GetLibrary().GetFunction("C_GetCardProperty"));
}

CardProperties::~CardProperties() = default;

CK_ULONG CardProperties::Read(CK_BYTE property, unsigned char* buffer, CK_ULONG size)
{
    CK_ULONG length = size;
    CK_RV rv = getCardProperty_(GetTarget()->GetSlotId(), property, 0, buffer, &length);
    Exceptions::CheckResult(rv, true, "C_GetCardProperty");
    // The length is the module's word: never more than the buffer.
    return std::min(length, size);
}

unsigned char* CardProperties::GetFreeSpace(unsigned char* buffer)
{
    Read(kFreeSpace, buffer, kFreeSpaceSize);
    return buffer;
}

qelstd::QelArray<unsigned char> CardProperties::GetSerialNumber()
{
    unsigned char serial[kSerialNumberSize] = {};
    CK_ULONG length = Read(kSerialNumber, serial, sizeof serial);
    return qelstd::QelArray<unsigned char>(serial, length);
}

} // namespace Gemalto
} // namespace Extensions
} // namespace QelCertMgrc
