#include "certmgr/InfoRecords.h"

#include "certmgr/TextConversions.h"

namespace QelCertMgrc {
namespace {

template <size_t N>
std::wstring Text(const unsigned char (&field)[N])
{
    return FixedFieldToWide(field, N);
}

template <size_t N>
std::string Raw(const unsigned char (&field)[N])
{
    return std::string(reinterpret_cast<const char*>(field), N);
}

} // namespace

ModuleInfo ModuleInfo::From(const CK_INFO& info)
{
    ModuleInfo result;
    result.cryptokiVersionMajor = info.cryptokiVersion.major;
    result.cryptokiVersionMinor = info.cryptokiVersion.minor;
    result.manufacturer = Text(info.manufacturerID);
    result.description = Text(info.libraryDescription);
    result.libraryVersionMajor = info.libraryVersion.major;
    result.libraryVersionMinor = info.libraryVersion.minor;
    return result;
}

SlotInfo SlotInfo::From(const CK_SLOT_INFO& info)
{
    SlotInfo result;
    result.description = Text(info.slotDescription);
    result.manufacturer = Text(info.manufacturerID);
    result.flags = info.flags;
    result.hardwareVersionMajor = info.hardwareVersion.major;
    result.hardwareVersionMinor = info.hardwareVersion.minor;
    result.firmwareVersionMajor = info.firmwareVersion.major;
    result.firmwareVersionMinor = info.firmwareVersion.minor;
    return result;
}

TokenInfo TokenInfo::From(const CK_TOKEN_INFO& info)
{
    TokenInfo result;
    result.label = Text(info.label);
    result.manufacturer = Text(info.manufacturerID);
    result.model = Text(info.model);
    result.serialNumber = Raw(info.serialNumber);
    result.flags = info.flags;
    result.maxSessionCount = info.ulMaxSessionCount;
    result.sessionCount = info.ulSessionCount;
    result.maxRwSessionCount = info.ulMaxRwSessionCount;
    result.rwSessionCount = info.ulRwSessionCount;
    result.maxPinLen = info.ulMaxPinLen;
    result.minPinLen = info.ulMinPinLen;
    result.totalPublicMemory = info.ulTotalPublicMemory;
    result.freePublicMemory = info.ulFreePublicMemory;
    result.totalPrivateMemory = info.ulTotalPrivateMemory;
    result.freePrivateMemory = info.ulFreePrivateMemory;
    result.hardwareVersionMajor = info.hardwareVersion.major;
    result.hardwareVersionMinor = info.hardwareVersion.minor;
    result.firmwareVersionMajor = info.firmwareVersion.major;
    result.firmwareVersionMinor = info.firmwareVersion.minor;
    result.utcTime = Raw(info.utcTime);
    return result;
}

} // namespace QelCertMgrc
