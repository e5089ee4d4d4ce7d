// Reader kinds recognised from the PC/SC reader name.
#pragma once

#include <cstdint>
#include <string>

namespace Tarnel {
namespace Core {

enum ReaderType : uint32_t {
    ReaderTypeUnknown = 0,
    ReaderTypeStandard = 1,
    ReaderTypeScmSPRx32 = 2,
    ReaderTypeOperatorORGA = 3,
    ReaderTypeGemIDBridgeCT710 = 4,
    ReaderTypeAcsAPG8201B2 = 5,
    ReaderTypeIngenicoiHC600ClientSlot0 = 6,
    ReaderTypeOperatorIngenicoiHCClientSlot1 = 7,
    ReaderTypeOperatorCustom = 8,
};

const char* ReaderTypeName(uint32_t readerType);

// The name rules in their order; the first that holds decides. A null name
// gives ReaderTypeUnknown. idBridgeCT710 and operatorReader are the core
// settings of the same names.
uint32_t ReaderTypeFromName(const char* name, bool idBridgeCT710, const std::string& operatorReader);

bool IsStandardPinPadReaderType(uint32_t readerType); // 4, 5
bool IsIngenicoReaderType(uint32_t readerType);       // 6, 7
bool IsOperatorReaderType(uint32_t readerType);       // 3, 7, 8

} // namespace Core
} // namespace Tarnel
