// The answers of C_GetInfo, C_GetSlotInfo and C_GetTokenInfo with their
// blank-padded texts turned into wide text.
#pragma once

#include <cstdint>
#include <string>

#include "certmgr/Pkcs11.h"

namespace QelCertMgrc {

struct ModuleInfo {
    uint8_t cryptokiVersionMajor = 0;
    uint8_t cryptokiVersionMinor = 0;
    std::wstring manufacturer;
    std::wstring description;
    uint8_t libraryVersionMajor = 0;
    uint8_t libraryVersionMinor = 0;

    static ModuleInfo From(const CK_INFO& info);
};

struct SlotInfo {
    std::wstring description;
    std::wstring manufacturer;
    CK_FLAGS flags = 0;
    uint8_t hardwareVersionMajor = 0;
    uint8_t hardwareVersionMinor = 0;
    uint8_t firmwareVersionMajor = 0;
    uint8_t firmwareVersionMinor = 0;

    bool IsTokenPresent() const { return (flags & CKF_TOKEN_PRESENT) != 0; }
    static SlotInfo From(const CK_SLOT_INFO& info);
};

struct TokenInfo {
    std::wstring label;
    std::wstring manufacturer;
    std::wstring model;
    std::string serialNumber; // 16 bytes as the token gives them
    CK_FLAGS flags = 0;
    CK_ULONG maxSessionCount = 0;
    CK_ULONG sessionCount = 0;
    CK_ULONG maxRwSessionCount = 0;
    CK_ULONG rwSessionCount = 0;
    CK_ULONG maxPinLen = 0;
    CK_ULONG minPinLen = 0;
    CK_ULONG totalPublicMemory = 0;
    CK_ULONG freePublicMemory = 0;
    CK_ULONG totalPrivateMemory = 0;
    CK_ULONG freePrivateMemory = 0;
    uint8_t hardwareVersionMajor = 0;
    uint8_t hardwareVersionMinor = 0;
    uint8_t firmwareVersionMajor = 0;
    uint8_t firmwareVersionMinor = 0;
    std::string utcTime; // 16 bytes as the token gives them

    static TokenInfo From(const CK_TOKEN_INFO& info);
};

} // namespace QelCertMgrc
