// Key flag bits of keys and key requests; the conversions between the
// library's codes and the Windows key specs and provider types come with
// the Windows provider source.
#pragma once

#include "pki2/Export.h"

#include <cstdint>

namespace QelPKI2Lib {

enum KeyFlags : uint32_t {
    Sign = 0x01,
    SignDecrypt = 0x02,
    SignEsign = 0x04,
    ESign = 0x08,
    Sign_QELAPP = 0x10,
    Exportable = 0x20,
    ProtectionHigh = 0x40,
    UserProtected = 0x80,
    MachineKey = 0x100,
    OverwriteKey = 0x200,
    PlaintextExport = 0x400,
    KeyAgreement = 0x800,
    KeyAgreementEx = 0x1000,
    WriteLegacyStore = 0x2000,
    WrapUnwrap = 0x4000,
    WrapWithTrusted = 0x8000,
    Trusted = 0x10000,
};

constexpr uint32_t QualifiedKeyMask = 0x0C;

} // namespace QelPKI2Lib

#include "pki2/ProviderManagerImplWin.h"
