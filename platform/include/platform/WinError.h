// Error and status codes with their Windows values. Code above the PC/SC
// wrapper sees only these; the wrapper converts pcsc-lite's codes.
#pragma once

#include <cstdint>

namespace qelwin {

constexpr int32_t ERROR_SUCCESS = 0;
constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
constexpr int32_t ERROR_ACCESS_DENIED = 5;
constexpr int32_t ERROR_INVALID_HANDLE = 6;
constexpr int32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr int32_t ERROR_OUTOFMEMORY = 14;
constexpr int32_t ERROR_NOT_SUPPORTED = 50;
constexpr int32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr int32_t ERROR_INVALID_DATA = 13;
constexpr int32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr int32_t ERROR_MORE_DATA = 234;
constexpr int32_t ERROR_NO_MORE_ITEMS = 259;
constexpr int32_t ERROR_TIMEOUT = 1460;
constexpr int32_t ERROR_CANCELLED = 1223;
constexpr int32_t ERROR_INTERNAL_ERROR = 1359;

// HRESULT-valued codes are kept as their 32-bit patterns.
constexpr int32_t hr(uint32_t value) { return static_cast<int32_t>(value); }

constexpr int32_t SCARD_S_SUCCESS = 0;
constexpr int32_t SCARD_F_INTERNAL_ERROR = hr(0x80100001);
constexpr int32_t SCARD_E_CANCELLED = hr(0x80100002);
constexpr int32_t SCARD_E_INVALID_HANDLE = hr(0x80100003);
constexpr int32_t SCARD_E_INVALID_PARAMETER = hr(0x80100004);
constexpr int32_t SCARD_E_INVALID_TARGET = hr(0x80100005);
constexpr int32_t SCARD_E_NO_MEMORY = hr(0x80100006);
constexpr int32_t SCARD_F_WAITED_TOO_LONG = hr(0x80100007);
constexpr int32_t SCARD_E_INSUFFICIENT_BUFFER = hr(0x80100008);
constexpr int32_t SCARD_E_UNKNOWN_READER = hr(0x80100009);
constexpr int32_t SCARD_E_TIMEOUT = hr(0x8010000A);
constexpr int32_t SCARD_E_SHARING_VIOLATION = hr(0x8010000B);
constexpr int32_t SCARD_E_NO_SMARTCARD = hr(0x8010000C);
constexpr int32_t SCARD_E_UNKNOWN_CARD = hr(0x8010000D);
constexpr int32_t SCARD_E_CANT_DISPOSE = hr(0x8010000E);
constexpr int32_t SCARD_E_PROTO_MISMATCH = hr(0x8010000F);
constexpr int32_t SCARD_E_NOT_READY = hr(0x80100010);
constexpr int32_t SCARD_E_INVALID_VALUE = hr(0x80100011);
constexpr int32_t SCARD_E_SYSTEM_CANCELLED = hr(0x80100012);
constexpr int32_t SCARD_F_COMM_ERROR = hr(0x80100013);
constexpr int32_t SCARD_F_UNKNOWN_ERROR = hr(0x80100014);
constexpr int32_t SCARD_E_INVALID_ATR = hr(0x80100015);
constexpr int32_t SCARD_E_NOT_TRANSACTED = hr(0x80100016);
constexpr int32_t SCARD_E_READER_UNAVAILABLE = hr(0x80100017);
constexpr int32_t SCARD_P_SHUTDOWN = hr(0x80100018);
constexpr int32_t SCARD_E_PCI_TOO_SMALL = hr(0x80100019);
constexpr int32_t SCARD_E_READER_UNSUPPORTED = hr(0x8010001A);
constexpr int32_t SCARD_E_DUPLICATE_READER = hr(0x8010001B);
constexpr int32_t SCARD_E_CARD_UNSUPPORTED = hr(0x8010001C);
constexpr int32_t SCARD_E_NO_SERVICE = hr(0x8010001D);
constexpr int32_t SCARD_E_SERVICE_STOPPED = hr(0x8010001E);
constexpr int32_t SCARD_E_UNEXPECTED = hr(0x8010001F);
constexpr int32_t SCARD_E_ICC_INSTALLATION = hr(0x80100020);
constexpr int32_t SCARD_E_ICC_CREATEORDER = hr(0x80100021);
constexpr int32_t SCARD_E_UNSUPPORTED_FEATURE = hr(0x80100022);
constexpr int32_t SCARD_E_DIR_NOT_FOUND = hr(0x80100023);
constexpr int32_t SCARD_E_FILE_NOT_FOUND = hr(0x80100024);
constexpr int32_t SCARD_E_NO_DIR = hr(0x80100025);
constexpr int32_t SCARD_E_NO_FILE = hr(0x80100026);
constexpr int32_t SCARD_E_NO_ACCESS = hr(0x80100027);
constexpr int32_t SCARD_E_WRITE_TOO_MANY = hr(0x80100028);
constexpr int32_t SCARD_E_BAD_SEEK = hr(0x80100029);
constexpr int32_t SCARD_E_INVALID_CHV = hr(0x8010002A);
constexpr int32_t SCARD_E_UNKNOWN_RES_MNG = hr(0x8010002B);
constexpr int32_t SCARD_E_NO_SUCH_CERTIFICATE = hr(0x8010002C);
constexpr int32_t SCARD_E_CERTIFICATE_UNAVAILABLE = hr(0x8010002D);
constexpr int32_t SCARD_E_NO_READERS_AVAILABLE = hr(0x8010002E);
constexpr int32_t SCARD_E_COMM_DATA_LOST = hr(0x8010002F);
constexpr int32_t SCARD_E_NO_KEY_CONTAINER = hr(0x80100030);
constexpr int32_t SCARD_E_SERVER_TOO_BUSY = hr(0x80100031);
constexpr int32_t SCARD_E_PIN_CACHE_EXPIRED = hr(0x80100032);
constexpr int32_t SCARD_E_NO_PIN_CACHE = hr(0x80100033);
constexpr int32_t SCARD_E_READ_ONLY_CARD = hr(0x80100034);
constexpr int32_t SCARD_W_UNSUPPORTED_CARD = hr(0x80100065);
constexpr int32_t SCARD_W_UNRESPONSIVE_CARD = hr(0x80100066);
constexpr int32_t SCARD_W_UNPOWERED_CARD = hr(0x80100067);
constexpr int32_t SCARD_W_RESET_CARD = hr(0x80100068);
constexpr int32_t SCARD_W_REMOVED_CARD = hr(0x80100069);
constexpr int32_t SCARD_W_SECURITY_VIOLATION = hr(0x8010006A);
constexpr int32_t SCARD_W_WRONG_CHV = hr(0x8010006B);
constexpr int32_t SCARD_W_CHV_BLOCKED = hr(0x8010006C);
constexpr int32_t SCARD_W_EOF = hr(0x8010006D);
constexpr int32_t SCARD_W_CANCELLED_BY_USER = hr(0x8010006E);
constexpr int32_t SCARD_W_CARD_NOT_AUTHENTICATED = hr(0x8010006F);
constexpr int32_t SCARD_W_CACHE_ITEM_NOT_FOUND = hr(0x80100070);
constexpr int32_t SCARD_W_CACHE_ITEM_STALE = hr(0x80100071);
constexpr int32_t SCARD_W_CACHE_ITEM_TOO_BIG = hr(0x80100072);

constexpr int32_t E_FAIL = hr(0x80004005);
constexpr int32_t E_OUTOFMEMORY = hr(0x8007000E);
constexpr int32_t E_INVALIDARG = hr(0x80070057);
constexpr int32_t E_NOTIMPL = hr(0x80004001);
constexpr int32_t E_UNEXPECTED = hr(0x8000FFFF);
constexpr int32_t NTE_BAD_DATA = hr(0x80090005);
constexpr int32_t NTE_BAD_SIGNATURE = hr(0x80090006);
constexpr int32_t NTE_BAD_KEY = hr(0x80090003);
constexpr int32_t NTE_BAD_ALGID = hr(0x80090008);
constexpr int32_t NTE_BAD_FLAGS = hr(0x80090009);
constexpr int32_t NTE_BAD_TYPE = hr(0x8009000A);
constexpr int32_t NTE_NO_MEMORY = hr(0x8009000E);
constexpr int32_t NTE_BAD_KEYSET = hr(0x80090016);
constexpr int32_t NTE_NOT_SUPPORTED = hr(0x80090029);
constexpr int32_t NTE_BUFFER_TOO_SMALL = hr(0x80090028);
constexpr int32_t NTE_INVALID_PARAMETER = hr(0x80090027);

} // namespace qelwin
