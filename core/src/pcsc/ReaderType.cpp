#include "core/ReaderType.h"

#include <cstring>

namespace Tarnel {
namespace Core {

namespace {
bool Has(const char* name, const char* part)
{
    return std::strstr(name, part) != nullptr;
}
} // namespace

const char* ReaderTypeName(uint32_t readerType)
{
    switch (readerType) {
    case ReaderTypeStandard:
        return "ReaderTypeStandard";
    case ReaderTypeScmSPRx32:
        return "ReaderTypeScmSPRx32";
    case ReaderTypeOperatorORGA:
        return "ReaderTypeOperatorORGA";
    case ReaderTypeGemIDBridgeCT710:
        return "ReaderTypeGemIDBridgeCT710";
    case ReaderTypeAcsAPG8201B2:
        return "ReaderTypeAcsAPG8201B2";
    case ReaderTypeIngenicoiHC600ClientSlot0:
        return "ReaderTypeIngenicoiHC600ClientSlot0";
    case ReaderTypeOperatorIngenicoiHCClientSlot1:
        return "ReaderTypeOperatorIngenicoiHCClientSlot1";
    case ReaderTypeOperatorCustom:
        return "ReaderTypeOperatorCustom";
    default:
        return "ReaderTypeUnknown";
    }
}

uint32_t ReaderTypeFromName(const char* name, bool idBridgeCT710, const std::string& operatorReader)
{
    if (name == nullptr)
        return ReaderTypeUnknown;
    if (Has(name, "SCM") && (Has(name, "SPRx32") || Has(name, "SPR 532")))
        return ReaderTypeScmSPRx32;
    if (idBridgeCT710 && Has(name, "Gemalto") &&
        ((Has(name, "Ezio") && Has(name, "Shield")) || (Has(name, "IDBridge") && Has(name, "CT7xx"))))
        return ReaderTypeGemIDBridgeCT710;
    if (Has(name, "ACS") && Has(name, "APG8201-B2"))
        return ReaderTypeAcsAPG8201B2;
    if (Has(name, "INGENICO Healthcare/e-ID iHC600 Smart Card Reader 0") ||
        Has(name, "INGENICO iHC Smart Card Terminal 0"))
        return ReaderTypeIngenicoiHC600ClientSlot0;
    if (Has(name, "INGENICO Healthcare/e-ID iHC600 Smart Card Reader 1") ||
        Has(name, "INGENICO iHC Smart Card Terminal 1"))
        return ReaderTypeOperatorIngenicoiHCClientSlot1;
    if (Has(name, "ORGA - MCT"))
        return ReaderTypeOperatorORGA;
    if (!operatorReader.empty() && Has(name, operatorReader.c_str()))
        return ReaderTypeOperatorCustom;
    return ReaderTypeStandard;
}

bool IsStandardPinPadReaderType(uint32_t readerType)
{
    return readerType == ReaderTypeGemIDBridgeCT710 || readerType == ReaderTypeAcsAPG8201B2;
}

bool IsIngenicoReaderType(uint32_t readerType)
{
    return readerType == ReaderTypeIngenicoiHC600ClientSlot0 || readerType == ReaderTypeOperatorIngenicoiHCClientSlot1;
}

bool IsOperatorReaderType(uint32_t readerType)
{
    return readerType == ReaderTypeOperatorORGA || readerType == ReaderTypeOperatorIngenicoiHCClientSlot1 ||
           readerType == ReaderTypeOperatorCustom;
}

} // namespace Core
} // namespace Tarnel
