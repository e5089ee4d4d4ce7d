// PC/SC handles, structures and constants with their Windows widths and
// values. Everything above the PC/SC wrapper uses these; only the wrapper
// sees pcsc-lite's own (64-bit, partly different) definitions.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace qelwin {

// Windows' SCARDCONTEXT and SCARDHANDLE are pointer-sized.
using SCARDCONTEXT = ULONG_PTR;
using SCARDHANDLE = ULONG_PTR;

constexpr DWORD SCARD_SCOPE_USER = 0;
constexpr DWORD SCARD_SCOPE_SYSTEM = 2;

constexpr DWORD SCARD_SHARE_EXCLUSIVE = 1;
constexpr DWORD SCARD_SHARE_SHARED = 2;
constexpr DWORD SCARD_SHARE_DIRECT = 3;

constexpr DWORD SCARD_LEAVE_CARD = 0;
constexpr DWORD SCARD_RESET_CARD = 1;
constexpr DWORD SCARD_UNPOWER_CARD = 2;
constexpr DWORD SCARD_EJECT_CARD = 3;

constexpr DWORD SCARD_PROTOCOL_UNDEFINED = 0;
constexpr DWORD SCARD_PROTOCOL_T0 = 0x1;
constexpr DWORD SCARD_PROTOCOL_T1 = 0x2;
constexpr DWORD SCARD_PROTOCOL_RAW = 0x10000;

// Card states returned by SCardStatus (Windows numbering, not flags).
constexpr DWORD SCARD_UNKNOWN = 0;
constexpr DWORD SCARD_ABSENT = 1;
constexpr DWORD SCARD_PRESENT = 2;
constexpr DWORD SCARD_SWALLOWED = 3;
constexpr DWORD SCARD_POWERED = 4;
constexpr DWORD SCARD_NEGOTIABLE = 5;
constexpr DWORD SCARD_SPECIFIC = 6;

// Reader states of SCardGetStatusChange.
constexpr DWORD SCARD_STATE_UNAWARE = 0x0000;
constexpr DWORD SCARD_STATE_IGNORE = 0x0001;
constexpr DWORD SCARD_STATE_CHANGED = 0x0002;
constexpr DWORD SCARD_STATE_UNKNOWN = 0x0004;
constexpr DWORD SCARD_STATE_UNAVAILABLE = 0x0008;
constexpr DWORD SCARD_STATE_EMPTY = 0x0010;
constexpr DWORD SCARD_STATE_PRESENT = 0x0020;
constexpr DWORD SCARD_STATE_ATRMATCH = 0x0040;
constexpr DWORD SCARD_STATE_EXCLUSIVE = 0x0080;
constexpr DWORD SCARD_STATE_INUSE = 0x0100;
constexpr DWORD SCARD_STATE_MUTE = 0x0200;
constexpr DWORD SCARD_STATE_UNPOWERED = 0x0400;

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD SCARD_AUTOALLOCATE = 0xFFFFFFFF;

// Attribute ids.
constexpr DWORD SCARD_ATTR_CURRENT_PROTOCOL_TYPE = 0x00080201;
constexpr DWORD SCARD_ATTR_ATR_STRING = 0x00090303;
constexpr DWORD SCARD_ATTR_DEVICE_FRIENDLY_NAME_A = 0x7FFF0003;
constexpr DWORD SCARD_ATTR_DEVICE_SYSTEM_NAME_A = 0x7FFF0004;

// Windows form of a reader control code: CTL_CODE(FILE_DEVICE_SMARTCARD,
// code, METHOD_BUFFERED, FILE_ANY_ACCESS).
constexpr DWORD SCARD_CTL_CODE(DWORD code) { return (0x31u << 16) | (code << 2); }
constexpr DWORD CM_IOCTL_GET_FEATURE_REQUEST = SCARD_CTL_CODE(3400);

constexpr DWORD kMaxAtrSize = 36;

struct SCARD_READERSTATEA {
    const char* szReader;
    void* pvUserData;
    DWORD dwCurrentState;
    DWORD dwEventState;
    DWORD cbAtr;
    BYTE rgbAtr[kMaxAtrSize];
};

struct SCARD_IO_REQUEST {
    DWORD dwProtocol;
    DWORD cbPciLength;
};

inline const SCARD_IO_REQUEST* SCARD_PCI_T0()
{
    static const SCARD_IO_REQUEST pci{SCARD_PROTOCOL_T0, sizeof(SCARD_IO_REQUEST)};
    return &pci;
}
inline const SCARD_IO_REQUEST* SCARD_PCI_T1()
{
    static const SCARD_IO_REQUEST pci{SCARD_PROTOCOL_T1, sizeof(SCARD_IO_REQUEST)};
    return &pci;
}

} // namespace qelwin
