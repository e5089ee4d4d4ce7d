// The card core's only door to PC/SC. Every PC/SC call of the core goes
// through this interface, with Windows-shaped types and Windows result
// codes; the process-wide implementation forwards to pcsc-lite, and tests
// can put an in-process card behind it.
#pragma once

#include "platform/WinSCardTypes.h"
#include "platform/WinTypes.h"

namespace Tarnel {
namespace Core {

using qelwin::BYTE;
using qelwin::DWORD;
using qelwin::LONG;
using qelwin::SCARD_IO_REQUEST;
using qelwin::SCARD_READERSTATEA;
using qelwin::SCARDCONTEXT;
using qelwin::SCARDHANDLE;

class IWinSCard {
public:
    virtual ~IWinSCard() = default;

    virtual LONG SCardEstablishContext(DWORD scope, const void* reserved1, const void* reserved2,
                                       SCARDCONTEXT* context) = 0;
    virtual LONG SCardReleaseContext(SCARDCONTEXT context) = 0;
    // `readers` receives a multi-string; with *length == SCARD_AUTOALLOCATE
    // it is a char** that receives memory to free with SCardFreeMemory.
    virtual LONG SCardListReaders(SCARDCONTEXT context, const char* groups, char* readers, DWORD* length) = 0;
    // With *length == SCARD_AUTOALLOCATE `attribute` is a BYTE** (see above).
    virtual LONG SCardGetAttrib(SCARDHANDLE card, DWORD attributeId, BYTE* attribute, DWORD* length) = 0;
    virtual LONG SCardFreeMemory(SCARDCONTEXT context, const void* memory) = 0;
    virtual LONG SCardBeginTransaction(SCARDHANDLE card) = 0;
    virtual LONG SCardEndTransaction(SCARDHANDLE card, DWORD disposition) = 0;
    virtual LONG SCardGetStatusChange(SCARDCONTEXT context, DWORD timeout, SCARD_READERSTATEA* readerStates,
                                      DWORD count) = 0;
    virtual LONG SCardCancel(SCARDCONTEXT context) = 0;
    virtual LONG SCardConnect(SCARDCONTEXT context, const char* reader, DWORD shareMode, DWORD preferredProtocols,
                              SCARDHANDLE* card, DWORD* activeProtocol) = 0;
    virtual LONG SCardReconnect(SCARDHANDLE card, DWORD shareMode, DWORD preferredProtocols, DWORD initialization,
                                DWORD* activeProtocol) = 0;
    virtual LONG SCardDisconnect(SCARDHANDLE card, DWORD disposition) = 0;
    virtual LONG SCardTransmit(SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci, const BYTE* sendBuffer,
                               DWORD sendLength, SCARD_IO_REQUEST* receivePci, BYTE* receiveBuffer,
                               DWORD* receiveLength) = 0;
    // With *readerLength == SCARD_AUTOALLOCATE `readerName` is a char**.
    virtual LONG SCardStatus(SCARDHANDLE card, char* readerName, DWORD* readerLength, DWORD* state, DWORD* protocol,
                             BYTE* atr, DWORD* atrLength) = 0;
    // Control codes in the Windows form (SCARD_CTL_CODE) are translated;
    // codes a reader reported itself (PC/SC part 10 features) pass as they are.
    virtual LONG SCardControl(SCARDHANDLE card, DWORD controlCode, const void* inBuffer, DWORD inSize,
                              void* outBuffer, DWORD outSize, DWORD* bytesReturned) = 0;
};

// The process-wide interface: pcsc-lite, unless another was installed.
IWinSCard& GetSCardInterface();

// Installs another implementation (an in-process card for tests); null
// restores pcsc-lite. The caller keeps `scard` alive while installed.
void SetSCardInterface(IWinSCard* scard);

} // namespace Core
} // namespace Tarnel
